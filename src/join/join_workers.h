// How many workers the join code fans out to.
#pragma once

#include <cstdint>

namespace qv::join {

// Past this many workers the per-column work of a join is too small to gain.
inline constexpr std::uint64_t kJoinWorkerCap = 16;

// The pool size capped at kJoinWorkerCap.
std::uint64_t join_worker_cap(std::uint64_t pool_size);

// Read from the worker pool at the first parallel decision of a join and kept for the
// life of the process, so a first reading of 1 (serial mode) keeps every later join serial.
std::uint64_t join_worker_count();

}  // namespace qv::join
