#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/index_build.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/indexing_keys.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/index_label.h"

namespace qv::py::test {

namespace {

using types::IndexLabel;
using types::IntervalClosed;
using types::IntervalValue;

std::string type_of(nb::handle o) { return nb::str(nb::handle(Py_TYPE(o.ptr())).attr("__name__")).c_str(); }

index::Index left_closed_unit_intervals() {
  return index::index_new({IndexLabel::interval(IntervalValue{0, 1, IntervalClosed::Left}),
                           IndexLabel::interval(IntervalValue{1, 2, IntervalClosed::Left}),
                           IndexLabel::interval(IntervalValue{0, 1, IntervalClosed::Left})});
}

template <class F>
std::string engine_error_of(F&& f) {
  try {
    f();
  } catch (const qv::Error& e) {
    return frame::frame_error_display(e);
  }
  return "";
}

}  // namespace

TEST(ValuesBackToPython, LabelsComeBackByIndexKind) {
  index::Index range = index::default_range_index(3);
  index::Index ints = index::index_from_int64_vec({5, 6});
  index::Index floats = index::index_new({IndexLabel::float64(0.5)});
  EXPECT_EQ(type_of(index_label_to_py(range, frame::index_label_scalar_at(range, 2))), "int");
  EXPECT_EQ(type_of(index_label_to_py(ints, frame::index_label_scalar_at(ints, 1))), "int64");
  EXPECT_EQ(type_of(index_label_to_py(floats, frame::index_label_scalar_at(floats, 0))), "float64");
  EXPECT_EQ(type_of(index_label_to_py_plain(ints, IndexLabel::int64(5))), "int");
  EXPECT_EQ(repr_of(index_label_to_py(ints, IndexLabel::utf8("a"))), "'a'");
  // A zoned index hands back Timestamps in its zone; NaT stays plain.
  index::Index zoned = index::index_from_datetime_ns({0});
  zoned.set_tz("UTC");
  EXPECT_EQ(type_of(index_label_to_py(zoned, frame::index_label_scalar_at(zoned, 0))), "Timestamp");
  nb::object stamp = index_label_to_py(zoned, frame::index_label_scalar_at(zoned, 0));
  ASSERT_NE(downcast<PyTimestamp>(stamp), nullptr);
  EXPECT_EQ(downcast<PyTimestamp>(stamp)->zone.value_or("naive"), "UTC");
}

TEST(ValuesBackToPython, SeriesValuesByLabelAndPosition) {
  frame::Series s = frame::series_new_named("s", index::index_from_int64_vec({10, 20, 30}),
                                            columnar::column_from_i64_vec({1, 2, 3}));
  EXPECT_EQ(frame::series_value_at_label(s, IndexLabel::int64(20)).as_int64(), 2);
  EXPECT_EQ(frame::series_value_at_position(s, -1).as_int64(), 3);
  EXPECT_EQ(frame::series_value_at_position(s, 0).as_int64(), 1);
  EXPECT_EQ(engine_error_of([&] { frame::series_value_at_label(s, IndexLabel::int64(7)); }),
            "compatibility gate rejected operation: at: label 7 not found in index");
  EXPECT_EQ(engine_error_of([&] { frame::series_value_at_position(s, -4); }),
            "compatibility gate rejected operation: iat: position -4 out of bounds for Series of length 3");
  EXPECT_EQ(engine_error_of([&] { frame::series_value_at_position(s, 3); }),
            "compatibility gate rejected operation: iat: position 3 out of bounds for Series of length 3");
}

TEST(ValuesBackToPython, NumberKeysBecomeTheirIntervals) {
  index::Index ii = left_closed_unit_intervals();
  nb::object one = coerce_series_key(ii, eval("1"), true);
  EXPECT_EQ(type_of(one), "Interval");
  ASSERT_NE(downcast<PyInterval>(one), nullptr);
  EXPECT_EQ(downcast<PyInterval>(one)->left, 1.0);
  EXPECT_EQ(downcast<PyInterval>(one)->closed, "left");
  EXPECT_EQ(error_of([&] { coerce_series_key(ii, eval("2"), true); }), "KeyError: 2");
  nb::object two = eval("2");
  EXPECT_TRUE(coerce_series_key(ii, two, false).is(two));
  nb::object truth = eval("True");
  EXPECT_TRUE(coerce_series_key(ii, truth, true).is(truth));
  // The repeated interval is listed once; an unmatched number of a list with floats is a float.
  nb::object listed = coerce_series_key(ii, eval("[0.5, 3]"), true);
  ASSERT_TRUE(PyList_Check(listed.ptr()));
  ASSERT_EQ(PyList_GET_SIZE(listed.ptr()), 2);
  EXPECT_EQ(type_of(PyList_GET_ITEM(listed.ptr(), 0)), "Interval");
  EXPECT_EQ(repr_of(PyList_GET_ITEM(listed.ptr(), 1)), "3.0");
  nb::object untouched = eval("['a', 9]");
  EXPECT_TRUE(coerce_series_key(ii, untouched, false).is(untouched));
  EXPECT_EQ(type_of(coerce_series_key(ii, eval("np.array([1.5])"), false)), "list");
  nb::object plain = eval("1");
  EXPECT_TRUE(coerce_series_key(index::default_range_index(2), plain, true).is(plain));
}

TEST(ValuesBackToPython, BoolMaskMissingOnlyRefusedForPlainBool) {
  frame::Series plain = frame::series_new_named(
      "m", index::default_range_index(2),
      columnar::column_from_bool_vec_with_validity({1, 0}, columnar::validity_new_all_invalid(2)));
  ASSERT_TRUE(plain.values.dtype().is(types::DTypeKind::Bool));
  EXPECT_EQ(error_of([&] { check_bool_mask_missing(plain); }),
            "ValueError: Cannot mask with non-boolean array containing NA / NaN values");
  frame::Series full = frame::series_new_named("m", index::default_range_index(2),
                                               columnar::column_from_bool_vec({1, 0}));
  EXPECT_EQ(error_of([&] { check_bool_mask_missing(full); }), "");
}

}  // namespace qv::py::test
