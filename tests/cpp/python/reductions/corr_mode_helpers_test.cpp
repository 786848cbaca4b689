// The error conversion of the correlation methods and the dtype restoring of mode
// results, for engine values no method produces from Python.
#include <gtest/gtest.h>

#include <string>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "python/reductions/corr_errors.h"
#include "python/reductions/mode_restore.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

using types::DType;
using types::DTypeKind;
using types::Scalar;

frame::Series series_of(DType dtype, std::vector<Scalar> values) {
  const auto n = static_cast<std::int64_t>(values.size());
  return frame::series_new_named("m", index::default_range_index(n), columnar::column_new(dtype, std::move(values)));
}

}  // namespace

TEST(CorrErrorConversion, FloatConversionTextIsAPlainValueError) {
  struct Case {
    const char* what;
    frame::FrameError error;
    std::string want;
  };
  const Case cases[] = {
      {"text column", frame::FrameError::compatibility_rejected("could not convert string to float: 'x'"),
       "ValueError: could not convert string to float: 'x'"},
      {"empty quote", frame::FrameError::compatibility_rejected("could not convert string to float: ''"),
       "ValueError: could not convert string to float: ''"},
      // Anything else is converted as every engine error is.
      {"other rejection", frame::FrameError::compatibility_rejected("no such thing"),
       "ValueError: compatibility gate rejected operation: no such thing"},
      {"length", frame::FrameError::length_mismatch(2, 3),
       "ValueError: index length (2) does not match column length (3)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { throw groupby_error_to_pyerr(c.error); }), c.want) << c.what;
  }
}

TEST(ModeRestore, NullableDtypeComesBack) {
  const columnar::Column input = columnar::column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1)});
  frame::Series plain = series_of(DType(DTypeKind::Int64), {Scalar::int64(1), Scalar::int64(2)});
  const frame::Series restored = restore_nullable_dtype(input, std::move(plain));
  EXPECT_TRUE(restored.values.dtype().is(DTypeKind::Int64Nullable));
  EXPECT_EQ(restored.name.text, "m");
  EXPECT_EQ(columnar::column_len(restored.values), 2u);

  // A plain input leaves the result as it is.
  const columnar::Column plain_input = columnar::column_new(DType(DTypeKind::Int64), {Scalar::int64(1)});
  frame::Series floats = series_of(DType(DTypeKind::Float64), {Scalar::float64(1.5)});
  EXPECT_TRUE(restore_nullable_dtype(plain_input, std::move(floats)).values.dtype().is(DTypeKind::Float64));
}

TEST(ModeRestore, ZoneIsAppliedOnlyToZonelessDatetimes) {
  const frame::Series naive = series_of(DType::datetime64(), {Scalar::datetime64(5)});
  const frame::Series zoned = series_apply_zone(frame::series_clone(naive), std::string("UTC"));
  EXPECT_EQ(zoned.values.dtype(), DType::datetime64("UTC"));
  EXPECT_EQ(columnar::column_values(zoned.values)[0].as_datetime_ns(), 5);

  EXPECT_EQ(series_apply_zone(frame::series_clone(naive), std::nullopt).values.dtype(), DType::datetime64());
  const frame::Series other_zone = series_of(DType::datetime64("Asia/Tokyo"), {Scalar::datetime64(5)});
  EXPECT_EQ(series_apply_zone(frame::series_clone(other_zone), std::string("UTC")).values.dtype(),
            DType::datetime64("Asia/Tokyo"));
  const frame::Series ints = series_of(DType(DTypeKind::Int64), {Scalar::int64(5)});
  EXPECT_TRUE(series_apply_zone(frame::series_clone(ints), std::string("UTC")).values.dtype().is(DTypeKind::Int64));
}

}  // namespace qv::py::test
