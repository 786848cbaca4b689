#include "columnar/parallel/job_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "parallel_test_support.h"

namespace qv::columnar {
namespace {

using testing::panic_text;
using testing::starts_with;

// What a job saw of the thread that ran it.
struct Ran {
  std::uint64_t value;
  std::thread::id thread;
  std::string thread_name;
  int caller_sequence;  // order among jobs run on the calling thread, -1 elsewhere
};

std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

struct Recorder {
  std::thread::id caller = std::this_thread::get_id();
  std::shared_ptr<std::atomic<int>> sequence = std::make_shared<std::atomic<int>>(0);
  // Jobs own their inputs; the work function is copied into each dispatched job.
  Ran operator()(std::vector<std::uint64_t> job) const {
    const bool on_caller = std::this_thread::get_id() == caller;
    return {std::accumulate(job.begin(), job.end(), std::uint64_t{0}), std::this_thread::get_id(),
            current_thread_name(), on_caller ? sequence->fetch_add(1) : -1};
  }
};

std::vector<std::vector<std::uint64_t>> make_jobs(std::uint64_t n) {
  std::vector<std::vector<std::uint64_t>> jobs;
  for (std::uint64_t j = 0; j < n; ++j) jobs.push_back({j, j, 1});
  return jobs;
}

TEST(JobPool, SlotCountFollowsTheWorkerCountUpTo64) {
  for (const auto& [workers, slots] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 3}, {64, 64}, {128, 64}}) {
    testing::WorkerCountGuard guard(workers);
    EXPECT_EQ(init_job_pool()->slot_count(), slots);
  }
}

TEST(JobPool, InlineWhenThePoolCannotHelp) {
  const Recorder work;
  JobPool none(0);
  JobPool some(4);
  for (JobPool* pool : {&none, &some}) {
    for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}}) {
      if (pool == &some && n > 1) continue;
      const auto results = job_pool_run(*pool, make_jobs(n), work);
      ASSERT_EQ(results.size(), n);
      for (std::uint64_t j = 0; j < n; ++j) {
        EXPECT_EQ(results[j].value, 2 * j + 1);
        EXPECT_EQ(results[j].thread, work.caller);
      }
    }
  }
}

TEST(JobPool, JobsGoToTheirSlotsAndComeBackInJobOrder) {
  JobPool pool(2);
  const Recorder work;
  // n = W + 3: jobs 1 and 2 on the slots; jobs 3 and 4, then job 0, on the caller.
  const auto results = job_pool_run(pool, make_jobs(5), work);
  ASSERT_EQ(results.size(), 5u);
  for (std::uint64_t j = 0; j < 5; ++j) EXPECT_EQ(results[j].value, 2 * j + 1);
  EXPECT_EQ(results[1].thread_name, "qv-str-0");
  EXPECT_EQ(results[2].thread_name, "qv-str-1");
  EXPECT_NE(results[1].thread, work.caller);
  EXPECT_EQ(results[3].caller_sequence, 0);
  EXPECT_EQ(results[4].caller_sequence, 1);
  EXPECT_EQ(results[0].caller_sequence, 2);
}

TEST(JobPool, FailedWorkerJobFailsTheCallAndThePoolGoesOn) {
  JobPool pool(2);
  const Recorder recorder;
  const auto first = job_pool_run(pool, make_jobs(3), recorder);
  const std::thread::id slot0 = first[1].thread;

  const auto failing = [recorder](std::vector<std::uint64_t> job) {
    if (job[0] == 1) QV_PANIC("chunk job failed");
    return recorder(std::move(job));
  };
  const std::string text = panic_text([&] { job_pool_run(pool, make_jobs(3), failing); });
  EXPECT_TRUE(starts_with(text, "string-kernel worker panicked or pool shut down")) << text;

  const auto again = job_pool_run(pool, make_jobs(3), recorder);
  EXPECT_EQ(again[1].value, 3u);
  EXPECT_EQ(again[1].thread, slot0) << "slot 0 keeps its thread";

  // A job failing on the calling thread leaves at once with its own failure.
  const auto caller_fails = [recorder](std::vector<std::uint64_t> job) {
    if (job[0] == 0) QV_PANIC("job 0 failed");
    return recorder(std::move(job));
  };
  EXPECT_EQ(panic_text([&] { job_pool_run(pool, make_jobs(3), caller_fails); }), "job 0 failed");
  EXPECT_EQ(job_pool_run(pool, make_jobs(3), recorder)[2].value, 5u);
}

TEST(JobPool, SlotWhoseThreadFailedToStartRunsItsJobsInline) {
  const Recorder work;
  JobPool pool(2);
  {
    testing::ThreadStartGuard refuse(0);
    const auto results = job_pool_run(pool, make_jobs(3), work);
    for (std::uint64_t j = 0; j < 3; ++j) {
      EXPECT_EQ(results[j].value, 2 * j + 1);
      EXPECT_EQ(results[j].thread, work.caller);
    }
  }
  // The dead slots stay dead; no retry.
  const auto later = job_pool_run(pool, make_jobs(3), work);
  EXPECT_EQ(later[1].thread, work.caller);
}

TEST(JobPool, ForkedChildRunsInline) {
  testing::WorkerCountGuard guard(4);
  const auto work = [](std::vector<std::uint64_t> job) {
    return std::pair{std::accumulate(job.begin(), job.end(), std::uint64_t{0}), static_cast<int>(getpid())};
  };
  // Build the process-wide pool and start its workers in the parent.
  ASSERT_EQ(job_pool_run(job_pool(), make_jobs(4), work)[3].first, 7u);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const auto results = job_pool_run(job_pool(), make_jobs(4), work);
    bool ok = results.size() == 4;
    for (std::uint64_t j = 0; ok && j < 4; ++j) {
      ok = results[j].first == 2 * j + 1 && results[j].second == static_cast<int>(getpid());
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qv::columnar
