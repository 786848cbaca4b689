// Helpers shared by the parallel-execution tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "dot_kernel/kernel_test_support.h"
#include "columnar/storage/test_hooks.h"
#include "types/error.h"

namespace qv::columnar::testing {

// Forces worker_pool_size() for one test.
class WorkerCountGuard {
 public:
  explicit WorkerCountGuard(std::uint64_t count) { test_hooks::set_worker_count(count); }
  ~WorkerCountGuard() { test_hooks::set_worker_count(0); }
};

// A worker count above one for a run that must go parallel: at the end of its scope it
// checks that worker threads started, so a parallel-against-serial comparison cannot
// pass by running serially twice.
class ParallelGuard {
 public:
  explicit ParallelGuard(std::uint64_t count) : workers_(count), base_(test_hooks::thread_starts()) {}
  ~ParallelGuard() { EXPECT_GT(test_hooks::thread_starts(), base_) << "no worker thread started"; }

 private:
  WorkerCountGuard workers_;
  std::uint64_t base_;
};

// For a test whose runs mix sizes and operations, some below their parallel gates:
// at the end of its scope at least one of them must have started worker threads.
class AnyParallelRun {
 public:
  AnyParallelRun() : base_(test_hooks::thread_starts()) {}
  ~AnyParallelRun() { EXPECT_GT(test_hooks::thread_starts(), base_) << "no run started a worker thread"; }

 private:
  std::uint64_t base_;
};

// Lets only `allowed` thread starts succeed for one test.
class ThreadStartGuard {
 public:
  explicit ThreadStartGuard(std::int64_t allowed) { test_hooks::limit_thread_starts(allowed); }
  ~ThreadStartGuard() { test_hooks::limit_thread_starts(-1); }
};

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The text of the qv::Panic that `fn` throws, or "" when it throws none.
using qv::dot::testing::panic_text;

// The message of the qv::Error that `fn` throws, or "" when it throws none.
inline std::string error_text(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const qv::Error& e) {
    return e.what();
  }
  return "";
}

inline bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace qv::columnar::testing
