// Axis arguments as labels, and ranges and numpy arrays read directly as typed indexes.
#include <gtest/gtest.h>

#include <string>

#include "index/index.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

std::string labels_debug(const std::vector<types::IndexLabel>& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? "," : "") + types::index_label_debug_fmt(labels[i]);
  return out;
}

std::string axis_labels(const char* expr) {
  try {
    return labels_debug(py_to_axis_index(eval(expr), 0));
  } catch (nb::python_error& e) {
    return std::string("error: ") + nb::str(e.value()).c_str();
  }
}

}  // namespace

TEST(AxisIndexTests, ValuesBecomeLabels) {
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"[1, 2.5]", "Float64(OrderedF64(1.0)),Float64(OrderedF64(2.5))"},
      {"[1, None]", "Float64(OrderedF64(1.0)),Null(NaN)"},
      {"[1, 2]", "Int64(1),Int64(2)"},
      {"(1, 2.0)", "Float64(OrderedF64(1.0)),Float64(OrderedF64(2.0))"},
      {"[None, None]", "Null(Null),Null(Null)"},
      {"['a', None]", "Utf8(\"a\"),Null(Null)"},
      {"'ab'", "Utf8(\"a\"),Utf8(\"b\")"},
      {"{'k': 1}", "Utf8(\"k\")"},
      {"(x for x in [3, None])", "Float64(OrderedF64(3.0)),Null(NaN)"},
      {"range(0, 6, 2)", "Int64(0),Int64(2),Int64(4)"},
      {"np.array([5, 6])", "Int64(5),Int64(6)"},
      {"np.array([5, 6], dtype='>i8')", "Int64(5),Int64(6)"},
      {"np.array([1.5])", "Float64(OrderedF64(1.5))"},
      {"np.array(['2024-01-02'], dtype='datetime64[D]')", "Datetime64(1704153600000000000)"},
      {"np.array([1], dtype='timedelta64[s]')", "Timedelta64(1000000000)"},
      {"5", "error: Index must be a sequence or Index"},
      {"None", "error: Index must be a sequence or Index"},
  };
  for (const Case& c : cases) EXPECT_EQ(axis_labels(c.expr), c.want) << c.expr;
  EXPECT_EQ(labels_debug(py_to_axis_index(nb::handle(), 3)), "Int64(0),Int64(1),Int64(2)");
  EXPECT_TRUE(py_to_axis_index(nb::handle(), 0).empty());
}

TEST(AxisIndexTests, RangesAndArraysAsTypedIndexes) {
  std::optional<index::Index> r = py_array_to_index(eval("range(0, 10, 2)"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->range_span(), (index::RangeSpan{0, 10, 2}));
  EXPECT_EQ(index::index_len(*r), 5u);

  struct Empty {
    const char* dtype;
    index::DtypeHint hint;
  };
  for (const Empty& e : {Empty{"int64", index::DtypeHint::Int64}, Empty{"int32", index::DtypeHint::Int32},
                         Empty{"float64", index::DtypeHint::Float64}, Empty{"bool", index::DtypeHint::Bool},
                         Empty{"datetime64[ns]", index::DtypeHint::Datetime64},
                         Empty{"timedelta64[ns]", index::DtypeHint::Timedelta64}}) {
    std::optional<index::Index> ix = py_array_to_index(eval(std::string("np.array([], dtype='") + e.dtype + "')"));
    ASSERT_TRUE(ix.has_value()) << e.dtype;
    EXPECT_EQ(index::index_len(*ix), 0u);
    EXPECT_EQ(ix->dtype_hint(), e.hint) << e.dtype;
  }
  // Declined: other dtypes, other shapes, foreign byte order, non-arrays.
  for (const char* expr : {"np.array([], dtype='int8')", "np.zeros((2, 2))", "np.array([1], dtype='>i8')",
                           "np.array([1.5])", "[1, 2]", "'ab'"}) {
    EXPECT_FALSE(py_array_to_index(eval(expr)).has_value()) << expr;
  }
  // A two-dimensional array is iterated row by row; a row is no label.
  EXPECT_EQ(axis_labels("np.zeros((2, 2))"), "error: Cannot convert ndarray to IndexLabel");
}

}  // namespace qv::py::test
