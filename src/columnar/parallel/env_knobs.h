// Tuning knobs of the column engine, read from QV_* environment variables.
//
// Each knob is read once per process, the first time an operation needs it; later
// changes to the environment have no effect. Unset, malformed or out-of-range values
// give the default and never fail an operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::columnar {

using u128 = unsigned __int128;

struct ElementwiseKnobs {
  std::uint64_t max_workers;  // QV_ELEMENTWISE_MAX_WORKERS, default 8, 0 = no cap
  std::uint64_t par_min;      // QV_ELEMENTWISE_PAR_MIN, default 200000
};

const ElementwiseKnobs& elementwise_env_knobs();
bool read_write_once_env();                  // QV_ELEMENTWISE_WRITE_ONCE, flag, off
bool read_dot_serial_env();                  // QV_DOT_SERIAL, flag, off
std::uint64_t read_dot_max_workers_env();    // QV_DOT_MAX_WORKERS, default 0 = no cap
u128 read_dot_work_per_worker_env();         // QV_DOT_WORK_PER_WORKER, default 2000000, 0 = no limit
u128 read_dot_pool_work_per_chunk_env();     // QV_DOT_POOL_WORK_PER_CHUNK, default 200000

// The variable's value, or none when it is unset or not valid UTF-8.
std::optional<std::string_view> read_env_utf8(const char* name);

// Numeric rule: trim Unicode white space, one optional leading "+", ASCII digits only;
// anything else, or a value that overflows the width, gives `fallback`.
std::uint64_t parse_env_u64(std::optional<std::string_view> raw, std::uint64_t fallback);
u128 parse_env_u128(std::optional<std::string_view> raw, u128 fallback);
// Flag rule: on when set, non-empty and not exactly "0" (not trimmed).
bool parse_env_flag(std::optional<std::string_view> raw);

// A cap `cap` applied to a limit: the cap when it is non-zero and smaller, else the limit.
constexpr std::uint64_t cap_workers(std::uint64_t cap, std::uint64_t limit) {
  return cap != 0 && cap < limit ? cap : limit;
}

// Workers of an elementwise kernel over `n` elements: 1 (serial) below
// QV_ELEMENTWISE_PAR_MIN or with fewer than 2 workers allowed.
std::uint64_t elementwise_workers(std::uint64_t n);

// Most workers that `total_work` supports at `per_worker` each: the quotient, saturated
// to 64 bits and at least 1; no limit (the largest value) when `per_worker` is 0.
std::uint64_t work_limited_workers(u128 total_work, u128 per_worker);

}  // namespace qv::columnar
