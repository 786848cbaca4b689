#include "join/join_keys.h"

#include "columnar/storage/column_build.h"
#include "join_test_support.h"

namespace qv::join {
namespace {

using namespace testing;
using types::DTypeKind;
using types::ObjectValue;

const char* const kObjectRefusal = "list and host object join keys are unsupported; bytes keys are supported";

Scalar list_value() { return Scalar::object(ObjectValue::list({Scalar::int64(1)})); }
Scalar bytes_value(std::string b) { return Scalar::object(ObjectValue::bytes(std::move(b))); }

TEST(MergeKeyCheck, RefusesListsButKeepsBytesTextsAndNumbers) {
  const Column mixed = columnar::column_object_from_scalars({Scalar::utf8("a"), bytes_value("b"), Scalar::int64(3)});
  EXPECT_EQ(rejection_of([&] { check_key_column_kind(mixed); }), "no error");
  // Object-dtype columns are scanned too: their values may be host objects.
  const Column with_list = columnar::column_object_from_scalars({Scalar::utf8("a"), list_value()});
  EXPECT_EQ(rejection_of([&] { check_key_column_kind(with_list); }), kObjectRefusal);
  // A text column may hold other values; only lists and host objects are refused.
  const Column text_mixed = of(DTypeKind::Utf8, {Scalar::utf8("a"), bytes_value("b"), Scalar::int64(3)});
  EXPECT_EQ(rejection_of([&] { check_key_column_kind(text_mixed); }), "no error");
  const Column text_list = of(DTypeKind::Utf8, {Scalar::utf8("a"), list_value()});
  EXPECT_EQ(rejection_of([&] { check_key_column_kind(text_list); }), kObjectRefusal);
  for (const Column& c : {ints({1, 2}), floats({1.5, 2.0}), texts({"a", "b"})}) {
    EXPECT_EQ(rejection_of([&] { check_key_column_kind(c); }), "no error");
  }
}

TEST(MergeKeyBuilders, SortedUniqueMatchVectors) {
  const Column l = ints({1, 2, 3});
  const Column r = ints({2, 3, 4});
  EXPECT_EQ(matches_text(*sorted_unique_i64_right_matches(l, r)), "- 0 1");
  EXPECT_EQ(matches_text(*sorted_unique_i64_left_matches(l, r)), "1 2 -");
  // Repeated or unsorted keys decline.
  EXPECT_FALSE(sorted_unique_i64_right_matches(ints({3, 1, 3}), ints({3, 3, 5})));
  EXPECT_FALSE(sorted_unique_i64_left_matches(ints({1, 2}), ints({2, 2})));
  EXPECT_FALSE(sorted_unique_i64_right_matches(floats({1, 2}), ints({1, 2})));
  // Materialised Int64 values without typed storage still qualify.
  const Column loose = of(DTypeKind::Int64, {Scalar::int64(2), Scalar::int64(4)});
  EXPECT_EQ(matches_text(*sorted_unique_i64_right_matches(loose, r)), "0 2");
}

TEST(MergeKeyBuilders, HashedLeftPairsKeepLeftOrderAndRightRowOrder) {
  EXPECT_EQ(pairs_text(*hashed_i64_left_join_pairs(ints({3, 1, 3}), ints({3, 3, 5}))),
            "(0,0) (0,1) (1,-) (2,0) (2,1)");
  EXPECT_EQ(pairs_text(*hashed_i64_left_join_pairs(ints({4, 5}), ints({}))), "(0,-) (1,-)");
  EXPECT_EQ(pairs_text(*hashed_text_left_join_pairs(texts({"b", "a", "b"}), texts({"b", "c", "b"}))),
            "(0,0) (0,2) (1,-) (2,0) (2,2)");
  // A contiguous text buffer gives the same pairs as materialised texts.
  std::vector<char> bytes{'b', 'a', 'b'};
  const Column buffer = columnar::column_from_utf8_buffer(bytes, {0, 1, 2, 3});
  EXPECT_EQ(pairs_text(*hashed_text_left_join_pairs(buffer, texts({"b", "c", "b"}))),
            "(0,0) (0,2) (1,-) (2,0) (2,2)");
  EXPECT_EQ(pairs_text(*sorted_text_outer_pairs(buffer, texts({"c", "b"}))), "(1,-) (0,1) (2,1) (-,0)");
  // A missing text row declines.
  const Column gap = of(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null()});
  EXPECT_FALSE(hashed_text_left_join_pairs(gap, texts({"a"})));
  EXPECT_FALSE(hashed_text_left_join_pairs(texts({"a"}), gap));
  EXPECT_FALSE(sorted_text_outer_pairs(gap, texts({"a"})));
}

TEST(MergeKeyBuilders, OuterPairsComeInKeyOrder) {
  EXPECT_EQ(pairs_text(*sorted_unique_i64_outer_pairs(ints({1, 3}), ints({2, 3, 4}))), "(0,-) (-,0) (1,1) (-,2)");
  EXPECT_FALSE(sorted_unique_i64_outer_pairs(ints({3, 1}), ints({2})));
  EXPECT_EQ(pairs_text(*sorted_text_outer_pairs(texts({"b", "a", "b"}), texts({"c", "b"}))),
            "(1,-) (0,1) (2,1) (-,0)");
  // Bytes order: a prefix first, high bytes after ASCII.
  EXPECT_EQ(pairs_text(*sorted_text_outer_pairs(texts({"\xC3\xA9", "ab"}), texts({"a"}))), "(-,0) (1,-) (0,-)");
}

TEST(MergeKeyBuilders, StampBuildersNeedOneKindOneZoneAndNoNaT) {
  const Column a = stamps({10, 20, 30});
  const Column b = stamps({20, 30, 40});
  EXPECT_EQ(matches_text(*sorted_unique_stamp_left_matches(a, b)), "1 2 -");
  EXPECT_EQ(pairs_text(*stamp_left_join_pairs(a, b)), "(0,-) (1,0) (2,1)");
  EXPECT_EQ(pairs_text(*sorted_unique_stamp_outer_pairs(a, b)), "(0,-) (1,0) (2,1) (-,2)");
  EXPECT_EQ(pairs_text(*stamp_left_join_pairs(stamps({20, 10}), stamps({20, 20}))), "(0,0) (0,1) (1,-)");
  EXPECT_EQ(pairs_text(*stamp_left_join_pairs(stamps({20, 10}), stamps({}))), "(0,-) (1,-)");
  EXPECT_EQ(pairs_text(*sorted_unique_stamp_outer_pairs(durations({1, 5}), durations({5}))), "(0,-) (1,0)");

  const Column utc = columnar::column_new(types::DType::datetime64("UTC"), {Scalar::datetime64(20)});
  EXPECT_FALSE(sorted_unique_stamp_left_matches(a, utc));
  EXPECT_FALSE(stamp_left_join_pairs(a, utc));
  EXPECT_FALSE(sorted_unique_stamp_outer_pairs(utc, a));
  EXPECT_FALSE(stamp_left_join_pairs(a, durations({20})));

  const Column with_nat = stamps({10, 20, types::kNaT});
  EXPECT_FALSE(sorted_unique_stamp_left_matches(with_nat, b));
  EXPECT_FALSE(stamp_left_join_pairs(b, with_nat));
  EXPECT_FALSE(sorted_unique_stamp_outer_pairs(a, with_nat));
  EXPECT_FALSE(sorted_unique_stamp_outer_pairs(with_nat, a));
}

}  // namespace
}  // namespace qv::join
