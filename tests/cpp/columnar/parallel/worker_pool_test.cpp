#include "columnar/parallel/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "column_test_support.h"
#include "parallel_test_support.h"
#include "types/scalar.h"

namespace qv::columnar {
namespace {

using testing::InertHost;
using testing::WorkerCountGuard;

TEST(CpuQuota, CgroupV2CpuMax) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> cpus;
  };
  const std::vector<Case> cases = {
      {"max 100000\n", std::nullopt},
      {"200000 100000\n", 2},
      {"150000 100000", 2},  // partial CPUs round up
      {"50000 100000", 1},
      {"100000 100000", 1},
      {"", std::nullopt},
      {"abc 100000", std::nullopt},
      {"100000 0", std::nullopt},
      {"0 100000", std::nullopt},
      {"100000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cpu_max_limit(c.text), c.cpus) << c.text;
}

TEST(CpuQuota, CgroupV1CfsQuota) {
  struct Case {
    std::string quota, period;
    std::optional<std::uint64_t> cpus;
  };
  const std::vector<Case> cases = {
      {"-1\n", "100000\n", std::nullopt},
      {"250000\n", "100000\n", 3},
      {"100000", "100000", 1},
      {"50000", "100000", 1},
      {"x", "100000", std::nullopt},
      {"100000", "0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cfs_quota_limit(c.quota, c.period), c.cpus) << c.quota << "/" << c.period;
}

std::uint64_t affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  return static_cast<std::uint64_t>(CPU_COUNT(&set));
}

TEST(WorkerCount, ProcessorCountIsReadOnceWithinTheAffinityMask) {
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  const std::uint64_t first = worker_pool_size();
  EXPECT_GE(first, 1u);
  EXPECT_LE(first, affinity_cpus());
  EXPECT_EQ(init_worker_count(), first);

  // Narrowing the affinity afterwards changes nothing: the count is kept.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const std::uint64_t narrowed_fresh = init_worker_count();
  const std::uint64_t narrowed_cached = worker_pool_size();
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(narrowed_fresh, 1u);
  EXPECT_EQ(narrowed_cached, first);
}

TEST(WorkerCount, TestSeamSetsTheCount) {
  if (serial_mode_active()) GTEST_SKIP() << "a host cell is alive";
  const std::uint64_t natural = worker_pool_size();
  for (const std::uint64_t forced : {std::uint64_t{3}, std::uint64_t{8}, std::uint64_t{64}, std::uint64_t{128}}) {
    WorkerCountGuard guard(forced);
    EXPECT_EQ(worker_pool_size(), forced);
  }
  EXPECT_EQ(worker_pool_size(), natural);
}

types::ObjectValue new_cell() { return types::wrap_host_object(std::make_unique<InertHost>()); }

// Isolated: the host flag it sets stays set for the rest of the process, and in the
// shared process it would turn every later parallel test serial.
TEST(SerialModeIsolated, HostCellsSwitchTheCountToOne) {
  WorkerCountGuard guard(5);
  const std::int64_t base_cells = types::live_host_cells();
  ASSERT_EQ(base_cells, 0) << "another test left a host cell alive";

  if (!types::host_flag_set()) {
    // Engine use without the module: cells never make it serial.
    auto cell = new_cell();
    EXPECT_EQ(worker_pool_size(), 5u);
  }
  types::set_host_flag();
  EXPECT_EQ(worker_pool_size(), 5u);
  {
    auto a = new_cell();
    EXPECT_TRUE(serial_mode_active());
    EXPECT_EQ(worker_pool_size(), 1u);
    {
      const auto copy = a;  // a second reference, not a second cell
      EXPECT_EQ(types::live_host_cells(), 1);
      auto b = new_cell();
      EXPECT_EQ(types::live_host_cells(), 2);
    }
    // One of two cells gone: still serial.
    EXPECT_EQ(worker_pool_size(), 1u);
  }
  EXPECT_EQ(types::live_host_cells(), 0);
  EXPECT_EQ(worker_pool_size(), 5u);

  // The last reference released on another thread counts down the same counter.
  std::optional<types::ObjectValue> held = new_cell();
  EXPECT_EQ(worker_pool_size(), 1u);
  std::thread([value = std::move(*held)]() mutable { auto drop = std::move(value); }).join();
  held.reset();
  EXPECT_EQ(types::live_host_cells(), 0);
  EXPECT_EQ(worker_pool_size(), 5u);
}

}  // namespace
}  // namespace qv::columnar
