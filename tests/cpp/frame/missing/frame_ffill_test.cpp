#include <gtest/gtest.h>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/missing/frame_ffill.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace frame_ffill_test_local {

using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::DTypeKind;
using types::Scalar;

std::string cells_at(const DataFrame& f, std::uint64_t j) {
  std::string out;
  for (const auto& v : columnar::column_values(*frame_column_at(f, j)))
    out += (out.empty() ? "" : " ") + testing::cell_text(v);
  return out;
}

TEST(FrameFfill, FillsDownEachColumnKeepingLeadingGaps) {
  const DataFrame f = frame_of(
      {{"f", columnar::column_from_f64_vec({kNaN, 1.5, kNaN, kNaN, 2.5, kNaN})},
       {"s", columnar::column_new(types::DType(DTypeKind::Utf8),
                                  {Scalar::null(), Scalar::utf8("a"), Scalar::null(), Scalar::null(), Scalar::null(),
                                   Scalar::utf8("b")})},
       {"i", ints({1, 2, 3, 4, 5, 6})}});
  const DataFrame all = frame_ffill(f, std::nullopt);
  const DataFrame one = frame_ffill(f, 1);
  EXPECT_EQ(testing::joined({cells_at(all, 0), cells_at(all, 1), cells_at(all, 2)}),
            testing::joined({"NaN 1.5 1.5 1.5 2.5 2.5", "NaN a a a a b", "1 2 3 4 5 6"}));
  EXPECT_EQ(testing::kind_at(all, 0), DTypeKind::Float64);
  EXPECT_EQ(testing::kind_at(all, 1), DTypeKind::Utf8);
  EXPECT_EQ(cells_at(one, 0), "NaN 1.5 1.5 NaN 2.5 2.5");
  EXPECT_EQ(cells_at(one, 1), "NaN a a NaN NaN b");
  EXPECT_EQ(cells_at(f, 0), "NaN 1.5 NaN NaN 2.5 NaN");  // input untouched
}

Column nullable_f64(std::vector<double> v, std::vector<bool> valid) {
  columnar::ValidityMask m = columnar::validity_new_all_valid(v.size());
  for (std::size_t i = 0; i < valid.size(); ++i) columnar::validity_set(m, i, valid[i]);
  return columnar::column_from_f64_vec_with_validity(std::move(v), std::move(m));
}

Column coded(Column c, columnar::NarrowWidth w) {
  columnar::ColumnParts parts = std::move(c).into_parts();
  parts.narrow_width = w;
  return Column(std::move(parts));
}

// Each column kind over the limits; a gap before the first value always stays.
TEST(FrameFfill, TypedColumnsOverLimits) {
  const std::int64_t nat = types::kNaT;
  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("x"), Scalar::utf8("y")};
  std::vector<std::int64_t> ns{nat, 5, nat, nat, 9};
  columnar::ValidityMask nat_mask = columnar::validity_new_all_valid(5);
  for (std::uint64_t r : {0, 2, 3}) columnar::validity_set(nat_mask, r, false);
  const DataFrame f = frame_of({
      // NaN and a Null row of one float column are both gaps.
      {"f", nullable_f64({kNaN, 1.5, kNaN, 0.0, 2.5}, {true, true, true, false, true})},
      {"d", columnar::column_from_datetime_vec(ns)},
      {"t", columnar::column_from_timedelta_vec_with_validity(ns, nat_mask)},
      {"c", columnar::column_from_codes_and_categories({-1, 1, -1, -1, 0}, meta)},
      {"s", testing::objects({Scalar::null(), Scalar::utf8("a"), Scalar::null(), Scalar::null(), Scalar::utf8("b")})},
      {"n", columnar::column_new(types::DType(DTypeKind::Int64Nullable),
                                 {Scalar::null(), Scalar::int64(3), Scalar::null(), Scalar::null(), Scalar::int64(4)})},
      {"b", columnar::column_new(types::DType(DTypeKind::BoolNullable), {Scalar::null(), Scalar::boolean(true),
                                                                          Scalar::null(), Scalar::null(),
                                                                          Scalar::boolean(false)})},
      {"w", coded(columnar::column_from_f64_vec({kNaN, 0.5, kNaN, kNaN, 1.0}), columnar::NarrowWidth::Float32)},
      // Text in one buffer and integers beside a validity bitmap.
      {"u", columnar::column_from_utf8_parts_with_validity({'a', 'b'}, {0, 0, 1, 1, 1, 2}, nat_mask,
                                                           types::NullKind::Null)},
      {"i", columnar::column_from_i64_vec_with_validity({0, 7, 0, 0, 8}, nat_mask)},
  });
  struct Case {
    std::optional<std::uint64_t> limit;
    const char* f;
    const char* c;
    const char* s;
  };
  for (const Case& k : {Case{0, "NaN 1.5 NaN NaN 2.5", "NaN y NaN NaN x", "NaN a NaN NaN b"},
                        Case{1, "NaN 1.5 1.5 NaN 2.5", "NaN y y NaN x", "NaN a a NaN b"},
                        Case{1000, "NaN 1.5 1.5 1.5 2.5", "NaN y y y x", "NaN a a a b"},
                        Case{std::nullopt, "NaN 1.5 1.5 1.5 2.5", "NaN y y y x", "NaN a a a b"}}) {
    const DataFrame out = frame_ffill(f, k.limit);
    const std::string at = "limit " + (k.limit ? std::to_string(*k.limit) : std::string("none"));
    EXPECT_EQ(cells_at(out, 0), k.f) << at;
    EXPECT_EQ(cells_at(out, 3), k.c) << at;
    EXPECT_EQ(cells_at(out, 4), k.s) << at;
    for (std::uint64_t j = 0; j < 10; ++j) {
      EXPECT_TRUE(frame_column_at(out, j)->dtype() == frame_column_at(f, j)->dtype()) << at << " column " << j;
      EXPECT_EQ(frame_column_at(out, j)->narrow_width(), frame_column_at(f, j)->narrow_width()) << at << " " << j;
    }
    if (k.limit == 0) continue;
    EXPECT_EQ(cells_at(out, 8), k.limit == 1 ? "NaN a a NaN b" : "NaN a a a b") << at;
    EXPECT_EQ(cells_at(out, 9), k.limit == 1 ? "NaN 7 7 NaN 8" : "NaN 7 7 7 8") << at;
    EXPECT_EQ(cells_at(out, 5), k.limit == 1 ? "NaN 3 3 NaN 4" : "NaN 3 3 3 4") << at;
    EXPECT_EQ(cells_at(out, 6), k.limit == 1 ? "NaN True True NaN False" : "NaN True True True False") << at;
    EXPECT_EQ(cells_at(out, 7), k.limit == 1 ? "NaN 0.5 0.5 NaN 1" : "NaN 0.5 0.5 0.5 1") << at;
    EXPECT_EQ(columnar::column_values(*frame_column_at(out, 1))[2].as_datetime_ns(), 5) << at;
    EXPECT_TRUE(columnar::column_values(*frame_column_at(out, 2))[0].is_missing()) << at;
    EXPECT_EQ(columnar::column_values(*frame_column_at(out, 2))[2].as_timedelta_ns(), 5) << at;
    EXPECT_EQ(columnar::column_values(*frame_column_at(out, 2))[3].is_missing(), k.limit == 1) << at;
  }
  // A text column in one buffer keeps its text flag through the fill.
  const DataFrame flagged = frame_of({{"s", columnar::column_with_utf8_flag(testing::text_buffer({"p", "q"}))},
                                      {"f", columnar::column_from_f64_vec({1.0, kNaN})}});
  const DataFrame out = frame_ffill(flagged, std::nullopt);
  EXPECT_TRUE(frame_column_at(out, 0)->utf8_flag());
  EXPECT_EQ(cells_at(out, 1), "1 1");
}

}  // namespace frame_ffill_test_local
}  // namespace
}  // namespace qv::frame
