#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/series_utils.h"
#include "frame/select/series_duplicates.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace series_duplicates_test_local {

using testing::index_texts;
using testing::ints;
using testing::kNaN;
using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::PeriodFreq;
using types::PeriodFreqKind;
using types::Scalar;
using Flags = std::vector<std::uint8_t>;

constexpr PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};
constexpr PeriodFreq kDaily{PeriodFreqKind::Daily, 0};

Series series_over(Column values) {
  const std::uint64_t n = columnar::column_len(values);
  std::vector<types::IndexLabel> labels;
  for (std::uint64_t i = 0; i < n; ++i) labels.push_back(types::IndexLabel::utf8(std::string(1, static_cast<char>('a' + i))));
  return series_new_named_str("s", index::index_new(std::move(labels)), std::move(values));
}

Flags flags_of(const Series& s) {
  const auto b = columnar::column_bool_slice(s.values);
  EXPECT_TRUE(b.has_value());
  return b ? Flags(b->begin(), b->end()) : Flags{};
}

Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_from_scalars(std::move(s));
}

Column masked_f64(std::vector<double> values, const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(values.size()), 0);
  for (std::uint64_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  const std::uint64_t n = values.size();
  return columnar::column_from_f64_vec_with_validity(std::move(values), columnar::validity_from_words(std::move(words), n));
}

Series categorical_of(std::vector<Scalar> values, bool ordered) {
  Series plain = series_over(columnar::column_from_scalars(values));
  CategoricalMeta meta{{Scalar::int64(3), Scalar::int64(5), Scalar::int64(9)}, ordered};
  return series_apply_categorical_meta(std::move(plain), std::move(meta));
}

// Values 5, 3, 5, 5 on every path: flags per keep rule and the rows drop_duplicates keeps.
TEST(SeriesDuplicates, KeepRulesOnEveryPath) {
  constexpr std::int64_t kWide = std::int64_t{1} << 62;
  const std::vector<std::pair<const char*, std::function<Series()>>> cases = {
      {"dense int64", [] { return series_over(ints({5, 3, 5, 5})); }},
      {"hashed int64", [] { return series_over(ints({kWide, 0, kWide, kWide})); }},
      {"text", [] { return series_over(texts({"5", "3", "5", "5"})); }},
      {"float64", [] { return series_over(columnar::column_from_f64_vec({5, 3, 5, 5})); }},
      {"datetime", [] { return series_over(columnar::column_from_datetime_vec({5, 3, 5, 5})); }},
      {"timedelta",
       [] {
         return series_over(columnar::column_new(DType(DTypeKind::Timedelta64),
                                                 {Scalar::timedelta64(5), Scalar::timedelta64(3),
                                                  Scalar::timedelta64(5), Scalar::timedelta64(5)}));
       }},
      {"general",
       [] {
         return series_over(testing::objects({Scalar::int64(5), Scalar::utf8("3"), Scalar::int64(5), Scalar::int64(5)}));
       }},
      {"categorical",
       [] { return categorical_of({Scalar::int64(5), Scalar::int64(3), Scalar::int64(5), Scalar::int64(5)}, false); }},
  };
  struct Rule {
    DuplicateKeep keep;
    Flags flags;
    std::vector<std::string> kept;
  };
  const Rule rules[] = {
      {DuplicateKeep::First, {0, 0, 1, 1}, {"a", "b"}},
      {DuplicateKeep::Last, {1, 0, 1, 0}, {"b", "d"}},
      {DuplicateKeep::Neither, {1, 0, 1, 1}, {"b"}},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const Series s = make();
    for (const Rule& r : rules) {
      SCOPED_TRACE(static_cast<int>(r.keep));
      const Series dup = series_duplicated(s, r.keep);
      EXPECT_EQ(flags_of(dup), r.flags);
      EXPECT_EQ(index_texts(dup.index), (std::vector<std::string>{"a", "b", "c", "d"}));
      EXPECT_EQ(dup.name.text, "s");
      const Series kept = series_drop_duplicates(s, r.keep);
      EXPECT_EQ(index_texts(kept.index), r.kept);
      EXPECT_EQ(kept.name.text, "s");
      EXPECT_EQ(series_dtype(kept), series_dtype(s));
    }
  }
}

// 0 and 2^62 span more than the direct table allows: the hashed variant answers alike.
TEST(SeriesDuplicates, WideSpansTakeTheHashedVariant) {
  constexpr std::int64_t kWide = std::int64_t{1} << 62;
  const std::vector<std::vector<std::int64_t>> cases = {
      {0, kWide},
      {kWide, 0, kWide, 0, 0},
      {INT64_MIN, INT64_MAX, INT64_MIN},
      {-1, 0, 16 * 3, -1},  // span 50 over 4 rows exceeds 16 x rows
      {7, 7, 7},
  };
  for (const auto& v : cases) {
    for (DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither}) {
      const Flags hashed = hashed_int64_duplicate_flags(v, keep);
      EXPECT_EQ(int64_duplicate_flags(v, keep), hashed);
      // The reference: count equal values before, after and in all.
      for (std::uint64_t i = 0; i < v.size(); ++i) {
        std::uint64_t before = 0, after = 0;
        for (std::uint64_t j = 0; j < v.size(); ++j) {
          if (v[j] != v[i]) continue;
          before += j < i;
          after += j > i;
        }
        const bool want = keep == DuplicateKeep::First ? before > 0 : keep == DuplicateKeep::Last ? after > 0 : before + after > 0;
        EXPECT_EQ(hashed[i] != 0, want) << "row " << i;
      }
    }
  }
  EXPECT_EQ(flags_of(series_duplicated(series_over(ints({0, kWide})), DuplicateKeep::Neither)), (Flags{0, 0}));
  EXPECT_TRUE(int64_duplicate_flags({}, DuplicateKeep::First).empty());
}

TEST(SeriesDuplicates, MissingValues) {
  // Typed floats: NaN payloads and masked rows are one value, -0.0 is 0.0.
  const double other_nan = std::bit_cast<double>(0x7ff800000000beefULL);
  const Series floats = series_over(masked_f64({kNaN, other_nan, 1.0, -0.0, 0.0}, {true, true, false, true, true}));
  EXPECT_EQ(flags_of(series_duplicated(floats, DuplicateKeep::First)), (Flags{0, 1, 1, 0, 1}));
  // General path: the plain missing value, NaN and NaT are three values; same kinds repeat.
  const Series general = series_over(testing::objects({Scalar::null(), Scalar::float64(kNaN), Scalar::datetime64(types::kNaT),
                                                       Scalar::null(NullKind::NaN), Scalar::timedelta64(types::kNaT),
                                                       Scalar::null()}));
  EXPECT_EQ(flags_of(series_duplicated(general, DuplicateKeep::First)), (Flags{0, 0, 0, 1, 1, 1}));
  // A datetime column holding NaT keeps one NaT under First.
  const Series dt = series_over(columnar::column_from_scalars(
      {Scalar::datetime64(1), Scalar::datetime64(types::kNaT), Scalar::datetime64(1), Scalar::datetime64(types::kNaT)}));
  const Series kept = series_drop_duplicates(dt, DuplicateKeep::First);
  EXPECT_EQ(index_texts(kept.index), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(series_dtype(kept), series_dtype(dt));
}

// Periods are equal only with equal ordinals and frequencies: a monthly and a daily
// period of one ordinal are both kept.
TEST(SeriesDuplicates, PeriodsKeepTheirFrequency) {
  const Series s = series_over(testing::objects({Scalar::period(3, kMonthly), Scalar::period(3, kDaily),
                                                 Scalar::period(3, kMonthly), Scalar::period(types::kNaT, kDaily),
                                                 Scalar::period(types::kNaT, kMonthly)}));
  EXPECT_EQ(flags_of(series_duplicated(s, DuplicateKeep::First)), (Flags{0, 0, 1, 0, 1}));
  const Series kept = series_drop_duplicates(s, DuplicateKeep::First);
  EXPECT_EQ(index_texts(kept.index), (std::vector<std::string>{"a", "b", "d"}));
  const auto values = columnar::column_values(kept.values);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_TRUE(values[1].as_period().freq == kDaily);
}

TEST(SeriesDuplicates, DropKeepsCategoriesZoneAndEmptiness) {
  const Series cat = categorical_of({Scalar::int64(9), Scalar::int64(3), Scalar::int64(9), Scalar::null()}, true);
  const Series kept = series_drop_duplicates(cat, DuplicateKeep::Last);
  ASSERT_TRUE(kept.categorical.has_value());
  EXPECT_TRUE(kept.categorical->ordered);
  EXPECT_EQ(kept.categorical->categories.size(), 3u);
  EXPECT_EQ(index_texts(kept.index), (std::vector<std::string>{"b", "c", "d"}));

  const Column utc = columnar::column_with_dtype(columnar::column_from_datetime_vec({4, 4, 8}), DType::datetime64("UTC"));
  const Series zoned = series_drop_duplicates(series_over(utc), DuplicateKeep::First);
  EXPECT_EQ(series_dtype(zoned), DType::datetime64("UTC"));
  EXPECT_EQ(index_texts(zoned.index), (std::vector<std::string>{"a", "c"}));

  const Series empty = series_over(ints({}));
  EXPECT_EQ(columnar::column_len(series_duplicated(empty, DuplicateKeep::First).values), 0u);
  EXPECT_EQ(series_duplicated(empty, DuplicateKeep::First).values.dtype().kind(), DTypeKind::Bool);
  EXPECT_EQ(columnar::column_len(series_drop_duplicates(empty, DuplicateKeep::Neither).values), 0u);
}

TEST(SeriesDuplicates, Steps) {
  const std::string a = "x", b = "y";
  TextSeenSet seen;
  EXPECT_FALSE(text_seen_flag(seen, a));
  EXPECT_FALSE(text_seen_flag(seen, b));
  EXPECT_TRUE(text_seen_flag(seen, "x"));
  TextCounts counts{{"x", 2}, {"y", 1}};
  EXPECT_TRUE(text_count_flag(counts, "x"));
  EXPECT_FALSE(text_count_flag(counts, "y"));
  EXPECT_FALSE(text_count_flag(counts, "z"));
  EXPECT_EQ(unflagged_positions(Flags{1, 0, 0, 1, 0}), (std::vector<std::uint64_t>{1, 2, 4}));
  const Series s = series_over(ints({10, 20, 30}));
  const std::vector<std::uint64_t> at = {2, 0};
  const auto labels = gather_labels_at(s.index, at);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(types::label_to_string(labels[0]), "c");
  const Column taken = gather_values_at(s.values, at);
  const auto got = columnar::column_i64_slice(taken);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::vector<std::int64_t>(got->begin(), got->end()), (std::vector<std::int64_t>{30, 10}));
  const std::vector<std::uint64_t> past = {3};
  EXPECT_THROW(gather_labels_at(s.index, past), qv::Panic);
  EXPECT_THROW(gather_values_at(s.values, past), qv::Panic);
}

}  // namespace series_duplicates_test_local
}  // namespace
}  // namespace qv::frame
