#include <gtest/gtest.h>
#include "columnar/worker_pool.h"
TEST(WorkerPool, Placeholder) { EXPECT_GE(qv::columnar::worker_pool_size(), 1u); }
