#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/select/key_table.h"
#include "frame/select/row_duplicates.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace row_duplicates_test_local {

using index::DuplicateKeep;
using testing::error_of;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::Scalar;
using Flags = std::vector<std::uint8_t>;

// A float column whose rows with valid[i] == false are masked out (value kept behind the mask).
Column masked_f64(std::vector<double> values, const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(values.size()), 0);
  for (std::uint64_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  const std::uint64_t n = values.size();
  return columnar::column_from_f64_vec_with_validity(std::move(values), columnar::validity_from_words(std::move(words), n));
}

Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_from_scalars(std::move(s));
}

double other_nan() { return std::bit_cast<double>(0x7ff800000000beefULL); }

// Every key-column route sees rows a, b, a, a.
TEST(RowDuplicates, KeepModesOnEveryRoute) {
  const std::vector<std::pair<const char*, DataFrame>> cases = {
      {"one text column", frame_of({{"k", texts({"a", "b", "a", "a"})}})},
      {"one int column", frame_of({{"k", ints({5, 6, 5, 5})}})},
      {"one wide int column", frame_of({{"k", ints({INT64_MIN, INT64_MAX, INT64_MIN, INT64_MIN})}})},
      {"one float column", frame_of({{"k", columnar::column_from_f64_vec({0.5, 1.5, 0.5, 0.5})}})},
      {"dense int keys", frame_of({{"k", ints({5, 6, 5, 5})}, {"m", ints({1, 1, 1, 1})}})},
      {"wide int spans", frame_of({{"k", ints({-(std::int64_t{1} << 62), 6, -(std::int64_t{1} << 62),
                                                -(std::int64_t{1} << 62)})},
                                   {"m", ints({1, 1, 1, 1})}})},
      {"typed hashed rows", frame_of({{"k", texts({"a", "b", "a", "a"})}, {"f", columnar::column_from_f64_vec({1, 1, 1, 1})}})},
      {"generic rows", frame_of({{"k", testing::objects({Scalar::utf8("a"), Scalar::int64(2), Scalar::utf8("a"),
                                                          Scalar::utf8("a")})}})},
  };
  for (const auto& [name, f] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::First), (Flags{0, 0, 1, 1}));
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::Last), (Flags{1, 0, 1, 0}));
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::Neither), (Flags{1, 0, 1, 1}));
  }
}

// 0.0 and -0.0 are one value; NaN payloads and masked rows are one missing value; the
// one-column shortcut and the hashed rows agree.
TEST(RowDuplicates, FloatKeysCanonicalOnEveryRoute) {
  const std::vector<double> x = {0.0, -0.0, kNaN, other_nan(), 7.0, 1.0, 1.0 + 0x1p-52};
  const std::vector<bool> valid = {true, true, true, true, false, true, true};
  const Flags first = {0, 1, 0, 1, 1, 0, 0};
  const DataFrame single = frame_of({{"x", masked_f64(x, valid)}});
  const DataFrame hashed = frame_of({{"x", masked_f64(x, valid)}, {"t", texts({"u", "u", "u", "u", "u", "u", "u"})}});
  const DataFrame generic = frame_of({{"x", masked_f64(x, valid)}, {"o", testing::objects(std::vector<Scalar>(7, Scalar::int64(1)))}});
  for (const DataFrame* f : {&single, &hashed, &generic}) {
    EXPECT_EQ(frame_duplicated_flags(*f, std::nullopt, DuplicateKeep::First), first);
    EXPECT_EQ(frame_duplicated_flags(*f, std::nullopt, DuplicateKeep::Neither), (Flags{1, 1, 1, 1, 1, 0, 0}));
  }
}

// Exact comparison: values one ulp apart are different rows, whatever their hashes.
TEST(RowDuplicates, RowsEqualIsExact) {
  const Column f = masked_f64({1.0, 1.0 + 0x1p-52, 0.0, -0.0, kNaN, 3.0}, {true, true, true, true, true, false});
  const Column* cols[] = {&f};
  const RowKeyColumns typed = row_key_columns(cols);
  EXPECT_FALSE(frame_rows_equal(typed, 0, 1));
  EXPECT_TRUE(frame_rows_equal(typed, 2, 3));
  EXPECT_TRUE(frame_rows_equal(typed, 4, 5));
  EXPECT_FALSE(frame_rows_equal(typed, 0, 5));
  EXPECT_EQ(row_hash(typed, 2), row_hash(typed, 3));
  EXPECT_EQ(row_hash(typed, 4), row_hash(typed, 5));
  const Column o = testing::objects({Scalar::float64(1.0), Scalar::float64(1.0 + 0x1p-52), Scalar::null(), Scalar::float64(kNaN)});
  const Column* gcols[] = {&o};
  const RowKeyColumns generic = row_key_columns(gcols);
  EXPECT_FALSE(frame_rows_equal(generic, 0, 1));
  EXPECT_TRUE(frame_rows_equal(generic, 2, 3));
  EXPECT_EQ(row_hash(generic, 2), row_hash(generic, 3));
}

TEST(RowDuplicates, SubsetPositions) {
  DataFrame f = frame_of({{"a", ints({1, 1, 2})}, {"b", ints({3, 4, 3})}, {"a", ints({5, 5, 5})}});
  using P = std::vector<std::uint64_t>;
  using Names = std::vector<std::string>;
  EXPECT_EQ(resolve_subset_positions(f, std::nullopt), (P{0, 1, 2}));
  EXPECT_EQ(resolve_subset_positions(f, Names{"a", "b", "a"}), (P{0, 2, 1}));
  EXPECT_EQ(resolve_subset_positions(f, Names{}), P{});
  EXPECT_EQ(frame_duplicated_flags(f, Names{"a"}, DuplicateKeep::First), (Flags{0, 1, 0}));
  EXPECT_EQ(frame_duplicated_flags(f, Names{}, DuplicateKeep::First), (Flags{0, 1, 1}));
  EXPECT_EQ(frame_duplicated_flags(f, Names{}, DuplicateKeep::Last), (Flags{1, 1, 0}));
  EXPECT_EQ(error_of([&] { frame_duplicated_flags(f, Names{"b", "zz"}, DuplicateKeep::First); }),
            "compatibility gate rejected operation: column 'zz' not found");
}

// Rows built from a small alphabet with NaNs and -0.0, checked against an ordered map of
// canonical tuples, at the serial/parallel hashing edge and past it.
TEST(RowDuplicates, HashedRowsMatchReferenceSerialAndParallel) {
  for (std::uint64_t n : {8191u, 8192u, 20000u}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n);
    std::vector<std::string> t(n);
    std::vector<std::int64_t> k(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t r = (i * 2654435761u) % 977;
      x[i] = r % 13 == 0 ? (r % 2 ? kNaN : other_nan()) : (r % 7 == 0 ? -0.0 : static_cast<double>(r % 11));
      t[i] = std::string(1, static_cast<char>('a' + r % 5));
      k[i] = static_cast<std::int64_t>(r % 3) << 40;
    }
    const DataFrame f = frame_of({{"x", columnar::column_from_f64_vec(x)}, {"t", texts(t)}, {"k", ints(k)}});
    using Key = std::tuple<bool, double, std::string, std::int64_t>;
    auto key = [&](std::uint64_t i) {
      const bool missing = std::isnan(x[i]);
      return Key{missing, missing ? 0.0 : (x[i] == 0.0 ? 0.0 : x[i]), t[i], k[i]};
    };
    std::map<Key, std::uint64_t> count;
    for (std::uint64_t i = 0; i < n; ++i) ++count[key(i)];
    Flags first(n), last(n), none(n);
    std::map<Key, std::uint64_t> seen;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t s = seen[key(i)]++;
      first[i] = s > 0;
      last[i] = s + 1 < count[key(i)];
      none[i] = count[key(i)] > 1;
    }
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::First), first);
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::Last), last);
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::Neither), none);
  }
}

// Dense mixed-radix keys and the hashed fallback (a span above 16 x rows) agree.
TEST(RowDuplicates, DenseKeysAndFallbackAgree) {
  const std::vector<std::int64_t> a = {3, 4, 3, 3, 4, 9};
  const std::vector<std::int64_t> b = {0, 1, 0, 2, 1, 0};
  std::vector<std::int64_t> wide = b;
  for (auto& v : wide) v *= 1000;
  for (const auto& second : {b, wide}) {
    const DataFrame f = frame_of({{"a", ints(a)}, {"b", ints(second)}});
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::First), (Flags{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::Neither), (Flags{1, 1, 1, 0, 1, 0}));
  }
  // Extreme values: the unsigned span arithmetic must not wrap into a small span.
  const DataFrame extreme = frame_of({{"a", ints({INT64_MIN, INT64_MAX, INT64_MIN})}, {"b", ints({0, 0, 0})}});
  EXPECT_EQ(frame_duplicated_flags(extreme, std::nullopt, DuplicateKeep::First), (Flags{0, 0, 1}));
}

TEST(KeyTable, GrowsPastItsSizeAndMarksRepeats) {
  KeyTable table(0);
  for (std::uint64_t k = 0; k < 1000; ++k) EXPECT_TRUE(table.insert(k << 32));
  for (std::uint64_t k = 0; k < 1000; ++k) EXPECT_FALSE(table.insert(k << 32));
  // Any 64-bit value is a key, the table's own free-slot marker included.
  KeyTable small(2);
  for (std::uint64_t k : {0x9e3779b97f4a7c15ULL, 0ULL, ~0ULL}) {
    EXPECT_TRUE(small.insert(k));
    EXPECT_FALSE(small.insert(k));
  }
  const std::vector<std::uint64_t> marker_keys = {0x9e3779b97f4a7c15ULL, 1, 0x9e3779b97f4a7c15ULL};
  EXPECT_EQ(duplicated_flags_from_keys(marker_keys, DuplicateKeep::Neither), (Flags{1, 0, 1}));
  EXPECT_EQ(key_table_slots(6), 8u);
  EXPECT_EQ(key_table_slots(7), 16u);
  EXPECT_EQ(key_table_slots(12), 16u);
  EXPECT_EQ(key_table_slots(13), 32u);
  const std::vector<std::uint64_t> keys = {9, 1, 9, 9};
  EXPECT_EQ(duplicated_flags_from_keys(keys, DuplicateKeep::First), (Flags{0, 0, 1, 1}));
  EXPECT_EQ(duplicated_flags_from_keys(keys, DuplicateKeep::Last), (Flags{1, 0, 1, 0}));
  EXPECT_EQ(duplicated_flags_from_keys(keys, DuplicateKeep::Neither), (Flags{1, 0, 1, 1}));
  EXPECT_EQ(canonical_f64_key(-0.0), canonical_f64_key(0.0));
  EXPECT_EQ(canonical_f64_key(other_nan()), canonical_f64_key(kNaN));
}


// Two equal rows among 10,000 are found whether the rows hash on one thread or on several,
// and the frame-level flags equal the partitioned ones.
TEST(RowDuplicates, PairFoundSerialAndParallel) {
  for (std::uint64_t n : {8191u, 8192u, 10000u}) {
    SCOPED_TRACE(n);
    std::vector<std::int64_t> k(n);
    std::vector<std::string> t(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      k[i] = static_cast<std::int64_t>(i) * 1000003;
      t[i] = "r" + std::to_string(i);
    }
    k[7] = 1, t[7] = "a";
    k[n - 5] = 1, t[n - 5] = "a";
    const DataFrame f = frame_of({{"k", ints(k)}, {"t", texts(t)}});
    const std::vector<std::uint64_t> both = {0, 1};
    for (DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither}) {
      const Flags flags = frame_duplicated(f, both, keep);
      Flags want(n, 0);
      if (keep != DuplicateKeep::Last) want[n - 5] = 1;
      if (keep != DuplicateKeep::First) want[7] = 1;
      EXPECT_EQ(flags, want);
    }
  }
}

// The partition worker: three equal rows give the second and third; rows that share a
// hash without being equal both stay representatives, and later copies of either are found.
TEST(RowDuplicates, PartitionWorker) {
  const Column a = ints({1, 2, 1, 2, 1, 3});
  const Column b = texts({"x", "y", "x", "y", "x", "z"});
  const Column* cols[] = {&a, &b};
  const RowKeyColumns keys = row_key_columns(cols);
  const std::vector<std::uint64_t> all = {0, 1, 2, 3, 4, 5};
  std::vector<std::uint64_t> hashes(6);
  frame_row_hash_chunk(keys, 0, hashes);
  EXPECT_EQ(hashes[0], hashes[2]);
  EXPECT_EQ(frame_dedup_partition(all, hashes, keys), (std::vector<std::uint64_t>{2, 3, 4}));
  const std::vector<std::uint64_t> colliding(6, 42);
  EXPECT_EQ(frame_dedup_partition(all, colliding, keys), (std::vector<std::uint64_t>{2, 3, 4}));
  const std::vector<std::uint64_t> part = {1, 3, 5};
  EXPECT_EQ(frame_dedup_partition(part, colliding, keys), (std::vector<std::uint64_t>{3}));
  std::vector<std::uint64_t> tail(2);
  frame_row_hash_chunk(keys, 4, tail);
  EXPECT_EQ(tail[0], hashes[4]);
  EXPECT_EQ(tail[1], hashes[5]);
}

// Scalar form: a missing value of any kind equals any other; periods need equal
// frequencies; Int64 1 is not Float64 1.5.
TEST(RowDuplicates, GenericRowsMissingAndPeriods) {
  constexpr types::PeriodFreq kMonthly{types::PeriodFreqKind::Monthly, 0};
  constexpr types::PeriodFreq kDaily{types::PeriodFreqKind::Daily, 0};
  const Column o = testing::objects({Scalar::float64(kNaN), Scalar::null(), Scalar::datetime64(types::kNaT),
                                     Scalar::period(3, kMonthly), Scalar::period(3, kDaily), Scalar::period(3, kMonthly),
                                     Scalar::int64(1), Scalar::float64(1.5)});
  const DataFrame f = frame_of({{"o", o}});
  EXPECT_EQ(frame_duplicated_flags(f, std::nullopt, DuplicateKeep::First), (Flags{0, 1, 1, 0, 0, 1, 0, 0}));
  const Column* cols[] = {&o};
  const RowKeyColumns keys = row_key_columns(cols);
  EXPECT_EQ(row_hash(keys, 0), row_hash(keys, 2));
  EXPECT_FALSE(frame_rows_equal(keys, 3, 4));
  EXPECT_TRUE(frame_rows_equal(keys, 3, 5));
  EXPECT_EQ(mix_scalar_into_row_hash(9, Scalar::null()), mix_scalar_into_row_hash(9, Scalar::float64(kNaN)));
  EXPECT_NE(mix_scalar_into_row_hash(9, Scalar::period(3, kMonthly)), mix_scalar_into_row_hash(9, Scalar::period(3, kDaily)));
}

TEST(RowDuplicates, KeyColumnsAtPositions) {
  const DataFrame f = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  const std::vector<std::uint64_t> order = {1, 0};
  const auto cols = key_columns_at_positions(f, order);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0], frame_column_at(f, 1));
  const std::vector<std::uint64_t> past = {2};
  try {
    key_columns_at_positions(f, past);
    ADD_FAILURE() << "no panic";
  } catch (const qv::Panic& p) {
    EXPECT_EQ(p.message(), "selected column must exist");
  }
}

}  // namespace row_duplicates_test_local
}  // namespace
}  // namespace qv::frame
