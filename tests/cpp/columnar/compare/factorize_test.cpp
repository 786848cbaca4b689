#include <gtest/gtest.h>

#include <absl/container/flat_hash_map.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "column_test_support.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/compare/factorize.h"
#include "columnar/storage/utf8_dictionary.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/host_object.h"

using namespace qv::columnar;
using qv::columnar::testing::utf8_column;
using qv::types::DType;
using qv::types::DTypeKind;
using qv::types::HostObject;
using qv::types::IntervalClosed;
using qv::types::NullKind;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::ScalarTag;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::types::kNaT;
using qv::columnar::testing::kMin;

using Codes = std::vector<std::int64_t>;

Codes codes_of(const Factorized& f) {
  const auto s = column_i64_slice(f.codes);
  EXPECT_TRUE(s.has_value()) << "codes are an Int64 column with every row valid";
  return s ? Codes(s->begin(), s->end()) : Codes{};
}

std::vector<std::string> uniques_of(const Factorized& f) {
  std::vector<std::string> out;
  const auto values = column_values(f.uniques);
  for (std::size_t i = 0; i < values.size(); ++i)
    out.push_back(validity_is_valid(f.uniques.validity(), i) ? qv::types::scalar_debug(values[i]) : "missing");
  return out;
}

// Python-like host object: equality and hash by value, display text chosen freely.
class FakeHost final : public HostObject {
 public:
  FakeHost(int v, std::string text) : v_(v), text_(std::move(text)) {}
  bool host_eq(const HostObject& other) const override {
    const auto* o = dynamic_cast<const FakeHost*>(&other);
    return o != nullptr && o->v_ == v_;
  }
  std::string host_repr() const override { return text_; }
  std::string host_str() const override { return text_; }
  std::string host_display() const override { return text_; }
  std::uint64_t host_hash() const override { return static_cast<std::uint64_t>(v_); }
  std::partial_ordering host_cmp(const HostObject& other) const override {
    const auto* o = dynamic_cast<const FakeHost*>(&other);
    if (o == nullptr) return std::partial_ordering::unordered;
    return v_ <=> o->v_;
  }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.FakeHost"; }

 private:
  int v_;
  std::string text_;
};

Scalar host(int v, std::string text) {
  return Scalar::object(qv::types::wrap_host_object(std::make_unique<FakeHost>(v, std::move(text))));
}

}  // namespace

TEST(Factorize, IntegersInOrderAndSortedOnBothTables) {
  // Small values take the dense table, spread ones the hash table; same codes.
  for (std::int64_t scale : {std::int64_t{1}, std::int64_t{1'000'000'000'000}}) {
    const Column c = column_from_i64_vec({3 * scale, 1 * scale, 3 * scale, 2 * scale});
    const Factorized f = column_factorize(c, false, true);
    EXPECT_EQ(codes_of(f), (Codes{0, 1, 0, 2})) << scale;
    EXPECT_EQ(f.uniques.dtype(), DType(DTypeKind::Int64));
    const auto u = column_i64_slice(f.uniques);
    EXPECT_EQ(Codes(u->begin(), u->end()), (Codes{3 * scale, 1 * scale, 2 * scale}));
    const Factorized s = column_factorize(c, true, true);
    EXPECT_EQ(codes_of(s), (Codes{2, 0, 2, 1})) << scale;
    const auto su = column_i64_slice(s.uniques);
    EXPECT_EQ(Codes(su->begin(), su->end()), (Codes{1 * scale, 2 * scale, 3 * scale}));
  }
  // The smallest int64 is an ordinary value (it marks empty slots inside the table).
  const I64Factorized m = factorize_i64_values(std::vector<std::int64_t>{5, kMin, 5, kMin, INT64_MAX}, false);
  EXPECT_EQ(m.codes, (Codes{0, 1, 0, 1, 2}));
  EXPECT_EQ(m.uniques, (Codes{5, kMin, INT64_MAX}));
  const I64Factorized ms = factorize_i64_values(std::vector<std::int64_t>{5, kMin, 5, kMin, INT64_MAX}, true);
  EXPECT_EQ(ms.uniques, (Codes{kMin, 5, INT64_MAX}));
  EXPECT_EQ(ms.codes, (Codes{1, 0, 1, 0, 2}));
}

TEST(Factorize, IntegerTablesMatchAReferenceMap) {
  // Enough distinct spread values to grow the hash table past its first size, and a
  // range right at the dense table's limit of 16 slots per value and one just past it.
  std::mt19937_64 rng(42);
  std::vector<std::vector<std::int64_t>> inputs;
  {
    std::vector<std::int64_t> pool(3000);
    for (auto& v : pool) v = static_cast<std::int64_t>(rng());
    std::vector<std::int64_t> v(20000);
    for (auto& x : v) x = pool[rng() % pool.size()];
    inputs.push_back(std::move(v));
  }
  for (std::int64_t span : {std::int64_t{1600}, std::int64_t{1601}}) {
    std::vector<std::int64_t> v(100);
    for (auto& x : v) x = -7 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(span));
    v[0] = -7;
    v[1] = -7 + span - 1;
    inputs.push_back(std::move(v));
  }
  for (const auto& values : inputs) {
    for (bool sort : {false, true}) {
      const I64Factorized f = factorize_i64_values(values, sort);
      ASSERT_EQ(f.codes.size(), values.size());
      absl::flat_hash_map<std::int64_t, std::int64_t> seen;
      std::vector<std::int64_t> order;
      for (std::int64_t v : values)
        if (seen.try_emplace(v, order.size()).second) order.push_back(v);
      ASSERT_EQ(f.uniques.size(), order.size());
      if (sort) std::sort(order.begin(), order.end());
      EXPECT_EQ(f.uniques, order);
      for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(f.uniques[f.codes[i]], values[i]) << i;
    }
  }
}

TEST(Factorize, FloatsKeyZerosAlikeAndSkipNan) {
  const Factorized z = column_factorize(column_from_f64_vec({0.0, -0.0, 0.0}), false, true);
  EXPECT_EQ(codes_of(z), (Codes{0, 0, 0}));
  ASSERT_EQ(column_len(z.uniques), 1u);
  EXPECT_FALSE(std::signbit(column_f64_slice(z.uniques)->front()));
  const Factorized nz = column_factorize(column_from_f64_vec({-0.0, 0.0}), false, true);
  EXPECT_TRUE(std::signbit(column_f64_slice(nz.uniques)->front()));

  // NaN as a value and as a masked row both get the sentinel.
  const Column c = column_from_f64_vec_with_validity({2.5, kNaN, 7.0, -kInf, 2.5}, validity_from_words({0b11011}, 5));
  const Factorized f = column_factorize(c, false, true);
  EXPECT_EQ(codes_of(f), (Codes{0, -1, -1, 1, 0}));
  const Factorized s = column_factorize(c, true, true);
  EXPECT_EQ(codes_of(s), (Codes{1, -1, -1, 0, 1}));
  EXPECT_EQ(uniques_of(s), (std::vector<std::string>{"Float64(-inf)", "Float64(2.5)"}));
}

TEST(Factorize, WithoutTheSentinelMissingValuesShareOneUnique) {
  const Column c = column_from_f64_vec_with_validity({kNaN, 1.5, 9.0, 1.5}, validity_from_words({0b1011}, 4));
  const Factorized f = column_factorize(c, false, false);
  EXPECT_EQ(codes_of(f), (Codes{0, 1, 0, 1}));
  ASSERT_EQ(column_len(f.uniques), 2u);
  EXPECT_FALSE(validity_is_valid(f.uniques.validity(), 0));
  EXPECT_EQ(uniques_of(f)[1], "Float64(1.5)");
  const Factorized s = column_factorize(c, true, false);
  EXPECT_EQ(codes_of(s), (Codes{1, 0, 1, 0}));
  EXPECT_EQ(uniques_of(s)[0], "Float64(1.5)");
  EXPECT_FALSE(validity_is_valid(s.uniques.validity(), 1));
  // With no missing row the float route still serves.
  EXPECT_EQ(codes_of(column_factorize(column_from_f64_vec({1, 2, 1}), false, false)), (Codes{0, 1, 0}));
}

TEST(Factorize, EmptyAndAllMissingColumns) {
  const std::vector<Column> empties = {column_from_i64_vec({}), column_from_f64_vec({}), utf8_column({}),
                                       column_with_dtype(column_from_datetime_vec({}), DType::datetime64("UTC")),
                                       column_new(DType(DTypeKind::Interval), {})};
  for (const Column& e : empties) {
    for (bool sort : {false, true}) {
      for (bool sentinel : {false, true}) {
        const Factorized f = column_factorize(e, sort, sentinel);
        EXPECT_EQ(column_len(f.codes), 0u);
        EXPECT_EQ(column_len(f.uniques), 0u);
        EXPECT_EQ(f.uniques.dtype(), e.dtype()) << qv::types::dtype_debug(e.dtype());
      }
    }
  }
  for (const Column& c : {column_from_f64_vec({kNaN, kNaN}), column_new(DType(DTypeKind::Utf8), {Scalar::null(), Scalar::null()})}) {
    const Factorized f = column_factorize(c, false, true);
    EXPECT_EQ(codes_of(f), (Codes{-1, -1}));
    EXPECT_EQ(column_len(f.uniques), 0u);
  }
}

TEST(Factorize, DatetimesKeepTheirZone) {
  const DType utc = DType::datetime64("UTC");
  const Column dt = column_with_dtype(column_from_datetime_vec({30, 10, 30}), utc);
  const Factorized f = column_factorize(dt, true, true);
  EXPECT_EQ(codes_of(f), (Codes{1, 0, 1}));
  EXPECT_EQ(f.uniques.dtype(), utc);
  // A NaT sends the column through its Scalars: the NaT row gets the sentinel.
  const Column with_nat = column_with_dtype(column_from_datetime_vec({30, kNaT, 30}), utc);
  const Factorized g = column_factorize(with_nat, false, true);
  EXPECT_EQ(codes_of(g), (Codes{0, -1, 0}));
  EXPECT_EQ(g.uniques.dtype(), utc);
  EXPECT_EQ(uniques_of(g), (std::vector<std::string>{"Datetime64(30)"}));
}

TEST(Factorize, KindsNeverShareACode) {
  const Column mixed = column_object_from_scalars({Scalar::int64(1), Scalar::float64(1.0), Scalar::boolean(true),
                                                   Scalar::utf8("1"), Scalar::int64(1), Scalar::timedelta64(1),
                                                   Scalar::datetime64(1)});
  EXPECT_EQ(codes_of(column_factorize(mixed, false, true)), (Codes{0, 1, 2, 3, 0, 4, 5}));
}

TEST(Factorize, PeriodsByOrdinalAndFrequencyAndIntervalsByBounds) {
  const PeriodFreq monthly{PeriodFreqKind::Monthly, 0};
  const Column periods = column_object_from_scalars({Scalar::period(5, monthly), Scalar::period(5, qv::types::kDailyFreq),
                                                     Scalar::period(6, monthly), Scalar::period(5, monthly)});
  EXPECT_EQ(codes_of(column_factorize(periods, false, true)), (Codes{0, 1, 2, 0}));

  const Column intervals = column_new(
      DType(DTypeKind::Interval),
      {Scalar::interval(2, 3, IntervalClosed::Right), Scalar::interval(-0.0, 1, IntervalClosed::Right),
       Scalar::interval(0.0, 1, IntervalClosed::Right), Scalar::interval(0.0, 1, IntervalClosed::Left)});
  EXPECT_EQ(codes_of(column_factorize(intervals, false, true)), (Codes{0, 1, 1, 2}));
  // Intervals rank as equal in the sort order, so sorting keeps first appearance.
  const Factorized s = column_factorize(intervals, true, true);
  EXPECT_EQ(codes_of(s), (Codes{0, 1, 1, 2}));
}

TEST(Factorize, ObjectsByHostEqualityNotDisplayText) {
  // Same text but unequal objects, and equal objects with different texts.
  const Column objects = column_object_from_scalars({host(1, "same"), host(2, "same"), host(1, "other"),
                                                     host(2, "x")});
  const Factorized f = column_factorize(objects, false, true);
  EXPECT_EQ(codes_of(f), (Codes{0, 1, 0, 1}));
  EXPECT_EQ(column_len(f.uniques), 2u);
  const Factorized s = column_factorize(objects, true, true);
  EXPECT_EQ(codes_of(s), (Codes{0, 1, 0, 1}));
}

TEST(Factorize, TextRoutesAgree) {
  const std::vector<std::string> rows = {"b", "a", "", "b", "\xc3\xa9", "a"};
  const Codes expect{0, 1, 2, 0, 3, 1};
  const std::vector<std::string> expect_uniques = {"Utf8(\"b\")", "Utf8(\"a\")", "Utf8(\"\")", "Utf8(\"\xc3\xa9\")"};

  // Contiguous buffer, Scalars not yet made.
  const Column fresh = utf8_column(rows);
  const Factorized f = column_factorize(fresh, false, true);
  EXPECT_EQ(codes_of(f), expect);
  EXPECT_EQ(uniques_of(f), expect_uniques);
  EXPECT_EQ(f.uniques.dtype(), DType(DTypeKind::Utf8));

  // The same buffer with its Scalars made goes through them, with the same answer.
  const Column made = utf8_column(rows);
  column_values(made);
  EXPECT_EQ(codes_of(column_factorize(made, false, true)), expect);

  // Dictionary codes already held by the buffer are shared.
  const Column dict = utf8_column(rows);
  const auto* b = dict.storage().get_if<Utf8Buffer>();
  b->facts->dictionary.set(utf8_dictionary_codes(*b->bytes, *b->offsets));
  const Factorized d = column_factorize(dict, false, true);
  EXPECT_EQ(codes_of(d), expect);
  EXPECT_EQ(uniques_of(d), expect_uniques);
  EXPECT_EQ(d.uniques.storage().get_if<Utf8Buffer>()->bytes, b->facts->dictionary.get()->unique_bytes);

  // Missing rows of the column's mask get the sentinel on the contiguous route.
  const Column masked(DType(DTypeKind::Utf8), utf8_buffer_storage({'x', 'y', 'x'}, {0, 1, 2, 3}),
                      validity_from_words({0b101}, 3));
  EXPECT_EQ(codes_of(column_factorize(masked, false, true)), (Codes{0, -1, 0}));
  // Sorted text goes through the Scalars and orders by bytes.
  const Factorized s = column_factorize(utf8_column(rows), true, true);
  EXPECT_EQ(codes_of(s), (Codes{2, 1, 0, 2, 3, 1}));
}
