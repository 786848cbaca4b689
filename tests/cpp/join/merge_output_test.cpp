#include "join/merge_output.h"

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_convert.h"
#include "join_test_support.h"
#include "types/scalar_display.h"

namespace qv::join {
namespace {
namespace merge_output_test_local {

using namespace testing;
using types::DTypeKind;

const OptPosition kNone = std::nullopt;

Column text_buffer(const std::vector<std::string>& v) {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  for (const auto& t : v) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    offsets.push_back(bytes.size());
  }
  return columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets));
}


struct GatherCase {
  const char* what;
  Column column;
  std::vector<OptPosition> positions;
  DTypeKind kind;
  std::string values;
};

TEST(MergeOutputGather, DtypeFollowsAbsentRows) {
  const std::vector<GatherCase> cases = {
      {"int with a gap turns float", ints({10, 20}), {1, kNone, 0}, DTypeKind::Float64, "20 NaN 10"},
      {"int without gaps stays int", ints({10, 20}), {1, 0}, DTypeKind::Int64, "20 10"},
      {"float keeps its NaN and gains a gap", floats({1.5, std::nan("")}), {kNone, 1, 0}, DTypeKind::Float64,
       "NaN NaN 1.5"},
      {"text takes a missing row", texts({"x", "y"}), {kNone, 1}, DTypeKind::Utf8, "NaN y"},
      {"instants keep their dtype", stamps({5, 6}), {1, kNone}, DTypeKind::Datetime64, ""},
      {"zero rows", ints({1}), {}, DTypeKind::Int64, ""},
  };
  for (const auto& c : cases) {
    const Column out = gather_output_column(c.column, c.positions);
    EXPECT_EQ(out.dtype().kind(), c.kind) << c.what;
    EXPECT_EQ(columnar::column_len(out), c.positions.size()) << c.what;
    if (!c.values.empty()) {
      EXPECT_EQ(cells(out), c.values) << c.what;
    }
  }
}

TEST(MergeOutputGather, IntWithMissingKeepsDtype) {
  const Column held = of(DTypeKind::Int64, {Scalar::int64(7), Scalar::null()});
  const Column out = gather_output_column(held, std::vector<OptPosition>{0, kNone, 1});
  EXPECT_EQ(out.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(cells(out), "7 NaN NaN");
}

TEST(MergeOutputGather, CategoriesSurviveAGap) {
  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("p"), Scalar::utf8("q")};
  meta.ordered = true;
  const Column cat = columnar::column_from_codes_and_categories({1, 0}, meta);
  const Column out = gather_output_column(cat, std::vector<OptPosition>{kNone, 0});
  ASSERT_NE(out.categories(), nullptr);
  EXPECT_EQ(out.categories()->categories.size(), 2u);
  EXPECT_TRUE(out.categories()->ordered);
  EXPECT_EQ(cells(out), "NaN q");
}

TEST(MergeOutputGather, StorageCodesFollowTheValues) {
  const Column narrow = frame::column_to_array_kind(ints({1, -2}), 0, 0);  // int8
  ASSERT_TRUE(narrow.narrow_width().has_value());
  // Every row present: the code stays, on both gathering roads.
  EXPECT_TRUE(gather_output_column(narrow, std::vector<OptPosition>{1, 0}).narrow_width().has_value());
  const Column taken = take_rows_by_positions(narrow, std::vector<std::uint64_t>{1, 1, 0});
  EXPECT_TRUE(taken.narrow_width().has_value());
  EXPECT_EQ(cells(taken), "-2 -2 1");
  // A gap turns the column Float64, where an integer code no longer fits.
  const Column gapped = gather_output_column(narrow, std::vector<OptPosition>{kNone, 0});
  EXPECT_EQ(gapped.dtype().kind(), DTypeKind::Float64);
  EXPECT_FALSE(gapped.narrow_width().has_value());
  // A float32 code stays on the float result.
  const Column single = frame::column_to_array_kind(floats({0.5, 2.0}), 7, 0);
  const Column f = gather_output_column(single, std::vector<OptPosition>{1, kNone});
  EXPECT_TRUE(f.narrow_width().has_value());
  EXPECT_EQ(cells(f), "2 NaN");
}

TEST(MergeOutputCoalesce, TextKeyFromThePresentSide) {
  const Column l = text_buffer({"a", "b"}), r = text_buffer({"b", "c"});
  const std::vector<OptPosition> lp{0, 1, kNone}, rp{kNone, 0, 1};
  auto out = coalesce_text_key_column(l, r, lp, rp);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(cells(*out), "a b c");
  // A row with neither side, a missing text or unequal lengths decline.
  EXPECT_FALSE(coalesce_text_key_column(l, r, std::vector<OptPosition>{kNone}, std::vector<OptPosition>{kNone}));
  EXPECT_FALSE(coalesce_text_key_column(l, r, std::vector<OptPosition>{0}, std::vector<OptPosition>{}));
  const Column gappy = of(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null()});
  EXPECT_FALSE(coalesce_text_key_column(gappy, r, lp, rp));
}

TEST(MergeOutputCoalesce, ValueByValueInfersTheDtype) {
  const std::vector<OptPosition> lp{0, kNone}, rp{kNone, 0};
  const Column out = coalesce_key_column(ints({1}), ints({2}), lp, rp);
  EXPECT_EQ(out.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(cells(out), "1 2");
  // A text key with a missing row falls back and still takes each row's present side.
  const Column gappy = of(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null()});
  EXPECT_EQ(cells(coalesce_key_column(gappy, texts({"z"}), std::vector<OptPosition>{1, kNone},
                                      std::vector<OptPosition>{0, 0})),
            "NaN z");
}

TEST(MergeOutputCoalesce, ZonedKeysKeepTheirZone) {
  const types::DType utc = types::DType::datetime64(std::string("UTC"));
  const Column l = columnar::column_new(utc, {Scalar::datetime64(1)});
  const Column r = columnar::column_new(utc, {Scalar::datetime64(2)});
  const std::vector<OptPosition> lp{0, kNone}, rp{kNone, 0};
  const Column key = coalesce_key_column(l, r, lp, rp);
  EXPECT_EQ(key.dtype(), utc);
  EXPECT_EQ(columnar::column_values(key)[1].as_datetime_ns(), 2);
  const Column gathered = gather_output_column(l, std::vector<OptPosition>{kNone, 0});
  EXPECT_EQ(gathered.dtype(), utc);
  EXPECT_TRUE(columnar::column_values(gathered)[0].is_missing());
  // A narrow integer key keeps its code while every value still fits.
  const Column narrow = frame::column_to_array_kind(ints({1}), 0, 0);
  EXPECT_TRUE(coalesce_key_column(narrow, ints({2}), lp, rp).narrow_width().has_value());
  EXPECT_FALSE(coalesce_key_column(narrow, ints({300}), lp, rp).narrow_width().has_value());
}

TEST(MergeOutputCoalesce, NullableAndCategoricalKeysKeepTheirDtype) {
  const std::vector<OptPosition> lp{0, 1, kNone}, rp{kNone, kNone, 0};
  const Column nullable = of(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()});
  for (const Column& other : {of(DTypeKind::Int64Nullable, {Scalar::int64(7)}), ints({7})}) {
    const Column key = coalesce_key_column(nullable, other, lp, rp);
    EXPECT_EQ(key.dtype().kind(), DTypeKind::Int64Nullable);
    EXPECT_EQ(cells(key), "1 NaN 7");
    EXPECT_EQ(coalesce_key_column(other, nullable, rp, lp).dtype().kind(), DTypeKind::Int64Nullable);
  }
  const Column flags = of(DTypeKind::BoolNullable, {Scalar::boolean(true), Scalar::null()});
  EXPECT_EQ(coalesce_key_column(flags, columnar::column_from_bool_vec({0}), lp, rp).dtype().kind(),
            DTypeKind::BoolNullable);
  // Equal categories keep the codes; other categories fall back to the values.
  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("b"), Scalar::utf8("a")};
  const Column l = columnar::column_from_codes_and_categories({1, -1}, meta);
  const Column key = coalesce_key_column(l, columnar::column_from_codes_and_categories({0}, meta), lp, rp);
  EXPECT_EQ(key.dtype().kind(), DTypeKind::Categorical);
  EXPECT_EQ(cells(key), "a NaN b");
  columnar::CategoricalMeta other = meta;
  other.categories = {Scalar::utf8("a"), Scalar::utf8("b")};
  const Column mixed = coalesce_key_column(l, columnar::column_from_codes_and_categories({0}, other), lp, rp);
  EXPECT_EQ(mixed.dtype().kind(), DTypeKind::Utf8);
  EXPECT_EQ(cells(mixed), "a NaN a");
}

TEST(MergeOutputCoalesce, ObjectKeysStayObject) {
  // Object keys whose output rows hold only numbers keep each value as it was.
  const Column l = columnar::column_object_from_scalars({Scalar::int64(1), Scalar::utf8("1")});
  const Column r = columnar::column_object_from_scalars({Scalar::float64(2.5)});
  const Column key = coalesce_key_column(l, r, std::vector<OptPosition>{0, kNone}, std::vector<OptPosition>{kNone, 0});
  EXPECT_EQ(key.dtype().kind(), DTypeKind::Utf8);
  EXPECT_TRUE(columnar::column_values(key)[0].is(types::ScalarTag::Int64));
  EXPECT_EQ(cells(key), "1 2.5");
}

TEST(MergeOutputCoalesce, PeriodKeysOfTwoFrequenciesKeepEach) {
  const types::PeriodFreq daily{types::PeriodFreqKind::Daily, 0};
  const types::PeriodFreq monthly{types::PeriodFreqKind::Monthly, 0};
  const Column l = of(DTypeKind::Period, {Scalar::period(-3, daily)});
  const Column r = of(DTypeKind::Period, {Scalar::period(-3, monthly)});
  const std::vector<OptPosition> lp{kNone, 0}, rp{0, kNone};
  // A copy of the column must still read each row's own frequency.
  const Column key = columnar::column_clone(coalesce_key_column(l, r, lp, rp));
  EXPECT_EQ(cells(key), "1969-10 1969-12-29");
  EXPECT_EQ(coalesce_key_column(l, l, std::vector<OptPosition>{0}, std::vector<OptPosition>{kNone}).dtype().kind(),
            DTypeKind::Period);
}

}  // namespace merge_output_test_local
}  // namespace
}  // namespace qv::join
