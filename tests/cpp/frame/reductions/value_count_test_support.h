// Columns and worker-count control for the counting and mode tests: serial against
// parallel runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"

namespace qv::frame::vc_testing {

inline columnar::Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
inline columnar::Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }

// Forces worker_pool_size() to `count` for its scope (0 restores the machine's count).
class WorkersFor {
 public:
  explicit WorkersFor(std::uint64_t count) { columnar::test_hooks::set_worker_count(count); }
  ~WorkersFor() { columnar::test_hooks::set_worker_count(0); }
};

// Runs `fn` serially and on four workers; checks the parallel run started threads.
template <class Fn>
auto serial_and_parallel(const Fn& fn) {
  auto serial = [&] {
    WorkersFor one(1);
    return fn();
  }();
  WorkersFor four(4);
  const std::uint64_t before = columnar::test_hooks::thread_starts();
  auto parallel = fn();
  EXPECT_GT(columnar::test_hooks::thread_starts(), before) << "no worker thread started";
  return std::make_pair(std::move(serial), std::move(parallel));
}

}  // namespace qv::frame::vc_testing
