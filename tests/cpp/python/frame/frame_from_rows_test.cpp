// Rows as DataFrame data, through the constructor: lists of Series, records, lists of rows
// and flat lists, with their labels and shape refusals.
#include <gtest/gtest.h>

#include <string>

#include "frame/model/column_meta.h"
#include "python/convert/to_label.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"
#include "frame_text.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace frame_from_rows_test_local {

// Cells, then the row labels and the typed column labels.
std::string frame_text(const std::string& expr) {
  nb::object obj = eval(expr);
  const PyDataFrame* f = downcast<PyDataFrame>(obj);
  if (!f) return "not a DataFrame";
  std::string out = frame_cells_text(f->value) + " index=[";
  const auto rows = index::index_values_slice(f->value.index);
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + index_label_debug(rows[i]);
  out += "] columns=[";
  const auto labels = frame::frame_column_labels(f->value);
  for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? ", " : "") + index_label_debug(labels[i]);
  out += "]";
  if (f->value.columns.range) out += " column_range";
  return out;
}

}  // namespace frame_from_rows_test_local
}  // namespace

TEST(FrameFromRows, SeriesRows) {
  using frame_from_rows_test_local::frame_text;
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"qv.DataFrame([qv.Series({'a': 1, 'b': 2}), qv.Series({'b': 3, 'c': 4})])",
       "a:Float64[1, NA] b:Float64[2, 3] c:Float64[NA, 4] rows=2 index=[Int64(0), Int64(1)] "
       "columns=[Utf8(\"a\"), Utf8(\"b\"), Utf8(\"c\")]"},
      {"qv.DataFrame([qv.Series([1, 2]), qv.Series([3, 4])])",
       "0:Int64[1, 3] 1:Int64[2, 4] rows=2 index=[Int64(0), Int64(1)] columns=[Int64(0), Int64(1)] column_range"},
      {"qv.DataFrame([qv.Series([1], name='x'), qv.Series([2]), qv.Series([3], name='y'), qv.Series([4])])",
       "0:Int64[1, 2, 3, 4] rows=4 index=[Utf8(\"x\"), Utf8(\"Unnamed 0\"), Utf8(\"y\"), Utf8(\"Unnamed 1\")] "
       "columns=[Int64(0)] column_range"},
      {"qv.DataFrame([qv.Series({'a': 1, 'b': 'u'}), qv.Series({'a': 2})], columns=['b', 'z'])",
       "b:Utf8['u', NA] z:Float64[NA, NA] rows=2 index=[Int64(0), Int64(1)] columns=[Utf8(\"b\"), Utf8(\"z\")]"},
      {"qv.DataFrame([qv.Series([1, 2]), qv.Series([3, 4])], index=['r', 's'])",
       "0:Int64[1, 3] 1:Int64[2, 4] rows=2 index=[Utf8(\"r\"), Utf8(\"s\")] columns=[Int64(0), Int64(1)] column_range"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_text(c.expr), c.want) << c.expr;
}

TEST(FrameFromRows, SequenceData) {
  using frame_from_rows_test_local::frame_text;
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"qv.DataFrame([[1, 2], [3, 4]])", "0:Int64[1, 3] 1:Int64[2, 4] rows=2"},
      {"qv.DataFrame([[1, 2], [3, 4, 5]])", "0:Int64[1, 3] 1:Int64[2, 4] rows=2"},
      {"qv.DataFrame([(1, 'a'), (None, 'b')], columns=['x', 'y'])", "x:Float64[1, NA] y:Utf8['a', 'b'] rows=2"},
      {"qv.DataFrame([{'a': 1}, {'b': 2}])", "a:Float64[1, NA] b:Float64[NA, 2] rows=2"},
      {"qv.DataFrame([{'b': 1, 'a': 2}], columns=['a'])", "a:Int64[2] rows=1"},
      {"qv.DataFrame([1, 2, 3])", "0:Int64[1, 2, 3] rows=3"},
      {"qv.DataFrame([1.5, None], columns=['x'])", "x:Float64[1.5, NA] rows=2"},
      {"qv.DataFrame(['ab', 'cd'])", "0:Utf8['ab', 'cd'] rows=2"},
      {"qv.DataFrame([np.array([1, 2]), np.array([3, 4])])", "0:Utf8[obj, obj] rows=2"},
      {"qv.DataFrame([])", "rows=0"},
      {"qv.DataFrame([], columns=['a'])", "a:Null[] rows=0"},
      {"qv.DataFrame(range(3))", "0:Int64[0, 1, 2] rows=3"},
  };
  for (const Case& c : cases) {
    const std::string got = frame_text(c.expr);
    EXPECT_EQ(got.substr(0, got.find(" index=")), c.want) << c.expr;
  }
}

TEST(FrameFromRows, Refusals) {
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"qv.DataFrame([[1, 2], [3, 4]], columns=['a'])",
       "ValueError: Shape of passed values is (2, 2), indices imply (2, 1)"},
      {"qv.DataFrame([[1, 2], [3]])", "IndexError: list index out of range"},
      {"qv.DataFrame([1, 2, 3], columns=['x', 'y'])",
       "ValueError: Shape of passed values is (3, 1), indices imply (3, 2)"},
      {"qv.DataFrame([], index=[1], columns=['a'])", "ValueError: index length (1) does not match column length (0)"},
      {"qv.DataFrame([[1], [2]], index=[1, 2, 3])", "ValueError: index length (3) does not match column length (2)"},
      {"qv.DataFrame([{'a': 1}, 5])", "TypeError: 'int' object cannot be converted to 'dict'"},
      {"qv.DataFrame([[1], 5])", "TypeError: 'int' object cannot be converted to 'Sequence'"},
      {"qv.DataFrame([qv.Series([1, 2], index=['a', 'a'])])",
       "NotImplementedError: DataFrame of Series whose index repeats a label is not supported by quorvin yet"},
      {"qv.DataFrame([qv.Series([1, 2])], index=[1, 2])",
       "ValueError: Length mismatch: Expected axis has 1 elements, new values have 2 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { eval(c.expr); }), c.want) << c.expr;
}

}  // namespace qv::py::test
