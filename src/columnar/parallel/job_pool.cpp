#include "columnar/parallel/job_pool.h"

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "columnar/parallel/thread_start.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"

namespace qv::columnar {

namespace {
constexpr std::uint64_t kMaxPoolSlots = 64;
}  // namespace

struct PoolWorkerSlot {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::unique_ptr<PoolJob>> jobs;
  bool started = false;
  bool worker_alive = false;
  bool closed = false;
};

namespace {

void pool_worker_loop(const std::shared_ptr<PoolWorkerSlot>& slot) {
  for (;;) {
    std::unique_ptr<PoolJob> job;
    {
      std::unique_lock lock(slot->mu);
      slot->cv.wait(lock, [&] { return !slot->jobs.empty() || slot->closed; });
      if (slot->jobs.empty()) return;
      job = std::move(slot->jobs.front());
      slot->jobs.pop_front();
    }
    // A failing job must not end the thread; destroying it releases its result
    // sender, which tells the waiting call that its result will not come.
    try {
      job->run();
    } catch (...) {
    }
    job.reset();
  }
}

// Starts the detached worker of slot `index`; false when the thread cannot start.
bool spawn_pool_worker(std::uint64_t index, std::shared_ptr<PoolWorkerSlot> slot) {
  try {
    check_thread_start_allowed();
    std::thread([index, slot = std::move(slot)] {
      const std::string name = fmt::format("qv-str-{}", index);
      pthread_setname_np(pthread_self(), name.c_str());
      pool_worker_loop(slot);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

JobPool::JobPool(std::uint64_t slot_count)
    : slot_count_(slot_count), creator_pid_(static_cast<std::int32_t>(getpid())) {
  slots_.reserve(slot_count);
  for (std::uint64_t i = 0; i < slot_count; ++i) slots_.push_back(std::make_shared<PoolWorkerSlot>());
}

JobPool::~JobPool() {
  if (!in_creator_process()) return;
  for (auto& slot : slots_) {
    {
      std::lock_guard lock(slot->mu);
      slot->closed = true;
    }
    slot->cv.notify_all();
  }
}

bool JobPool::in_creator_process() const { return static_cast<std::int32_t>(getpid()) == creator_pid_; }

std::unique_ptr<PoolJob> JobPool::dispatch(std::uint64_t slot_index, std::unique_ptr<PoolJob> job) {
  QV_CHECK(slot_index < slots_.size(), "pool slot in range");
  PoolWorkerSlot& slot = *slots_[slot_index];
  {
    std::lock_guard lock(slot.mu);
    if (!slot.started) {
      slot.started = true;
      slot.worker_alive = spawn_pool_worker(slot_index, slots_[slot_index]);
    }
    if (!slot.worker_alive) return job;
    slot.jobs.push_back(std::move(job));
  }
  slot.cv.notify_one();
  return nullptr;
}

std::unique_ptr<JobPool> init_job_pool() {
  return std::make_unique<JobPool>(std::min(worker_pool_size(), kMaxPoolSlots));
}

JobPool& job_pool() {
  // Never destroyed: detached workers wait on its queues for the life of the process.
  static JobPool* const pool = init_job_pool().release();
  return *pool;
}

namespace job_pool_detail {

void panic_pool_shut_down() {
  QV_PANIC("string-kernel worker panicked or pool shut down: receiving on a closed channel");
}

void panic_unreported() { QV_PANIC("every dispatched job reported exactly once"); }

void panic_bad_report(std::uint64_t jobs, std::uint64_t index) {
  QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", jobs, index));
}

}  // namespace job_pool_detail

}  // namespace qv::columnar
