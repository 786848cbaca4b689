#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_convert.h"
#include "frame/reductions/column_bytes.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using testing::ints;

std::vector<std::int64_t> ten() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }

Column texts_with_missing() {
  return columnar::column_new(DType(DTypeKind::Utf8), {Scalar::utf8("ab"), Scalar::utf8("cde"), Scalar::null()});
}

struct BytesCase {
  std::string name;
  Column column;
  bool deep;
  std::uint64_t bytes;
};

TEST(ColumnNbytes, FixedRulePerDtypeWidthAndMask) {
  const std::vector<BytesCase> cases = {
      {"int64", ints(ten()), false, 80},
      {"nullable int64 adds a mask byte", columnar::column_astype(ints(ten()), DType(DTypeKind::Int64Nullable)), false,
       90},
      {"float64 from float32 data", column_to_array_kind(ints(ten()), 7, 0), false, 40},
      {"nullable int8 keeps its mask byte", column_to_array_kind(ints(ten()), 0, 1), false, 20},
      {"text without deep", texts_with_missing(), false, 24},
      {"text with deep counts the text bytes only", texts_with_missing(), true, 5},
      {"deep changes nothing for numbers", ints(ten()), true, 80},
      {"bool", columnar::column_from_bool_vec({1, 0, 1}), false, 3},
      {"interval", columnar::column_from_scalars({Scalar::interval(0.0, 1.0, types::IntervalClosed::Right),
                                                  Scalar::interval(1.0, 2.0, types::IntervalClosed::Right)}),
       false, 48},
      {"empty", ints({}), false, 0},
      {"empty text deep", columnar::column_new(DType(DTypeKind::Utf8), {}), true, 0},
  };
  for (const BytesCase& c : cases) EXPECT_EQ(column_nbytes(c.column, c.deep), c.bytes) << c.name;
}

TEST(ColumnNbytes, DeepTextCountsUtf8BytesNotCharacters) {
  const Column text = columnar::column_new(DType(DTypeKind::Utf8), {Scalar::utf8("é"), Scalar::utf8("日本")});
  EXPECT_EQ(column_nbytes(text, true), 8u);
  EXPECT_EQ(column_nbytes(text, false), 16u);
}

}  // namespace
}  // namespace qv::frame
