// DataFrame construction from Python data, checked on the engine frame it builds: row labels
// and their range form, column names, dtypes, values and recorded column labels.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <nanobind/eval.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_flatten.h"
#include "index/multi_index.h"
#include "python/args/dtype_args.h"
#include "python/convert/host_object_py.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/scalar_display.h"

namespace qv::py::test {

namespace {

using frame::DataFrame;
using types::IndexLabel;
using types::Scalar;

// A namespace with quorvin, numpy, datetime, decimal and a few Series built in the engine
// (the Series constructor has Python tests of its own).
nb::dict construct_namespace() {
  nb::dict d;
  d["__builtins__"] = nb::module_::import_("builtins");
  nb::exec("import quorvin as qv, numpy as np, datetime, decimal, math", d);
  auto series = [](const char* name, std::vector<IndexLabel> labels, std::vector<Scalar> values) {
    return new_object(PySeries{{}, frame::series_from_vectors(name, std::move(labels), std::move(values))});
  };
  d["s_xy"] = series("", {IndexLabel::utf8("x"), IndexLabel::utf8("y")}, {Scalar::int64(1), Scalar::int64(2)});
  d["s_y"] = series("", {IndexLabel::utf8("y")}, {Scalar::int64(3)});
  d["s_yx"] = series("", {IndexLabel::utf8("y"), IndexLabel::utf8("x")}, {Scalar::int64(5), Scalar::int64(6)});
  d["s_named"] = series("v", {IndexLabel::int64(0), IndexLabel::int64(1)}, {Scalar::float64(1.5), Scalar::float64(2.5)});
  d["s_unnamed"] = series("", {IndexLabel::int64(0), IndexLabel::int64(1)}, {Scalar::int64(7), Scalar::int64(8)});
  d["s_int_keys"] = series("", {IndexLabel::int64(2)}, {Scalar::int64(1)});
  // Index objects as an `index=` argument would bring them.
  constexpr std::int64_t kDay = 86'400'000'000'000;
  index::Index days = index::index_with_freq(
      index::index_with_tz(index::index_from_datetime_ns({0, kDay}), "UTC"), std::string("D"));
  d["dti_utc_daily"] = new_object(PyDatetimeIndex{PyIndex{{}, days}, days});
  index::Index named = index::index_new({IndexLabel::utf8("p"), IndexLabel::utf8("q")});
  named.set_name(index::label_name_from_str("k"));
  d["ix_named"] = new_object(PyIndex{{}, named});
  d["ri_0_4_2"] = new_object(PyRangeIndex{PyIndex{{}, index::range_index_from_parts(0, 4, 2)}});
  index::MultiIndex mi = index::multiindex_from_tuples(
      {{IndexLabel::utf8("a"), IndexLabel::int64(1)}, {IndexLabel::utf8("b"), IndexLabel::int64(2)}});
  d["mi_ab"] = new_object(PyMultiIndex{PyIndex{{}, index::multiindex_to_flat_index(mi, ", ")}, mi});
  index::Index cats = index::index_new({IndexLabel::utf8("x"), IndexLabel::utf8("y")});
  d["ci_xy"] = new_object(PyCategoricalIndex{
      PyIndex{{}, index::index_with_categories(cats, index::IndexCategories{{IndexLabel::utf8("x"), IndexLabel::utf8("y"), IndexLabel::utf8("z")}, true})},
      {Scalar::utf8("x"), Scalar::utf8("y"), Scalar::utf8("z")},
      true});
  d["utc"] = nb::module_::import_("datetime").attr("timezone").attr("utc");
  return d;
}

nb::object run(const std::string& expr) {
  static nb::dict ns = construct_namespace();
  return nb::eval(nb::str(expr.c_str()), ns);
}

std::string join(const std::vector<std::string>& parts, const char* sep = ",") {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// "rows[0,1] range(0,2,1) | a:int64=[1,2] b:float64=[1.5,NaN] | labels{1:Int64(1)}": the row
// labels (name, zone, frequency and range form when present), then each column by position
// with its dtype and values, then the recorded labels of columns, a column range and a column
// MultiIndex.
std::string describe(nb::handle obj) {
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(obj);
  const DataFrame& f = ref->value;
  std::vector<std::string> rows;
  for (const IndexLabel& l : index::index_values_slice(f.index)) rows.push_back(types::label_to_string(l));
  std::string out = "rows[" + join(rows) + "]";
  if (f.index.name()) out += " name=" + f.index.name()->text;
  if (auto tz = index::index_tz(f.index)) out += " tz=" + *tz;
  if (auto freq = index::index_freq(f.index)) out += " freq=" + *freq;
  if (auto span = f.index.range_span()) out += fmt::format(" range({},{},{})", span->start, span->stop, span->step);
  if (frame::frame_row_multiindex(f)) out += " rowmulti";
  if (f.index.categories()) out += fmt::format(" categories={}", f.index.categories()->labels.size());
  out += " |";
  const auto n = frame::frame_shape(f).second;
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(f, i);
    std::vector<std::string> values;
    for (const Scalar& v : columnar::column_values(*c)) values.push_back(types::scalar_to_string(v));
    out += fmt::format(" {}:{}=[{}]", *frame::column_name_at(f, i), column_dtype_name(*c), join(values));
  }
  std::vector<std::string> labels;
  for (const IndexLabel& l : frame::frame_column_labels(f)) {
    if (!l.is(types::IndexLabelKind::Utf8)) labels.push_back(types::index_label_debug_fmt(l));
  }
  if (!labels.empty()) out += " | labels{" + join(labels) + "}";
  if (f.columns.range) out += fmt::format(" | colrange({},{},{})", f.columns.range->start, f.columns.range->stop, f.columns.range->step);
  if (f.column_multiindex) out += " | colmulti";
  return out;
}

std::string built(const std::string& expr) {
  try {
    return describe(run(expr));
  } catch (nb::python_error& e) {
    return std::string(nb::borrow<nb::str>(nb::handle(e.type()).attr("__name__")).c_str()) + ": " +
           nb::str(e.value()).c_str();
  }
}

struct Case {
  const char* expr;
  const char* want;
};

void check_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(built(c.expr), c.want) << c.expr;
}

}  // namespace

TEST(ConstructTests, NoDataAndScalars) {
  check_cases({
      {"qv.DataFrame()", "rows[] range(0,0,1) | | colrange(0,0,1)"},
      {"qv.DataFrame(None, None, None, None)", "rows[] range(0,0,1) | | colrange(0,0,1)"},
      {"qv.DataFrame(index=[1, 2, 3])", "rows[1,2,3] | | colrange(0,0,1)"},
      {"qv.DataFrame(columns=['a', 'b'])", "rows[] range(0,0,1) | a:object=[] b:object=[]"},
      {"qv.DataFrame(index=[1, 2], columns=['a'])", "rows[1,2] | a:object=[nan,nan]"},
      {"qv.DataFrame(5, index=[0, 1], columns=['a', 'b'])", "rows[0,1] | a:int64=[5,5] b:int64=[5,5]"},
      {"qv.DataFrame('t', index=['x'], columns=['a'])", "rows[x] | a:object=['t']"},
      {"qv.DataFrame(5)", "ValueError: DataFrame constructor not properly called!"},
      {"qv.DataFrame(5, index=[0])", "ValueError: DataFrame constructor not properly called!"},
      {"qv.DataFrame({1, 2})", "ValueError: DataFrame data format not recognized"},
      {"qv.DataFrame(x for x in [1])", "ValueError: DataFrame data format not recognized"},
      {"qv.DataFrame({'a': [1]}, columns=5)", "TypeError: columns must be an iterable"},
      {"qv.DataFrame(columns='ab')", "rows[] range(0,0,1) | a:object=[] b:object=[]"},
      {"qv.DataFrame(columns=range(2))", "rows[] range(0,0,1) | 0:object=[] 1:object=[] | labels{Int64(0),Int64(1)} | colrange(0,2,1)"},
      // Each requested name gets its column, even a repeated one.
      {"qv.DataFrame(index=[0], columns=['a', 'a'])", "rows[0] | a:object=[nan] a:object=[nan]"},
      {"qv.DataFrame(1, index=[0], columns=['a', 'a'])", "rows[0] | a:int64=[1] a:int64=[1]"},
  });
}

TEST(ConstructTests, DictOfColumns) {
  check_cases({
      {"qv.DataFrame({})", "rows[] range(0,0,1) | | colrange(0,0,1)"},
      {"qv.DataFrame({}, columns=['a'])", "rows[] range(0,0,1) | a:object=[]"},
      {"qv.DataFrame({}, index=[1, 2])", "rows[1,2] | | colrange(0,0,1)"},
      {"qv.DataFrame({'a': [1, 2], 'b': (1.5, None), 'c': ['x', 'y']})",
       "rows[0,1] range(0,2,1) | a:int64=[1,2] b:float64=[1.5,nan] c:object=['x','y']"},
      {"qv.DataFrame({'a': 1, 'b': 2})", "ValueError: If using all scalar values, you must pass an index"},
      {"qv.DataFrame({'a': 1, 'b': 'u'}, index=['x', 'y'])", "rows[x,y] | a:int64=[1,1] b:object=['u','u']"},
      {"qv.DataFrame({'a': [1, 2, 3], 'b': 0})", "rows[0,1,2] range(0,3,1) | a:int64=[1,2,3] b:int64=[0,0,0]"},
      {"qv.DataFrame({'a': [1, 2], 'b': [1, 2, 3]})", "ValueError: All arrays must be of the same length"},
      {"qv.DataFrame({'a': [1, 2], 'b': (1, 2, 3)})", "ValueError: All arrays must be of the same length"},
      {"qv.DataFrame({'a': [1, 2]}, index=[0, 1, 2])",
       "ValueError: index length (3) does not match column length (2)"},
      {"qv.DataFrame({'a': {1, 2}})", "TypeError: 'set' type is unordered"},
      {"qv.DataFrame({'a': range(3)})", "rows[0,1,2] range(0,3,1) | a:int64=[0,1,2]"},
      {"qv.DataFrame({'a': (x * 2 for x in range(2))})", "rows[0,1] range(0,2,1) | a:int64=[0,2]"},
      {"qv.DataFrame({'a': np.array([1.5, 2.5]), 'b': [np.int64(1), np.int64(2)]})",
       "rows[0,1] range(0,2,1) | a:float64=[1.5,2.5] b:int64=[1,2]"},
      {"qv.DataFrame({'a': [1], 'b': [2]}, columns=['b', 'z'])", "rows[0] range(0,1,1) | b:int64=[2] z:object=[nan]"},
      {"qv.DataFrame({'a': [1], 'b': [2]}, columns=['b', 'b'])", "rows[0] range(0,1,1) | b:int64=[2] b:int64=[2]"},
      {"qv.DataFrame({1: [1], 2: [2]})", "rows[0] range(0,1,1) | 1:int64=[1] 2:int64=[2] | labels{Int64(1),Int64(2)}"},
      {"qv.DataFrame({'a': [1, None]})", "rows[0,1] range(0,2,1) | a:float64=[1.0,nan]"},
      {"qv.DataFrame({'a': [None, None]})", "rows[0,1] range(0,2,1) | a:object=[None,None]"},
  });
}

TEST(ConstructTests, DictOfSeriesAndNestedDicts) {
  check_cases({
      // Differing indexes: the sorted union, missing where a Series lacks a label.
      {"qv.DataFrame({'a': s_xy, 'b': s_y})", "rows[x,y] | a:int64=[1,2] b:float64=[nan,3.0]"},
      {"qv.DataFrame({'a': s_yx, 'b': s_yx})", "rows[y,x] | a:int64=[5,6] b:int64=[5,6]"},
      {"qv.DataFrame({'a': s_xy, 'b': 0})", "rows[x,y] | a:int64=[1,2] b:int64=[0,0]"},
      {"qv.DataFrame({'a': s_int_keys, 'b': s_y})",
       "TypeError: '<' not supported between instances of 'str' and 'int'"},
      {"qv.DataFrame({'a': s_xy}, index=['y', 'z'])", "rows[y,z] | a:float64=[2.0,nan]"},
      {"qv.DataFrame({'a': {'x': 1}, 'b': {'y': 2}})", "rows[x,y] | a:float64=[1.0,nan] b:float64=[nan,2.0]"},
      {"qv.DataFrame({'a': {'x': 1}, 'b': {'y': 2}}, index=['y'])", "rows[y] | a:float64=[nan] b:int64=[2]"},
      {"qv.DataFrame({'a': {'x': 1}, 'b': [1]})",
       "ValueError: Mixing dicts with non-Series may lead to ambiguous ordering."},
      {"qv.DataFrame({'a': {'x': 1}, 'b': 5})", "rows[x] | a:int64=[1] b:int64=[5]"},
  });
}

TEST(ConstructTests, FramesAndSeries) {
  check_cases({
      {"qv.DataFrame(qv.DataFrame({'a': [1, 2], 'b': [3, 4]}), columns=['b'])", "rows[0,1] range(0,2,1) | b:int64=[3,4]"},
      {"qv.DataFrame(qv.DataFrame({'a': [1, 2]}), index=[1, 5])", "rows[1,5] | a:float64=[2.0,nan]"},
      {"qv.DataFrame(qv.DataFrame({'a': [1]}), columns=['z'])", "KeyError: \"compatibility gate rejected operation: column 'z' not found\""},
      {"qv.DataFrame(s_unnamed)", "rows[0,1] | 0:int64=[7,8] | labels{Int64(0)} | colrange(0,1,1)"},
      {"qv.DataFrame(s_unnamed, columns=['x', 'y'])", "rows[0,1] | x:int64=[7,8]"},
      {"qv.DataFrame(s_named)", "rows[0,1] | v:float64=[1.5,2.5]"},
      {"qv.DataFrame(s_named, index=[1, 2])", "rows[1,2] | v:float64=[2.5,nan]"},
  });
}

TEST(ConstructTests, ColumnLabels) {
  check_cases({
      {"qv.DataFrame({1: [1], '1': [2]})",
       "NotImplementedError: a frame holding both the column labels Int64(1) and Utf8(\"1\") (they are keyed by the "
       "same text) is not supported by quorvin yet"},
      {"qv.DataFrame({('a', 'x'): [1], ('a', 'y'): [2]})", "rows[0] range(0,1,1) | a_x:int64=[1] a_y:int64=[2] | colmulti"},
      {"qv.DataFrame(index=[0], columns=[1, 2.5, None])",
       "rows[0] | 1.0:object=[nan] 2.5:object=[nan] NaN:object=[nan] | "
       "labels{Float64(OrderedF64(1.0)),Float64(OrderedF64(2.5)),Null(NaN)}"},
      {"qv.DataFrame(index=[0], columns=[1, 2.5])",
       "rows[0] | 1:object=[nan] 2.5:object=[nan] | labels{Int64(1),Float64(OrderedF64(2.5))}"},
      {"qv.DataFrame(index=[0], columns=[1, '1'])",
       "NotImplementedError: a frame holding both the column labels Int64(1) and Utf8(\"1\") (they are keyed by the "
       "same text) is not supported by quorvin yet"},
      {"qv.DataFrame([{'a': 1}, {1: 2, '1': 3}])",
       "NotImplementedError: a frame holding both the column labels Int64(1) and Utf8(\"1\") (they are keyed by the "
       "same text) is not supported by quorvin yet"},
      // Keys name their columns by their labels' texts, the texts lookups render keys to.
      {"qv.DataFrame({datetime.datetime(2024, 1, 2, 0, 0, 0, 500000): [1], ('a', 'x'): [2], 'b': [3]})",
       "rows[0] range(0,1,1) | 2024-01-02 00:00:00.5:int64=[1] (a, x):int64=[2] b:int64=[3] | "
       "labels{Datetime64(1704153600500000000),Object(('a', 'x'))}"},
      {"qv.DataFrame({('a', 'x'): [1], ('a', 'y'): [2]}, columns=[('a', 'x')])",
       "rows[0] range(0,1,1) | (a, x):int64=[1] | labels{Object(('a', 'x'))}"},
      {"qv.DataFrame([{1: 5}, {'b': 6}])",
       "rows[0,1] range(0,2,1) | 1:float64=[5.0,nan] b:float64=[nan,6.0] | labels{Int64(1)}"},
      {"qv.DataFrame([[1, 2]])", "rows[0] range(0,1,1) | 0:int64=[1] 1:int64=[2] | labels{Int64(0),Int64(1)} | colrange(0,2,1)"},
      {"qv.DataFrame(np.zeros((2, 3)))",
       "rows[0,1] range(0,2,1) | 0:float64=[0.0,0.0] 1:float64=[0.0,0.0] 2:float64=[0.0,0.0] | "
       "labels{Int64(0),Int64(1),Int64(2)} | colrange(0,3,1)"},
      {"qv.DataFrame([[1, 2]], columns=range(2))",
       "rows[0] range(0,1,1) | 0:int64=[1] 1:int64=[2] | labels{Int64(0),Int64(1)} | colrange(0,2,1)"},
      {"qv.DataFrame([[1, 2]], columns=range(1, 3))",
       "rows[0] range(0,1,1) | 1:int64=[1] 2:int64=[2] | labels{Int64(1),Int64(2)}"},
      {"qv.DataFrame([[1, 2]], columns=iter([True, 'b']))",
       "rows[0] range(0,1,1) | True:int64=[1] b:int64=[2] | labels{Bool(true)}"},
      {"qv.DataFrame({'0': [1], '1': [2]}, columns=range(2))",
       "rows[0] range(0,1,1) | 0:int64=[1] 1:int64=[2] | labels{Int64(0),Int64(1)} | colrange(0,2,1)"},
      {"qv.DataFrame({'1': [1], '2': [2]}, columns=range(1, 3))",
       "rows[0] range(0,1,1) | 1:int64=[1] 2:int64=[2] | labels{Int64(1),Int64(2)}"},
  });
}

TEST(ConstructTests, IndexArgument) {
  check_cases({
      {"qv.DataFrame({'a': [1, 2, 3]}, index=range(0, 6, 2))", "rows[0,2,4] range(0,6,2) | a:int64=[1,2,3]"},
      {"qv.DataFrame({'a': [1, 2]}, index=np.array([5, 6]))", "rows[5,6] | a:int64=[1,2]"},
      {"qv.DataFrame({'a': [1, 2]}, index=[1, None])", "rows[1.0,NaN] | a:int64=[1,2]"},
      {"qv.DataFrame({'a': [1, 2]}, index='ab')", "rows[a,b] | a:int64=[1,2]"},
      {"qv.DataFrame({'a': [1, 2]}, index=5)", "TypeError: Index must be a sequence or Index"},
      {"qv.DataFrame({'a': [1]}, index=np.array(['2024-01-02'], dtype='datetime64[s]'))",
       "rows[2024-01-02 00:00:00] | a:int64=[1]"},
  });
}

TEST(ConstructTests, Dtype) {
  check_cases({
      {"qv.DataFrame({'a': [1, 2]}, dtype='float64')", "rows[0,1] range(0,2,1) | a:float64=[1.0,2.0]"},
      {"qv.DataFrame({'a': [1, 2]}, dtype=float)", "rows[0,1] range(0,2,1) | a:float64=[1.0,2.0]"},
      {"qv.DataFrame({'a': [1, 2]}, dtype=object)", "rows[0,1] range(0,2,1) | a:object=[1,2]"},
      {"qv.DataFrame({'a': [1, None]}, dtype='string')", "rows[0,1] range(0,2,1) | a:string=['1.0',None]"},
      {"qv.DataFrame({'a': [1, 2]}, dtype='int8')", "rows[0,1] range(0,2,1) | a:int8=[1,2]"},
      {"qv.DataFrame({'a': [300]}, dtype='Int8')", "OverflowError: Python integer 300 out of bounds for int8"},
      {"qv.DataFrame({'a': [300]}, dtype='int8')",
       "OverflowError: The elements provided in the data cannot all be casted to the dtype int8"},
      {"qv.DataFrame(qv.DataFrame({'a': [1, 2]}), dtype='int32')", "rows[0,1] range(0,2,1) | a:int32=[1,2]"},
      {"qv.DataFrame({'a': [1]}, dtype='nope')", "TypeError: data type 'nope' not understood"},
      {"qv.DataFrame({'a': [1, None]}, dtype='Int8')", "rows[0,1] range(0,2,1) | a:Int8=[1,None]"},
      {"qv.DataFrame({'a': [1.5]}, dtype='Int8')", "TypeError: cannot safely cast non-equivalent float64 to int8"},
      {"qv.DataFrame([[300]], dtype='Int8')",
       "OverflowError: The elements provided in the data cannot all be casted to the dtype int8"},
      {"qv.DataFrame([[1.0], [float('nan')]], dtype='Int16')", "rows[0,1] range(0,2,1) | 0:Int16=[1,None] | labels{Int64(0)} | colrange(0,1,1)"},
      {"qv.DataFrame({'a': [None]}, dtype='int8')",
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
      {"qv.DataFrame(np.array([(1, 2.5)], dtype=[('a', 'i8'), ('b', 'f8')]))",
       "rows[0] range(0,1,1) | a:int64=[1] b:float64=[2.5]"},
      {"qv.DataFrame(np.array([(1, 2.5)], dtype=[('a', 'i8'), ('b', 'f8')]), columns=['b'])",
       "rows[0] range(0,1,1) | b:float64=[2.5]"},
      {"qv.DataFrame(np.float64(1.5), index=[0], columns=['a'])", "rows[0] | a:float64=[1.5]"},
  });
}

TEST(ConstructTests, FromDict) {
  check_cases({
      {"qv.DataFrame.from_dict({'a': [1, 2]})", "rows[0,1] range(0,2,1) | a:int64=[1,2]"},
      {"qv.DataFrame.from_dict({'a': [1, 2]}, orient=None)", "rows[0,1] range(0,2,1) | a:int64=[1,2]"},
      {"qv.DataFrame.from_dict({'r1': {'x': 1}, 'r2': {'x': 2}}, orient='index')", "rows[r1,r2] | x:int64=[1,2]"},
      {"qv.DataFrame.from_dict({'r1': [1, 2]}, orient='index', columns=['p', 'q'])", "rows[r1] | p:int64=[1] q:int64=[2]"},
      {"qv.DataFrame.from_dict({}, orient='index')", "rows[] | | colrange(0,0,1)"},
      {"qv.DataFrame.from_dict({'a': [1, 2]}, dtype='float64')", "rows[0,1] range(0,2,1) | a:float64=[1.0,2.0]"},
      {"qv.DataFrame.from_dict({'a': [1]}, orient='Index')",
       "ValueError: Expected 'index', 'columns' or 'tight' for orient parameter. Got 'Index' instead"},
      {"qv.DataFrame.from_dict([1])", "TypeError: argument 'data': 'list' object cannot be converted to 'PyDict'"},
      {"qv.DataFrame.from_dict({'a': [1]}, orient=1)", "TypeError: argument 'orient': 'int' object cannot be converted to 'PyString'"},
      {"qv.DataFrame.from_dict({'data': [[1]], 'index': ['r'], 'columns': ['c'], 'index_names': ['k'], "
       "'column_names': ['c']}, orient='tight')",
       "rows[r] name=k | c:int64=[1]"},
      {"qv.DataFrame.from_dict({'data': [[1]], 'index': ['r'], 'columns': ['c'], 'index_names': [None]}, orient='tight')",
       "rows[r] | c:int64=[1]"},
      {"qv.DataFrame.from_dict({'data': [[1]], 'index': ['r'], 'columns': ['c'], 'index_names': ['a', 'b']}, "
       "orient='tight')",
       "NotImplementedError: DataFrame.from_dict(orient='tight') of a MultiIndex is not supported by quorvin yet"},
      {"qv.DataFrame.from_dict({'data': [[1]], 'columns': ['c']}, orient='tight')", "KeyError: 'index'"},
      {"qv.DataFrame.from_dict({'data': [], 'index': [], 'columns': [], 'index_names': 'k'}, orient='tight')",
       "TypeError: argument 'index_names': a str is not a sequence of names"},
  });
}

TEST(ConstructTests, IndexObjectsCarryOver) {
  check_cases({
      {"qv.DataFrame({'a': [1, 2]}, index=ix_named)", "rows[p,q] name=k | a:int64=[1,2]"},
      {"qv.DataFrame({'a': [1, 2]}, index=ri_0_4_2)", "rows[0,2] range(0,4,2) | a:int64=[1,2]"},
      {"qv.DataFrame({'a': [1, 2]}, index=dti_utc_daily)",
       "rows[1970-01-01 00:00:00,1970-01-02 00:00:00] tz=UTC freq=D | a:int64=[1,2]"},
      {"qv.DataFrame(index=dti_utc_daily)",
       "rows[1970-01-01 00:00:00,1970-01-02 00:00:00] tz=UTC freq=D | | colrange(0,0,1)"},
      {"qv.DataFrame({'a': [1, 2]}, index=mi_ab)", "rows[a, 1,b, 2] rowmulti | a:int64=[1,2]"},
      {"qv.DataFrame({'a': [1, 2]}, index=ci_xy)", "rows[x,y] categories=3 | a:int64=[1,2]"},
      {"qv.DataFrame([[1, 2]], columns=mi_ab)", "rows[0] range(0,1,1) | a_1:int64=[1] b_2:int64=[2] | colmulti"},
      {"qv.DataFrame([[1, 2, 3]], columns=mi_ab)",
       "ValueError: Shape of passed values is (1, 3), indices imply (1, 2)"},
      {"qv.DataFrame({'a': [1], 'b': [2], 'c': [3]}, columns=mi_ab)",
       "rows[0] range(0,1,1) | a_1:object=[nan] b_2:object=[nan] | colmulti"},
      {"qv.DataFrame({'a': [1, 2, 3]}, index=mi_ab)",
       "ValueError: index length (2) does not match column length (3)"},
  });
}

TEST(ConstructTests, SeriesValuesFromTheConstructor) {
  check_cases({
      {"qv.DataFrame({'a': qv.Series([1, 2], index=['x', 'y']), 'b': qv.Series([3], index=['y'])})",
       "rows[x,y] | a:int64=[1,2] b:float64=[nan,3.0]"},
      {"qv.DataFrame({'a': qv.Series([1, 2]), 'b': [3, 4]})", "rows[0,1] range(0,2,1) | a:int64=[1,2] b:int64=[3,4]"},
      {"qv.DataFrame({'a': qv.Series([1, 2], index=['x', 'x']), 'b': qv.Series([3], index=['y'])})",
       "ValueError: cannot reindex on an axis with duplicate labels"},
      {"qv.DataFrame(qv.Series([1, 2], name='s'))", "rows[0,1] range(0,2,1) | s:int64=[1,2]"},
      {"qv.DataFrame([qv.Series([1, 2], index=['a', 'b'])])", "rows[0] range(0,1,1) | a:int64=[1] b:int64=[2]"},
  });
}

TEST(ConstructTests, DatetimeValuesOfDicts) {
  check_cases({
      {"qv.DataFrame({'t': [datetime.datetime(2024, 1, 2, tzinfo=utc), None]})",
       "rows[0,1] range(0,2,1) | t:datetime64[ns, UTC]=[Timestamp[1704153600000000000],NaT]"},
      {"qv.DataFrame({'t': [datetime.datetime(2024, 1, 2, tzinfo=utc)]}, dtype=object)",
       "rows[0] range(0,1,1) | t:object=[datetime.datetime(2024, 1, 2, 0, 0, tzinfo=datetime.timezone.utc)]"},
  });
}

TEST(ConstructTests, RepeatedNamesKeepTheirOwnValues) {
  // The string dtype and the object dtype convert by position: namesakes keep their values.
  check_cases({
      {"qv.DataFrame([[1, 2]], columns=['a', 'a'], dtype='string')",
       "rows[0] range(0,1,1) | a:string=['1'] a:string=['2']"},
      {"qv.DataFrame([[1, 2]], columns=['a', 'a'], dtype=object)", "rows[0] range(0,1,1) | a:object=[1] a:object=[2]"},
      {"qv.DataFrame(qv.DataFrame([[1, 2]], columns=['a', 'a']), columns=['a'])",
       "rows[0] range(0,1,1) | a:int64=[1] a:int64=[2]"},
  });
}

TEST(ConstructTests, ZoneAwareColumnsAsObjectsHoldTimestamps) {
  // Re-stored as objects, a zone-aware column holds zone-aware Timestamps; NaT stays missing.
  nb::object df = run("qv.DataFrame(qv.DataFrame({'t': [datetime.datetime(2024, 1, 2, tzinfo=utc), None]}), dtype=object)");
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(df);
  const columnar::Column* c = frame::frame_column_at(ref->value, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(column_dtype_name(*c), "object");
  std::span<const Scalar> values = columnar::column_values(*c);
  ASSERT_EQ(values.size(), 2u);
  ASSERT_TRUE(values[0].is(types::ScalarTag::Object));
  nb::handle stamp = py_object_of(values[0].as_object());
  PyTimestamp* ts = downcast<PyTimestamp>(stamp);
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->zone, std::optional<std::string>("UTC"));
  EXPECT_EQ(ts->value, 1704153600000000000);
  EXPECT_TRUE(values[1].is_missing());
}

}  // namespace qv::py::test
