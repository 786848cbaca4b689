// How many worker threads a parallel engine operation may use right now.
//
// The processor count is read from the operating system once per process. While the
// module holds Python objects as engine values (serial mode) the count is 1, so no
// worker thread ever runs next to a held Python object.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "types/host_object.h"

namespace qv::columnar {

using qv::types::serial_mode_active;

// 1 in serial mode, else the processor count (read on the first call outside serial
// mode and kept). Every parallel operation takes the smaller of this and its own caps.
std::uint64_t worker_pool_size();

// Processors the process may run on: the affinity mask, lowered by a control-group
// CPU quota; 1 when the query fails. Reads no environment variable.
std::uint64_t init_worker_count();

// Control-group quota parsers, exposed for their tests.
// cgroup v2 "cpu.max": "<quota> <period>" or "max <period>"; whole CPUs, rounded up.
std::optional<std::uint64_t> cpu_max_limit(std::string_view cpu_max);
// cgroup v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"; a quota of -1 means none.
std::optional<std::uint64_t> cfs_quota_limit(std::string_view quota, std::string_view period);

}  // namespace qv::columnar
