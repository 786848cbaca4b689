// Persistent job pool: long-lived named worker threads for work that is called often
// with modest size (the dot product's chunk jobs), so a call does not pay for starting
// threads.
//
// Up to 64 slots, each with one FIFO queue and one detached thread "qv-str-<slot>",
// started the first time a job is sent to it. The calling thread runs job 0 (and the
// jobs beyond the slot count) itself, and runs everything inline when the pool cannot
// help: one job, no slots, or a process forked from the one that built the pool.
// Jobs own their inputs and results travel with their index, so a job may outlive a
// caller that has already failed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv::columnar {

// A job queued on a slot; running it reports its result to the call that sent it.
class PoolJob {
 public:
  virtual ~PoolJob() = default;
  virtual void run() = 0;
};

// One slot: its job queue and the state of its worker thread.
struct PoolWorkerSlot;

class JobPool {
 public:
  // Starts no thread; slots start on first use.
  explicit JobPool(std::uint64_t slot_count);
  // Lets started workers end once their queues are drained. The process-wide pool is
  // never destroyed.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  std::uint64_t slot_count() const { return slot_count_; }
  // False in a process forked after the pool was built: its workers do not exist there.
  bool in_creator_process() const;
  // Queues `job` on `slot`, starting the slot's worker on first use. Hands the job back
  // when the slot has no worker (its thread failed to start); the caller runs it.
  std::unique_ptr<PoolJob> dispatch(std::uint64_t slot, std::unique_ptr<PoolJob> job);

 private:
  std::vector<std::shared_ptr<PoolWorkerSlot>> slots_;
  std::uint64_t slot_count_;
  std::int32_t creator_pid_;
};

// A new pool with min(worker_pool_size(), 64) slots.
std::unique_ptr<JobPool> init_job_pool();
// The process-wide pool, built on first use and deliberately never destroyed.
JobPool& job_pool();

namespace job_pool_detail {

[[noreturn]] void panic_pool_shut_down();
[[noreturn]] void panic_unreported();
[[noreturn]] void panic_bad_report(std::uint64_t jobs, std::uint64_t index);

// One call's result queue: many senders, one receiver; closed once every sender is gone.
template <class R>
struct ResultChannel {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::pair<std::uint64_t, R>> items;
  std::size_t senders = 0;

  std::optional<std::pair<std::uint64_t, R>> receive() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return !items.empty() || senders == 0; });
    if (items.empty()) return std::nullopt;
    auto item = std::move(items.front());
    items.pop_front();
    return item;
  }
};

template <class R>
class ResultSender {
 public:
  explicit ResultSender(std::shared_ptr<ResultChannel<R>> channel) : channel_(std::move(channel)) {
    std::lock_guard lock(channel_->mu);
    ++channel_->senders;
  }
  ResultSender(const ResultSender&) = delete;
  ResultSender& operator=(const ResultSender&) = delete;
  ~ResultSender() {
    std::lock_guard lock(channel_->mu);
    if (--channel_->senders == 0) channel_->cv.notify_all();
  }
  void send(std::uint64_t index, R result) {
    std::lock_guard lock(channel_->mu);
    channel_->items.emplace_back(index, std::move(result));
    channel_->cv.notify_all();
  }

 private:
  std::shared_ptr<ResultChannel<R>> channel_;
};

template <class Job, class Work, class R>
class DispatchedJob final : public PoolJob {
 public:
  DispatchedJob(std::shared_ptr<ResultChannel<R>> channel, Job job, Work work, std::uint64_t result_index)
      : sender_(std::move(channel)), job_(std::move(job)), work_(std::move(work)), result_index_(result_index) {}
  void run() override { sender_.send(result_index_, work_(std::move(job_))); }

 private:
  ResultSender<R> sender_;  // released with the job, whether it ran to the end or not
  Job job_;
  Work work_;
  std::uint64_t result_index_;
};

}  // namespace job_pool_detail

template <class Job, class Work>
using JobResult = std::invoke_result_t<const Work&, Job&&>;

// Every job in order on the calling thread; a failing job's exception propagates.
template <class Job, class Work>
std::vector<JobResult<Job, Work>> run_jobs_inline(std::vector<Job> jobs, const Work& work) {
  std::vector<JobResult<Job, Work>> results;
  results.reserve(jobs.size());
  for (auto& job : jobs) results.push_back(work(std::move(job)));
  return results;
}

// The results in slot order; an empty slot is the panic "every dispatched job
// reported exactly once".
template <class R>
std::vector<R> take_reported_results(std::vector<std::optional<R>> slots) {
  std::vector<R> results;
  results.reserve(slots.size());
  for (auto& slot : slots) {
    if (!slot) job_pool_detail::panic_unreported();
    results.push_back(std::move(*slot));
  }
  return results;
}

// Runs `jobs` on the pool and returns their results in job order. Job j (1 <= j <= slot
// count) goes to slot j - 1; later jobs, then job 0, run on the calling thread. `work`
// is copied into each dispatched job and must not touch Python objects. A job that
// fails on a worker makes the call fail with "string-kernel worker panicked or pool shut
// down" once the other jobs are done; the pool stays usable.
template <class Job, class Work>
std::vector<JobResult<Job, Work>> job_pool_run(JobPool& pool, std::vector<Job> jobs, const Work& work) {
  using R = JobResult<Job, Work>;
  const std::uint64_t slots = pool.slot_count();
  const std::uint64_t n = jobs.size();
  // The pid test comes before any lock: a forked child must not touch the pool's locks.
  if (slots == 0 || n <= 1 || !pool.in_creator_process()) return run_jobs_inline(std::move(jobs), work);

  auto channel = std::make_shared<job_pool_detail::ResultChannel<R>>();
  std::optional<job_pool_detail::ResultSender<R>> kept(std::in_place, channel);
  for (std::uint64_t j = 1; j < n; ++j) {
    std::unique_ptr<PoolJob> job =
        std::make_unique<job_pool_detail::DispatchedJob<Job, Work, R>>(channel, std::move(jobs[j]), work, j);
    if (j - 1 < slots) job = pool.dispatch(j - 1, std::move(job));
    if (job) job->run();
  }
  kept.reset();

  std::vector<std::optional<R>> results(n);
  results[0].emplace(work(std::move(jobs[0])));
  for (std::uint64_t k = 1; k < n; ++k) {
    auto message = channel->receive();
    if (!message) job_pool_detail::panic_pool_shut_down();
    if (message->first >= n) job_pool_detail::panic_bad_report(n, message->first);
    results[message->first] = std::move(message->second);
  }
  return take_reported_results(std::move(results));
}

}  // namespace qv::columnar
