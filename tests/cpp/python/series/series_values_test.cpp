// Series values handed to Python for value kinds Python code cannot build yet: integer
// intervals beside a missing value come out with float bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/model/series.h"
#include "python/module/objects.h"
#include "python/series/series_values.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

using types::IndexLabel;
using types::IntervalClosed;
using types::IntervalSubtype;
using types::Scalar;

frame::Series intervals(bool with_missing) {
  std::vector<Scalar> values{Scalar::interval(types::IntervalValue{0.0, 1.0, IntervalClosed::Right, IntervalSubtype::Int64})};
  std::vector<IndexLabel> labels{IndexLabel::int64(0)};
  if (with_missing) {
    values.push_back(Scalar::null(types::NullKind::NaN));
    labels.push_back(IndexLabel::int64(1));
  }
  return frame::series_from_vectors("", std::move(labels), std::move(values));
}

bool integer_ends(nb::handle interval) {
  PyInterval* v = downcast<PyInterval>(interval);
  if (v == nullptr) ADD_FAILURE() << "not an Interval";
  return v != nullptr && v->integer_ends;
}

TEST(SeriesValues, IntIntervalsNextToMissingComeOutFloat) {
  nb::list out = series_values_list(intervals(true));
  ASSERT_EQ(nb::len(out), 2u);
  EXPECT_FALSE(integer_ends(out[0]));
  nb::object missing = out[1];
  EXPECT_TRUE(missing.is_none() || (PyFloat_Check(missing.ptr()) && std::isnan(PyFloat_AsDouble(missing.ptr()))));
  nb::list iterated = series_iteration_list(intervals(true));
  EXPECT_FALSE(integer_ends(iterated[0]));
}

TEST(SeriesValues, IntIntervalsAloneKeepIntBounds) {
  nb::list out = series_values_list(intervals(false));
  EXPECT_TRUE(integer_ends(out[0]));
}

TEST(SeriesValues, ItemsOfZonedIndexCarryTheZone) {
  nb::object s = eval(
      "qv.Series([1], index=qv.Series(np.array(['2020-01-01'], dtype='datetime64[ns]'), "
      "dtype='datetime64[ns, UTC]'))");
  nb::object first = eval("list")(s.attr("items")())[0];
  nb::object label = first[0];
  PyTimestamp* stamp = downcast<PyTimestamp>(label);
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->zone, std::optional<std::string>("UTC"));
}

}  // namespace

}  // namespace qv::py::test
