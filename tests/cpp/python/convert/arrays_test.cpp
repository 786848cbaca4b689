#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/cast/narrow_cast.h"
#include "index/index_build.h"
#include "python/convert/array_objects.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;

std::string class_name_of(nb::handle o) { return nb::str(nb::handle(Py_TYPE(o.ptr())).attr("__name__")).c_str(); }

index::Index labels_index(std::int64_t n) { return index::default_range_index(n); }

}  // namespace

TEST(IndexClassTests, IndexAndTypedIndexObjects) {
  struct Case {
    nb::object obj;
    bool index, typed;
  };
  const Case cases[] = {
      {new_object(PyIndex{{}, labels_index(2)}), true, false},
      {new_object(PyRangeIndex{PyIndex{{}, labels_index(2)}}), true, false},
      {new_object(PyIntervalIndex{PyIndex{{}, labels_index(0)}, "right"}), true, false},
      {new_object(PyDatetimeIndex{PyIndex{{}, labels_index(0)}, labels_index(0)}), true, true},
      {new_object(PyTimedeltaIndex{PyIndex{{}, labels_index(0)}, labels_index(0)}), true, true},
      {new_object(PyCategoricalIndex{PyIndex{{}, labels_index(0)}, {}, false}), true, true},
      {eval("[1, 2]"), false, false},
      {eval("None"), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_index_object(c.obj), c.index) << class_name_of(c.obj);
    EXPECT_EQ(is_typed_index(c.obj), c.typed) << class_name_of(c.obj);
  }
}

TEST(ExtensionArrays, ClassFollowsTheColumnDtype) {
  const Column ints = columnar::column_from_i64_vec({1, 2, 3});
  const Column words = columnar::column_object_from_scalars({Scalar::utf8("a")});
  struct Case {
    Column column;
    std::string cls;
  };
  const Case cases[] = {
      {ints, "NumpyExtensionArray"},
      {columnar::column_from_f64_vec({1.0}), "NumpyExtensionArray"},
      {words, "NumpyExtensionArray"},
      {columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()}), "IntegerArray"},
      {columnar::column_new(DTypeKind::Float64Nullable, {Scalar::float64(1)}), "FloatingArray"},
      {columnar::column_new(DTypeKind::BoolNullable, {Scalar::boolean(true)}), "BooleanArray"},
      {columnar::column_with_utf8_flag(words), "StringArray"},
      {columnar::column_from_datetime_vec({0}), "DatetimeArray"},
      {columnar::column_new(types::DType::datetime64("UTC"), {Scalar::datetime64(0)}), "DatetimeArray"},
      {columnar::column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(5)}), "TimedeltaArray"},
      {columnar::column_from_scalars({Scalar::interval(0, 1, types::IntervalClosed::Right)}), "IntervalArray"},
      {columnar::column_from_codes_and_categories({0, -1}, columnar::CategoricalMeta{{Scalar::utf8("x")}, false}),
       "Categorical"},
  };
  for (const Case& c : cases) {
    nb::object arr = column_to_extension_array(c.column);
    EXPECT_EQ(class_name_of(arr), c.cls);
  }
  // The Series inside: a range index over the rows and an empty name.
  nb::object arr = column_to_extension_array(ints);
  const PyExtensionArray* v = downcast<PyExtensionArray>(arr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value.name.text, "");
  EXPECT_FALSE(v->value.name.label.has_value());
  const auto span = v->value.index.range_span();
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(span->start, 0);
  EXPECT_EQ(span->stop, 3);
  EXPECT_EQ(span->step, 1);
}

TEST(ExtensionArrays, CategoriesBecomeIndexObjects) {
  using types::IntervalClosed;
  const Scalar iv = Scalar::interval(0, 1, IntervalClosed::Left, types::IntervalSubtype::Int64);
  nb::object intervals = categories_to_py_index(std::vector<Scalar>{iv, iv});
  EXPECT_EQ(class_name_of(intervals), "IntervalIndex");
  EXPECT_EQ(nb::inst_ptr<PyIntervalIndex>(intervals)->closed, "left");
  EXPECT_EQ(index::index_len(nb::inst_ptr<PyIntervalIndex>(intervals)->value), 2u);

  nb::object mixed = categories_to_py_index(std::vector<Scalar>{iv, Scalar::int64(3)});
  EXPECT_EQ(class_name_of(mixed), "Index");
  const auto labels = index::index_values_slice(nb::inst_ptr<PyIndex>(mixed)->value);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_TRUE(labels[0].is(types::IndexLabelKind::Interval));
  EXPECT_TRUE(labels[1].is(types::IndexLabelKind::Int64));

  nb::object empty = categories_to_py_index({});
  EXPECT_EQ(class_name_of(empty), "Index");
  EXPECT_EQ(index::index_len(nb::inst_ptr<PyIndex>(empty)->value), 0u);
}

}  // namespace qv::py::test
