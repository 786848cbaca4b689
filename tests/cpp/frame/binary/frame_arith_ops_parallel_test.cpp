#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/test_hooks.h"
#include "frame/binary/frame_arith_fill.h"
#include "frame/binary/frame_arith_ops.h"
#include "frame_arith_ops_test_support.h"

namespace qv::frame {
namespace frame_arith_ops_parallel_local {

using arith_testing::cells;
using testing::names_of;
using arith_testing::rows_of;
using types::Scalar;

// `columns` columns of `rows` rows: Float64 with missing rows and zeros, and Int64
// (complete, so integer kernels run), under the labels c0, c1, ... on rows
// `first`, first + 1, ...
DataFrame wide(std::uint64_t columns, std::uint64_t rows, std::int64_t first, int salt) {
  std::vector<std::int64_t> labels(rows);
  for (std::uint64_t i = 0; i < rows; ++i) labels[i] = first + static_cast<std::int64_t>(i);
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t c = 0; c < columns; ++c) {
    if (c % 2 == 0) {
      arith_testing::Cells v(rows);
      for (std::uint64_t i = 0; i < rows; ++i) {
        if ((i + c + static_cast<std::uint64_t>(salt)) % 7 != 0) v[i] = static_cast<double>((i * 13 + c + salt) % 11) - 5;
      }
      pairs.emplace_back("c" + std::to_string(c), arith_testing::floats(v));
    } else {
      std::vector<std::int64_t> v(rows);
      for (std::uint64_t i = 0; i < rows; ++i) v[i] = static_cast<std::int64_t>((i * 7 + c + salt) % 9) - 4;
      pairs.emplace_back("c" + std::to_string(c), testing::ints(std::move(v)));
    }
  }
  return arith_testing::frame_on(std::move(labels), std::move(pairs));
}

// Complete Float64 columns (infinities included, so that some results are NaN).
DataFrame complete_floats(std::uint64_t columns, std::uint64_t rows, int salt) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t c = 0; c < columns; ++c) {
    std::vector<double> v(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      v[i] = (i + c + static_cast<std::uint64_t>(salt)) % 97 == 0 ? testing::kInf
                                                                 : static_cast<double>((i * 31 + c + salt) % 13) - 6;
    }
    pairs.emplace_back("f" + std::to_string(c), columnar::column_from_f64_values(std::move(v)));
  }
  return testing::frame_of(std::move(pairs));
}

void expect_same(const DataFrame& a, const DataFrame& b) {
  ASSERT_EQ(names_of(a), names_of(b));
  EXPECT_EQ(rows_of(a), rows_of(b));
  for (std::uint64_t j = 0; j < names_of(a).size(); ++j) {
    EXPECT_EQ(testing::kind_at(a, j), testing::kind_at(b, j)) << j;
    EXPECT_EQ(cells(a, j), cells(b, j)) << j;
  }
}

TEST(FrameArithParallel, ColumnWorkersGiveTheSerialResult) {
  // 4 columns x 4096 rows is exactly the 16,384 cells from which columns fan out.
  const DataFrame left = wide(4, 4096, 0, 0);
  const DataFrame same_rows = wide(4, 4096, 0, 3);
  const DataFrame shifted = wide(4, 4096, 100, 5);
  for (ArithOp op : {ArithOp::add, ArithOp::sub, ArithOp::mul, ArithOp::div, ArithOp::mod, ArithOp::pow,
                     ArithOp::floordiv}) {
    SCOPED_TRACE(static_cast<int>(op));
    for (const DataFrame* right : {&same_rows, &shifted}) {
      std::optional<DataFrame> serial;
      {
        columnar::testing::WorkerCountGuard one(1);
        serial = frame_arith(left, *right, op);
      }
      columnar::testing::ParallelGuard four(4);
      expect_same(*serial, frame_arith(left, *right, op));
    }
    if (op == ArithOp::pow) continue;
    for (const DataFrame* right : {&same_rows, &shifted}) {
      std::optional<DataFrame> serial;
      {
        columnar::testing::WorkerCountGuard one(1);
        serial = frame_sub_fill(left, *right, 2.5);
      }
      columnar::testing::ParallelGuard four(4);
      expect_same(*serial, frame_sub_fill(left, *right, 2.5));
    }
  }
}

TEST(FrameArithParallel, CompleteFloatColumnsGiveTheSerialResult) {
  const DataFrame left = complete_floats(4, 4096, 0), right = complete_floats(4, 4096, 1);
  for (ArithOp op : {ArithOp::add, ArithOp::sub, ArithOp::mul, ArithOp::div}) {
    SCOPED_TRACE(static_cast<int>(op));
    std::optional<DataFrame> serial;
    {
      columnar::testing::WorkerCountGuard one(1);
      serial = frame_arith(left, right, op);
    }
    columnar::testing::ParallelGuard four(4);
    const DataFrame parallel = frame_arith(left, right, op);
    expect_same(*serial, parallel);
    // inf - inf is a missing row (43 infinities in column 0).
    if (op == ArithOp::sub) {
      const DataFrame self = frame_arith(left, left, op);
      EXPECT_EQ(columnar::validity_count_invalid(frame_column_at(self, 0)->validity()), 43u);
    }
  }
}

TEST(FrameArithParallel, SmallFramesAndSingleColumnsStayOnTheCallingThread) {
  columnar::testing::WorkerCountGuard four(4);
  const std::uint64_t before = columnar::test_hooks::thread_starts();
  // 3 x 5461 = 16,383 cells: one below the gate.
  frame_arith(wide(3, 5461, 0, 0), wide(3, 5461, 0, 1), ArithOp::add);
  frame_arith(wide(3, 5461, 0, 0), wide(3, 5461, 7, 1), ArithOp::add);
  frame_add_fill(wide(3, 5461, 0, 0), wide(3, 5461, 7, 1), 0);
  // One column never fans out, however long.
  frame_arith(wide(1, 40000, 0, 0), wide(1, 40000, 0, 1), ArithOp::mul);
  EXPECT_EQ(columnar::test_hooks::thread_starts(), before);
}

TEST(FrameArithParallel, AColumnErrorOfAWorkerIsTheOperationsError) {
  // One text column among numeric ones: subtracting text fails in whichever worker
  // takes it, and the caller gets the same error as in serial mode.
  DataFrame left = wide(4, 4096, 0, 0);
  std::vector<Scalar> words(4096, Scalar::utf8("w"));
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < 4; ++j) {
    pairs.emplace_back(names_of(left)[j], j == 2 ? columnar::column_from_scalars(words) : *frame_column_at(left, j));
  }
  left = arith_testing::frame_on(rows_of(left), std::move(pairs));
  std::string serial;
  {
    columnar::testing::WorkerCountGuard one(1);
    serial = testing::error_of([&] { frame_arith(left, left, ArithOp::sub); });
  }
  EXPECT_NE(serial, "no error");
  columnar::testing::ParallelGuard four(4);
  EXPECT_EQ(testing::error_of([&] { frame_arith(left, left, ArithOp::sub); }), serial);
}

TEST(FrameArithParallel, APanickingWorkerBecomesTheRoutesRejection) {
  // A broken right frame: its column c0 is one row short, which only a kernel's
  // invariant check notices. Serially that is the panic itself; a worker's panic
  // becomes the route's rejection.
  const DataFrame left = wide(4, 4096, 0, 0);
  auto broken = [](const DataFrame& f) {
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::uint64_t j = 0; j < 4; ++j) {
      pairs.emplace_back(names_of(f)[j], j == 0 ? arith_testing::floats(arith_testing::Cells(4095, 1.0))
                                                : *frame_column_at(f, j));
    }
    return DataFrame{f.index, std::nullopt, column_store_from_parts(column_store_from_pairs(std::move(pairs))),
                     f.columns, std::nullopt, true};
  };
  const DataFrame same_rows = broken(wide(4, 4096, 0, 1));
  const DataFrame shifted = broken(wide(4, 4096, 10, 1));
  {
    columnar::testing::WorkerCountGuard one(1);
    EXPECT_THROW(frame_arith(left, same_rows, ArithOp::add), qv::Panic);
  }
  columnar::testing::ParallelGuard four(4);
  EXPECT_EQ(testing::error_of([&] { frame_arith(left, same_rows, ArithOp::add); }),
            "column mapping worker thread panicked");
  EXPECT_EQ(testing::error_of([&] { frame_arith(left, shifted, ArithOp::add); }),
            "column reduction worker thread panicked");
  EXPECT_EQ(testing::error_of([&] { frame_add_fill(left, shifted, 0); }), "column mapping worker thread panicked");
}

}  // namespace frame_arith_ops_parallel_local
}  // namespace qv::frame
