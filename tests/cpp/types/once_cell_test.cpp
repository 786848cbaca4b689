#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "types/once_cell.h"

namespace once_cell_test {

TEST(OnceCell, ComputesOnceAcrossThreads) {
  qv::OnceCell<int> cell;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      EXPECT_EQ(cell.get_or_init([&] {
        runs.fetch_add(1);
        return 42;
      }), 42);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
}

TEST(OnceCell, ThrowingInitialiserLeavesItRetryable) {
  qv::OnceCell<int> cell;
  EXPECT_THROW(cell.get_or_init([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_EQ(cell.get_or_init([] { return 7; }), 7);
  qv::OnceCell<int> copy(cell);
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(*copy.get(), 7);
  EXPECT_FALSE(copy.set(9));
}

}  // namespace once_cell_test
