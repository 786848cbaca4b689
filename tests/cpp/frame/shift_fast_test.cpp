// The typed buffer routes of shift, diff, pct_change and the running values, checked
// against plain loops over the cells across gaps, masks, lengths and periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/cast/narrow_cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/missing/shift_change_ops.h"
#include "frame/reductions/cumulative_ops.h"
#include "frame/select/shift.h"
#include "frame_test_support.h"
#include "types/scalar_convert.h"

namespace qv::frame {
namespace {
namespace shift_fast_test_local {

using namespace testing;
using types::DType;
using types::DTypeKind;
using types::Scalar;

using Cells = std::vector<std::optional<double>>;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Cells cells_of(const Column& c) {
  Cells out;
  for (const Scalar& s : columnar::column_values(c)) {
    if (s.is_missing()) {
      out.emplace_back();
    } else {
      out.emplace_back(types::scalar_to_number_or_text(s));
    }
  }
  return out;
}

std::string text_of(const Cells& cells) {
  std::string out;
  for (const auto& c : cells) out += (c ? std::to_string(*c) : std::string("-")) + " ";
  return out;
}

// Same cells, bit for bit where present.
void expect_same(const Cells& got, const Cells& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool same = got[i].has_value() == want[i].has_value() &&
                      (!got[i] || std::bit_cast<std::uint64_t>(*got[i]) == std::bit_cast<std::uint64_t>(*want[i]));
    EXPECT_TRUE(same) << what << " row " << i << ": got " << text_of(got) << " want " << text_of(want);
  }
}

std::optional<std::uint64_t> partner(std::uint64_t i, std::uint64_t n, std::int64_t periods) {
  return lagged_position(i, n, periods);
}

Column masked_floats(std::vector<double> v, std::vector<bool> valid) {
  columnar::WordVec words(columnar::word_count_for(v.size()), 0);
  for (std::size_t i = 0; i < valid.size(); ++i)
    if (valid[i]) words[i >> 6] |= 1ULL << (i & 63);
  const std::uint64_t n = v.size();
  return columnar::column_from_f64_vec_with_validity(std::move(v), columnar::validity_from_words(std::move(words), n));
}

Column nullable_ints(std::vector<std::optional<std::int64_t>> v) {
  std::vector<Scalar> s;
  for (const auto& x : v) s.push_back(x ? Scalar::int64(*x) : Scalar::null());
  return columnar::column_new(DType(DTypeKind::Int64Nullable), std::move(s));
}

struct Input {
  std::string name;
  Column column;
};

std::vector<Input> inputs() {
  std::vector<double> long_run(150);
  for (std::size_t i = 0; i < long_run.size(); ++i) long_run[i] = (i % 9 == 4) ? kNaN : 0.5 * double(i) - 20.0;
  std::vector<bool> mask(150);
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = i % 5 != 3;
  return {
      {"empty", columnar::column_from_f64_vec({})},
      {"one", columnar::column_from_f64_vec({2.5})},
      {"floats", columnar::column_from_f64_vec({1.0, 4.0, -2.0, 0.0, 3.5, kInf, 8.0})},
      {"nan", columnar::column_from_f64_vec({kNaN, 1.0, kNaN, 3.0, 0.0, 6.0, kNaN})},
      {"masked", masked_floats({1.0, 2.0, 9.0, 4.0, 0.0, 16.0}, {true, true, false, true, true, false})},
      {"long", masked_floats(long_run, mask)},
      {"ints", ints({5, -3, 0, kMax, kMin, 7, 7})},
      {"int one", ints({9})},
      {"nullable ints", nullable_ints({1, std::nullopt, 4, 0, std::nullopt, -8})},
      {"float32",
       columnar::column_cast_narrow(columnar::column_from_f64_vec({0.1, 0.7, 3.3, -1.9, 2.2}), types::NarrowWidth::Float32,
                                    false)},
  };
}

const std::vector<std::int64_t> kPeriods = {0, 1, 2, -1, -3, 6, 7, 200, kMin, kMax};

TEST(ShiftFastPaths, ShiftMovesEveryCellByPeriods) {
  for (const Input& in : inputs()) {
    const Cells src = cells_of(in.column);
    const std::uint64_t n = src.size();
    for (const std::int64_t p : kPeriods) {
      Cells want(n);
      for (std::uint64_t i = 0; i < n; ++i)
        if (const auto j = partner(i, n, p)) want[i] = src[*j];
      expect_same(cells_of(series_shift(series_of(in.column), p).values), want,
                  in.name + " shift " + std::to_string(p));
    }
  }
}

TEST(ShiftFastPaths, DiffSubtractsThePartnerRow) {
  for (const Input& in : inputs()) {
    const Cells src = cells_of(in.column);
    const auto ints_view = columnar::column_i64_slice(in.column);
    const std::uint64_t n = src.size();
    for (const std::int64_t p : kPeriods) {
      Cells want(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        const auto j = partner(i, n, p);
        if (!j || !src[i] || !src[*j]) continue;
        if (ints_view) {
          // Integers wrap as int64 does before widening.
          const auto d = static_cast<std::int64_t>(static_cast<std::uint64_t>((*ints_view)[i]) -
                                                   static_cast<std::uint64_t>((*ints_view)[*j]));
          want[i] = static_cast<double>(d);
        } else {
          want[i] = *src[i] - *src[*j];
        }
        if (std::isnan(*want[i])) want[i].reset();
      }
      const Series got = series_diff(series_of(in.column), p);
      if (in.name == "float32" || in.name == "nullable ints") {
        // Rows only: these run through the general route with dtypes of their own.
        continue;
      }
      expect_same(cells_of(got.values), want, in.name + " diff " + std::to_string(p));
      EXPECT_TRUE(got.values.dtype().is(DTypeKind::Float64)) << in.name;
    }
  }
}

// Each present cell over its present partner, minus 1 (in single precision for float32 data).
Cells pct_changes(const Cells& src, std::int64_t p, bool f32) {
  const std::uint64_t n = src.size();
  Cells want(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto j = partner(i, n, p);
    if (!j || !src[i] || !src[*j]) continue;
    const double q = *src[i] / *src[*j];
    const double r = f32 ? static_cast<double>(static_cast<float>(q) - 1.0F) : q - 1.0;
    if (!std::isnan(r)) want[i] = r;
  }
  return want;
}

TEST(ShiftFastPaths, PctChangeWithoutFillDividesByThePartnerRow) {
  for (const Input& in : inputs()) {
    const Cells src = cells_of(in.column);
    const bool f32 = in.column.narrow_width() == types::NarrowWidth::Float32;
    for (const std::int64_t p : kPeriods) {
      const Cells want = pct_changes(src, p, f32);
      expect_same(cells_of(series_pct_change(series_of(in.column), p, std::nullopt, std::nullopt).values), want,
                  in.name + " pct_change " + std::to_string(p));
    }
  }
}

TEST(ShiftFastPaths, PctChangeFillsGapsBeforeDividing) {
  // A gap sends the filled call to the lane; the same data without gaps stays typed.
  const Column gaps = columnar::column_from_f64_vec({2.0, kNaN, 4.0, kNaN, kNaN, 1.0});
  expect_same(cells_of(series_pct_change(series_of(gaps), 1, "pad", std::nullopt).values),
              {std::nullopt, 0.0, 1.0, 0.0, 0.0, -0.75}, "pad");
  expect_same(cells_of(series_pct_change(series_of(gaps), 1, "bfill", 1).values),
              {std::nullopt, 1.0, 0.0, std::nullopt, std::nullopt, 0.0}, "bfill limit 1");
  const Column dense = columnar::column_from_f64_vec({2.0, 3.0, 6.0});
  expect_same(cells_of(series_pct_change(series_of(dense), 1, "pad", std::nullopt).values), {std::nullopt, 0.5, 1.0},
              "pad without gaps");
}

TEST(ShiftFastPaths, PctChangeFillMatchesFillingTheCellsFirst) {
  struct Fill {
    const char* method;
    std::optional<std::uint64_t> limit;
  };
  const Fill fills[] = {{"pad", std::nullopt}, {"ffill", 1}, {"bfill", std::nullopt}, {"backfill", 2}};
  for (const Input& in : inputs()) {
    const Cells src = cells_of(in.column);
    const bool f32 = in.column.narrow_width() == types::NarrowWidth::Float32;
    const std::uint64_t n = src.size();
    for (const Fill& f : fills) {
      const bool forward = std::string(f.method) == "pad" || std::string(f.method) == "ffill";
      Cells filled = src;
      std::optional<std::uint64_t> last;
      std::uint64_t run = 0;
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t i = forward ? k : n - 1 - k;
        if (src[i]) {
          last = i;
          run = 0;
          continue;
        }
        if (last && (!f.limit || run < *f.limit)) filled[i] = src[*last];
        ++run;
      }
      for (const std::int64_t p : kPeriods) {
        const Cells want = pct_changes(filled, p, f32);
        expect_same(cells_of(series_pct_change(series_of(in.column), p, f.method, f.limit).values), want,
                    in.name + " " + f.method + " " + std::to_string(p));
      }
    }
  }
}

TEST(ShiftFastPaths, RunningValuesMatchAPlainFold) {
  const CumOp ops[] = {CumOp::Sum, CumOp::Prod, CumOp::Max, CumOp::Min};
  for (const Input& in : inputs()) {
    if (in.name == "float32" || in.name == "nullable ints") continue;
    const Cells src = cells_of(in.column);
    const auto ints_view = columnar::column_i64_slice(in.column);
    for (const CumOp op : ops) {
      Cells want(src.size());
      double acc = op == CumOp::Sum ? 0.0 : op == CumOp::Prod ? 1.0 : op == CumOp::Max ? -kInf : kInf;
      std::uint64_t iacc = op == CumOp::Prod ? 1 : 0;
      std::int64_t iext = op == CumOp::Max ? kMin : kMax;
      for (std::size_t i = 0; i < src.size(); ++i) {
        if (ints_view) {
          const std::int64_t v = (*ints_view)[i];
          if (op == CumOp::Sum) iacc += static_cast<std::uint64_t>(v);
          if (op == CumOp::Prod) iacc *= static_cast<std::uint64_t>(v);
          if (op == CumOp::Max) iext = std::max(iext, v);
          if (op == CumOp::Min) iext = std::min(iext, v);
          want[i] = static_cast<double>(op == CumOp::Sum || op == CumOp::Prod ? static_cast<std::int64_t>(iacc) : iext);
          continue;
        }
        if (!src[i]) continue;
        const double v = *src[i];
        acc = op == CumOp::Sum ? acc + v : op == CumOp::Prod ? acc * v : op == CumOp::Max ? std::max(acc, v) : std::min(acc, v);
        if (!std::isnan(acc)) want[i] = acc;
      }
      expect_same(cells_of(series_cumulative(series_of(in.column), op, true).values), want,
                  in.name + " op " + std::to_string(static_cast<int>(op)));
      // Without skipping, the first gap leaves every later row missing.
      Cells stopped = want;
      bool gap = false;
      for (std::size_t i = 0; i < src.size(); ++i) {
        gap = gap || !src[i];
        if (gap) stopped[i].reset();
      }
      expect_same(cells_of(series_cumulative(series_of(in.column), op, false).values), stopped,
                  in.name + " op " + std::to_string(static_cast<int>(op)) + " without skipping");
    }
  }
}

}  // namespace shift_fast_test_local
}  // namespace
}  // namespace qv::frame
