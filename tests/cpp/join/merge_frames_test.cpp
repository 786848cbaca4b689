#include "join/merge_frames.h"

#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "join_test_support.h"

namespace qv::join {
namespace {
namespace merge_frames_test_local {

using namespace testing;
using columnar::NarrowWidth;
using frame::DataFrame;
using types::DTypeKind;
using Names = std::vector<std::string>;
using K = NumericForm::Kind;

Column coded(Column c, std::optional<NarrowWidth> code) {
  columnar::ColumnParts parts = std::move(c).into_parts();
  parts.narrow_width = code;
  return Column(std::move(parts));
}

Names names_of(const DataFrame& f) { return frame::frame_column_names_owned(f); }
std::optional<NarrowWidth> code_at(const DataFrame& f, std::uint64_t j) {
  return frame::frame_column_at(f, j)->narrow_width();
}

MergeRequest request_of(MergeHow how, Names lo, Names ro) {
  MergeRequest s;
  s.how = how;
  s.left_on = std::move(lo);
  s.right_on = std::move(ro);
  return s;
}

TEST(MergeFrames, PromotionAndStorageCodes) {
  struct Case {
    NumericForm a, b, promoted;
    std::optional<NarrowWidth> code;
  };
  const std::vector<Case> cases = {
      {{K::Signed, 32}, {K::Unsigned, 32}, {K::Signed, 64}, std::nullopt},
      {{K::Unsigned, 64}, {K::Signed, 64}, {K::Float, 64}, std::nullopt},
      {{K::Float, 32}, {K::Signed, 16}, {K::Float, 32}, NarrowWidth::Float32},
      {{K::Signed, 32}, {K::Float, 32}, {K::Float, 64}, std::nullopt},
      {{K::Unsigned, 8}, {K::Unsigned, 16}, {K::Unsigned, 16}, NarrowWidth::UInt16},
      {{K::Signed, 8}, {K::Unsigned, 8}, {K::Signed, 16}, NarrowWidth::Int16},
      {{K::Signed, 16}, {K::Unsigned, 8}, {K::Signed, 16}, NarrowWidth::Int16},
      {{K::Boolean, 0}, {K::Unsigned, 32}, {K::Unsigned, 32}, NarrowWidth::UInt32},
      {{K::Signed, 8}, {K::Boolean, 0}, {K::Signed, 8}, NarrowWidth::Int8},
  };
  for (const auto& c : cases) {
    const NumericForm p = promote_numeric_forms(c.a, c.b);
    EXPECT_TRUE(p == c.promoted) << int(c.a.kind) << int(c.a.width) << " " << int(c.b.kind) << int(c.b.width);
    EXPECT_EQ(storage_code_for(p), c.code);
  }
  EXPECT_FALSE(numeric_form_of(texts({"a"})));
  EXPECT_FALSE(numeric_form_of(coded(floats({1.0}), NarrowWidth::Int8)));
  EXPECT_TRUE(*numeric_form_of(coded(ints({1}), NarrowWidth::UInt64)) == (NumericForm{K::Unsigned, 64}));
}

TEST(MergeFrames, RepeatedLabelsRestored) {
  const DataFrame l = frame_of({{"k", ints({1, 2})}, {"v", ints({1, 2})}, {"v", ints({3, 4})}});
  const DataFrame r = frame_of({{"k", ints({2, 1})}, {"v", ints({5, 6})}});
  const DataFrame w = frame_of({{"k", ints({2, 1})}, {"w", ints({5, 6})}});
  const auto request = request_of(MergeHow::Inner, {"k"}, {"k"});
  EXPECT_EQ(names_of(merge_frames(l, r, request)), (Names{"k", "v_x", "v_x", "v_y"}));
  EXPECT_EQ(names_of(merge_frames(l, w, request)), (Names{"k", "v", "v", "w"}));
  EXPECT_EQ(names_of(merge_frames(r, l, request)), (Names{"k", "v_x", "v_y", "v_y"}));
  // The inputs keep their labels.
  EXPECT_EQ(names_of(l), (Names{"k", "v", "v"}));
}

TEST(MergeFrames, RefusalsComeFromTheDriver) {
  const DataFrame l = frame_of({{"k", ints({1})}});
  MergeRequest s = request_of(MergeHow::Inner, {"k"}, {"k"});
  s.indicator = " ";
  EXPECT_EQ(rejection_of([&] { merge_frames(l, l, s); }), "merge indicator column name must be non-empty");
  EXPECT_EQ(rejection_of([&] { merge_frames(l, l, request_of(MergeHow::Inner, {"k"}, {"x"})); }),
            "right DataFrame missing key column 'x'");
}

// Shared key of storage int8 on the left and int16 on the right.
TEST(MergeFrames, SharedKeyStorageByJoinKind) {
  struct Case {
    MergeHow how;
    std::vector<std::int64_t> left, right;
    std::optional<NarrowWidth> code;
  };
  const std::vector<Case> cases = {
      {MergeHow::Inner, {1, 2}, {2, 3}, NarrowWidth::Int8},
      {MergeHow::Left, {1, 2}, {2, 3}, NarrowWidth::Int8},
      {MergeHow::Outer, {1, 2}, {2, 3}, NarrowWidth::Int16},
      {MergeHow::Outer, {1, 2}, {2, 1}, NarrowWidth::Int8},
      {MergeHow::Right, {1, 2}, {5, 6}, NarrowWidth::Int16},
  };
  for (const auto& c : cases) {
    const DataFrame l = frame_of({{"k", coded(ints(c.left), NarrowWidth::Int8)}});
    const DataFrame r = frame_of({{"k", coded(ints(c.right), NarrowWidth::Int16)}});
    for (bool marked : {false, true}) {
      MergeRequest s = request_of(c.how, {"k"}, {"k"});
      if (marked) s.indicator = "_m";
      EXPECT_EQ(code_at(merge_frames(l, r, s), 0), c.code) << int(c.how) << " indicator " << marked;
    }
  }
  // int32 against uint32 promotes to signed 64: no code on an outer merge with both kinds of keys.
  const DataFrame l = frame_of({{"k", coded(ints({1, 2}), NarrowWidth::Int32)}});
  const DataFrame r = frame_of({{"k", coded(ints({2, 3}), NarrowWidth::UInt32)}});
  EXPECT_EQ(code_at(merge_frames(l, r, request_of(MergeHow::Outer, {"k"}, {"k"})), 0), std::nullopt);
}

TEST(MergeFrames, NonKeyColumnsKeepTheirStorage) {
  const DataFrame l = frame_of({{"k", ints({1, 2})}, {"f", coded(floats({1.5, 2.5}), NarrowWidth::Float32)}});
  const DataFrame r = frame_of({{"k", ints({2, 1})},
                                {"u", coded(ints({7, 8}), NarrowWidth::UInt8)},
                                {"n", coded(of(DTypeKind::Int64Nullable, {Scalar::int64(7), Scalar::int64(8)}),
                                            NarrowWidth::UInt8)}});
  const DataFrame all = merge_frames(l, r, request_of(MergeHow::Left, {"k"}, {"k"}));
  EXPECT_EQ(code_at(all, 1), NarrowWidth::Float32);
  EXPECT_EQ(code_at(all, 2), NarrowWidth::UInt8);
  EXPECT_EQ(code_at(all, 3), NarrowWidth::UInt8);

  const DataFrame r2 = frame_of({{"k", ints({2, 9})},
                                 {"u", coded(ints({7, 8}), NarrowWidth::UInt8)},
                                 {"n", coded(of(DTypeKind::Int64Nullable, {Scalar::int64(7), Scalar::int64(8)}),
                                             NarrowWidth::UInt8)}});
  const DataFrame gaps = merge_frames(l, r2, request_of(MergeHow::Left, {"k"}, {"k"}));
  EXPECT_EQ(frame::frame_column_at(gaps, 2)->dtype().kind(), DTypeKind::Float64);
  EXPECT_EQ(code_at(gaps, 2), std::nullopt);
  EXPECT_EQ(frame::frame_column_at(gaps, 3)->dtype().kind(), DTypeKind::Int64Nullable);
  EXPECT_EQ(code_at(gaps, 3), NarrowWidth::UInt8);
  EXPECT_EQ(code_at(gaps, 1), NarrowWidth::Float32);
}

TEST(MergeFrames, CrossMergeHasNoKeyPairing) {
  const DataFrame l = frame_of({{"a", coded(ints({1, 2}), NarrowWidth::Int8)}});
  const DataFrame r = frame_of({{"a", ints({3})}});
  const DataFrame out = merge_frames(l, r, request_of(MergeHow::Cross, {}, {}));
  EXPECT_EQ(names_of(out), (Names{"a_x", "a_y"}));
  EXPECT_EQ(code_at(out, 0), NarrowWidth::Int8);
  EXPECT_EQ(code_at(out, 1), std::nullopt);
}

}  // namespace merge_frames_test_local
}  // namespace
}  // namespace qv::join
