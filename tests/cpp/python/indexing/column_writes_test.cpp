#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "python/convert/to_scalar.h"
#include "python/indexing/column_writes.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/scalar_display.h"

namespace qv::py::test {

namespace {

using columnar::Column;
using frame::DataFrame;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using Positions = std::vector<std::uint64_t>;

Column column_of(const std::string& series_expr) { return downcast<PySeries>(eval(series_expr))->value.values; }
DataFrame frame_of(nb::handle obj) { return frame::frame_clone(downcast<PyDataFrame>(obj)->value); }

std::vector<Scalar> scalars_of(const std::string& list_expr) {
  std::vector<Scalar> out;
  for (nb::handle item : eval(list_expr)) out.push_back(py_to_engine_scalar(item));
  return out;
}

// "dtype[/width] [v, v, ...]" with each value's Python-style text.
std::string shown(const Column& c) {
  std::string out(types::dtype_name(c.dtype()));
  if (c.narrow_width()) out += "/w" + std::to_string(static_cast<int>(*c.narrow_width()));
  if (c.utf8_flag()) out += "/string";
  out += " [";
  bool first = true;
  for (const Scalar& v : columnar::column_values(c)) {
    if (!first) out += ", ";
    first = false;
    out += v.is_missing() ? std::string("NA") : types::scalar_to_string(v);
  }
  return out + "]";
}

// Every column by position: "name: shown; ...".
std::string shown(const DataFrame& f) {
  std::string out;
  const auto names = frame::frame_column_names_owned(f);
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (j > 0) out += "; ";
    out += names[j] + ": " + shown(*frame::frame_column_at(f, j));
  }
  return out;
}

std::string categories_of(const Column& c) {
  std::string out;
  for (const Scalar& v : c.categories()->categories) out += types::scalar_to_string(v) + " ";
  return out;
}

}  // namespace

TEST(ColumnWrites, ValuesGetTheDtypeThatHoldsThem) {
  struct Case {
    const char* column;
    Positions rows;
    const char* values;
    const char* expected;
  };
  const Case cases[] = {
      {"qv.Series([1.5, 2.5, 3.5])", {1}, "[5]", "float64 [1.5, 5.0, 3.5]"},
      {"qv.Series([1, 2, 3])", {0}, "[2.0]", "int64 [2, 2, 3]"},
      {"qv.Series([1, 2, 3])", {0}, "[2.5]", "float64 [2.5, 2.0, 3.0]"},
      {"qv.Series([1, 2, 3])", {1}, "[None]", "float64 [1.0, NA, 3.0]"},
      {"qv.Series([True, False])", {0}, "[None]", "object [NA, False]"},
      {"qv.Series([1, 2])", {1}, "['x']", "object [1, 'x']"},
      {"qv.Series([1.5, 2.5])", {1}, "['x']", "object [1.5, 'x']"},
      {"qv.Series([1, 2])", {1}, "[True]", "object [1, True]"},
      // A numpy width leaves the text to inference, and an integer drops the width.
      {"qv.Series(np.array([1, 2], dtype=np.int8))", {1}, "['x']", "object [1, 'x']"},
      {"qv.Series(np.array([1, 2], dtype=np.int8))", {1}, "[7]", "int64 [1, 7]"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", {0}, "[0.5]", "float64/w7 [0.5, 2.0]"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", {0}, "[3]", "float64/w7 [3.0, 2.0]"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", {0}, "[0.1]", "float64 [0.1, 2.0]"},
      {"qv.Series([1, None]).astype('Int64')", {1}, "[2.0]", "Int64 [1, 2]"},
      {"qv.Series([1.5, None]).astype('Float64')", {1}, "[2]", "Float64 [1.5, 2.0]"},
      {"qv.Series([True, False]).astype('boolean')", {1}, "[None]", "boolean [True, NA]"},
      {"qv.Series(['a', 'b']).astype('string')", {1}, "['c']", "object/string ['a', 'c']"},
      {"qv.Series(['a', 'b'])", {1}, "[3]", "object ['a', 3]"},
      {"qv.Series(['a', 'b']).astype('category')", {1}, "[None]", "category ['a', NA]"},
      {"qv.Series([datetime.datetime(2020, 1, 1)])", {0}, "[None]", "datetime64[ns] [NA]"},
      {"qv.Series([datetime.timedelta(1)])", {0}, "[1]", "object [1]"},
      // Repeated positions: the later value wins.
      {"qv.Series([1, 2, 3])", {2, 2}, "[7, 8]", "int64 [1, 2, 8]"},
      {"qv.Series([1.0, 2.0, 3.0])", {0, 2}, "[0.0, 0.0]", "float64 [0.0, 2.0, 0.0]"},
      {"qv.Series([1.0, None, 3.0])", {0, 2}, "[0.0, 0.0]", "float64 [0.0, NA, 0.0]"},
      {"qv.Series([1, 2, 3])", {0, 1}, "[9, 9]", "int64 [9, 9, 3]"},
      {"qv.Series([1.0, 2.0, 3.0])", {}, "[]", "float64 [1.0, 2.0, 3.0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " <- " + c.values);
    const Column column = column_of(c.column);
    const std::string before = shown(column);
    EXPECT_EQ(shown(write_column_values(column, c.rows, scalars_of(c.values))), c.expected);
    EXPECT_EQ(shown(column), before);  // the input is never changed
  }
}

TEST(ColumnWrites, RefusedValues) {
  struct Case {
    const char* column;
    const char* values;
    const char* error;
  };
  const Case cases[] = {
      {"qv.Series([1, None]).astype('Int64')", "[1.5]", "TypeError: Invalid value '1.5' for dtype Int64"},
      {"qv.Series([1, None]).astype('Int64')", "[True]", "TypeError: Invalid value 'True' for dtype Int64"},
      {"qv.Series([True, None]).astype('boolean')", "['x']", "TypeError: Invalid value 'x' for dtype boolean"},
      {"qv.Series([1.5, None]).astype('Float64')", "['x']", "TypeError: Invalid value 'x' for dtype Float64"},
      {"qv.Series(['a', 'b']).astype('category')", "['z']",
       "TypeError: Cannot setitem on a Categorical with a new category (z), set the categories first"},
      {"qv.Series(['a', 'b']).astype('category')", "[7]",
       "TypeError: Cannot setitem on a Categorical with a new category (7), set the categories first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " <- " + c.values);
    const Column column = column_of(c.column);
    EXPECT_EQ(error_of([&] { write_column_values(column, Positions{0}, scalars_of(c.values)); }), c.error);
  }
}

TEST(ColumnWrites, CategoriesAreKept) {
  // An existing category is written and the unused category stays listed.
  const Column text = column_of("qv.Series(['a', 'b', 'c']).astype('category')");
  const Column written = write_column_values(text, Positions{1, 2}, scalars_of("['a', 'a']"));
  EXPECT_EQ(shown(written), "category ['a', 'a', 'a']");
  EXPECT_EQ(categories_of(written), "'a' 'b' 'c' ");
  // Categories that are numbers stay a categorical column.
  const Column numbers = column_of("qv.Series([1, 2]).astype('category')");
  const Column renumbered = write_column_values(numbers, Positions{0}, scalars_of("[2]"));
  EXPECT_EQ(shown(renumbered), "category [2, 2]");
  EXPECT_EQ(categories_of(renumbered), "1 2 ");
}

TEST(ColumnWrites, NoRowCoercion) {
  struct Case {
    const char* column;
    const char* scalar;
    const char* expected;
  };
  const Case cases[] = {
      {"qv.Series([1, 2])", "1.5", "float64 [1.0, 2.0]"},
      {"qv.Series([1, 2])", "3", "int64 [1, 2]"},
      {"qv.Series([1.5, 2.5])", "3", "float64 [1.5, 2.5]"},
      {"qv.Series([True, False])", "None", "object [True, False]"},
      {"qv.Series([1, 2])", "'x'", "object [1, 2]"},
      {"qv.Series(np.array([1, 2], dtype=np.int8))", "5", "int64 [1, 2]"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", "0.5", "float64/w7 [1.0, 2.0]"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", "0.1", "float64 [1.0, 2.0]"},
      {"qv.Series(['a', 'b']).astype('category')", "'b'", "category ['a', 'b']"},
      {"qv.Series([], dtype='int64')", "1.5", "int64 []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " <- " + c.scalar);
    EXPECT_EQ(shown(coerce_column_for_scalar(column_of(c.column), py_to_engine_scalar(eval(c.scalar)))), c.expected);
  }
  // The checks of a write hold even though no row is written.
  EXPECT_EQ(error_of([] {
              coerce_column_for_scalar(column_of("qv.Series(['a']).astype('category')"), Scalar::utf8("z"));
            }),
            "TypeError: Cannot setitem on a Categorical with a new category (z), set the categories first");
  EXPECT_EQ(error_of([] {
              coerce_column_for_scalar(column_of("qv.Series([1]).astype('Int64')"), Scalar::float64(1.5));
            }),
            "TypeError: Invalid value '1.5' for dtype Int64");
}

TEST(ColumnWrites, DtypeRules) {
  const Scalar nan = Scalar::float64(std::nan(""));
  const Scalar nat = Scalar::datetime64(types::kNaT);
  const Scalar null = Scalar::null();
  const Scalar one = Scalar::int64(1);
  const Scalar half = Scalar::float64(0.5);
  const Scalar yes = Scalar::boolean(true);
  const Scalar text = Scalar::utf8("a");
  const Scalar stamp = Scalar::datetime64(0);
  const Scalar span = Scalar::timedelta64(0);
  struct Case {
    DTypeKind dtype;
    std::vector<const Scalar*> accepted;
    std::vector<const Scalar*> refused;
  };
  const Case cases[] = {
      {DTypeKind::Bool, {&yes}, {&null, &nan, &one}},
      {DTypeKind::Int64, {&one}, {&null, &nan, &half, &yes}},
      {DTypeKind::BoolNullable, {&yes, &null, &nat}, {&one}},
      {DTypeKind::Int64Nullable, {&one, &null, &nan}, {&half, &yes}},
      {DTypeKind::Float64, {&half, &nan, &null}, {&one, &text}},
      {DTypeKind::Float64Nullable, {&half, &nat}, {&one}},
      {DTypeKind::Utf8, {&text, &null}, {&one}},
      {DTypeKind::Categorical, {&text, &nan}, {&one}},
      {DTypeKind::Timedelta64, {&span, &nat}, {&stamp, &one}},
      {DTypeKind::Datetime64, {&stamp, &nat}, {&span, &text}},
      {DTypeKind::Period, {&nat, &null}, {&one}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(types::dtype_name(DType(c.dtype))));
    for (const Scalar* s : c.accepted) EXPECT_TRUE(dtype_accepts_scalar(DType(c.dtype), *s)) << types::scalar_fmt(*s);
    for (const Scalar* s : c.refused) EXPECT_FALSE(dtype_accepts_scalar(DType(c.dtype), *s)) << types::scalar_fmt(*s);
  }
  EXPECT_TRUE(dtype_accepts_scalar(DType::datetime64("UTC"), stamp));

  auto nullable = [](DTypeKind d, const Scalar& s) -> std::string {
    const std::optional<DType> r = nullable_dtype_for_scalar(DType(d), s);
    return r ? std::string(types::dtype_name(*r)) : "none";
  };
  EXPECT_EQ(nullable(DTypeKind::BoolNullable, yes), "boolean");
  EXPECT_EQ(nullable(DTypeKind::BoolNullable, null), "none");
  EXPECT_EQ(nullable(DTypeKind::Int64Nullable, one), "Int64");
  EXPECT_EQ(nullable(DTypeKind::Int64Nullable, nan), "Int64");
  EXPECT_EQ(nullable(DTypeKind::Int64Nullable, nat), "Int64");
  EXPECT_EQ(nullable(DTypeKind::Int64Nullable, half), "Float64");
  EXPECT_EQ(nullable(DTypeKind::Int64Nullable, text), "none");
  EXPECT_EQ(nullable(DTypeKind::Float64Nullable, one), "Float64");
  EXPECT_EQ(nullable(DTypeKind::Float64Nullable, null), "Float64");
  EXPECT_EQ(nullable(DTypeKind::Float64Nullable, yes), "none");
  EXPECT_EQ(nullable(DTypeKind::Int64, one), "none");
}

TEST(ColumnWrites, IntColumnsWidenForFloatLists) {
  auto widened = [](const Column& column, const char* value) {
    const std::optional<Column> out = widen_int_column_for_floats(column, eval(value), scalars_of(value));
    return out ? shown(*out) : std::string("unchanged");
  };
  const Column ints = column_of("qv.Series([1, 2])");
  EXPECT_EQ(widened(ints, "[1, 2.5]"), "float64 [1.0, 2.0]");
  EXPECT_EQ(widened(ints, "[1, float('nan')]"), "float64 [1.0, 2.0]");
  EXPECT_EQ(widened(ints, "(1, 2.5)"), "unchanged");  // not a list
  EXPECT_EQ(widened(ints, "[1, 2]"), "unchanged");
  EXPECT_EQ(widened(ints, "[1, None]"), "unchanged");
  EXPECT_EQ(widened(ints, "[]"), "unchanged");
  EXPECT_EQ(widened(column_of("qv.Series(np.array([1, 2], dtype=np.int8))"), "[1, 2.5]"), "unchanged");
  EXPECT_EQ(widened(column_of("qv.Series([1.5])"), "[2.5]"), "unchanged");
}

TEST(ColumnWrites, ValuesForRows) {
  const std::vector<types::IndexLabel> labels{types::IndexLabel::utf8("x"), types::IndexLabel::utf8("y"),
                                              types::IndexLabel::utf8("z")};
  auto texts = [](const std::vector<Scalar>& values) {
    std::string out;
    for (const Scalar& v : values) out += (v.is_missing() ? std::string("NA") : types::scalar_to_string(v)) + " ";
    return out;
  };
  EXPECT_EQ(texts(values_for_rows(labels, Positions{0, 2}, eval("7"))), "7 7 ");
  EXPECT_EQ(texts(values_for_rows(labels, Positions{0, 2}, eval("'ab'"))), "'ab' 'ab' ");
  EXPECT_EQ(texts(values_for_rows(labels, Positions{0, 2}, eval("[1, None]"))), "1 NA ");
  EXPECT_EQ(texts(values_for_rows(labels, Positions{0, 2}, eval("np.array([1.5, 2.5])"))), "1.5 2.5 ");
  // A Series is aligned by label: lacking labels give NaN, extra labels are ignored, the last
  // of repeated labels wins.
  EXPECT_EQ(texts(values_for_rows(labels, Positions{2, 1, 0},
                                  eval("qv.Series([1, 2, 3, 4], index=['z', 'x', 'q', 'z'])"))),
            "4 NA 2 ");
  const std::vector<types::IndexLabel> ints{types::IndexLabel::int64(0), types::IndexLabel::int64(1)};
  EXPECT_EQ(texts(values_for_rows(ints, Positions{0, 1}, eval("qv.Series([5, 6], index=['0', 1])"))), "NA 6 ");
  EXPECT_EQ(error_of([&] { values_for_rows(labels, Positions{0, 1}, eval("[1, 2, 3]")); }),
            "ValueError: Must have equal len keys and value when setting with an iterable");
  EXPECT_EQ(error_of([&] { values_for_rows(labels, Positions{0}, eval("np.array([1, 2])")); }),
            "ValueError: Must have equal len keys and value when setting with an iterable");
  EXPECT_EQ(error_of([&] { values_for_rows(labels, Positions{0}, eval("[[1]]")); }).substr(0, 10), "TypeError:");
  EXPECT_EQ(error_of([&] { values_for_rows(labels, Positions{0}, eval("(1, 2)")); }).substr(0, 10), "TypeError:");

  EXPECT_FALSE(value_as_scalar(eval("qv.Series([1])")));
  EXPECT_FALSE(value_as_scalar(eval("[1]")));
  EXPECT_FALSE(value_as_scalar(eval("np.array([1.5])")));
  EXPECT_EQ(types::scalar_to_string(*value_as_scalar(eval("1.5"))), "1.5");
  EXPECT_EQ(types::scalar_to_string(*value_as_scalar(eval("'a'"))), "'a'");
  EXPECT_EQ(error_of([] { value_as_scalar(eval("(1, 2)")); }).substr(0, 10), "TypeError:");
}

TEST(ColumnWrites, FrameCellsBroadcastAndPerRow) {
  nb::object obj = eval("qv.DataFrame({'a': [1, 2, 3], 'b': [1.5, 2.5, 3.5]}, index=['x', 'y', 'z'])");
  const DataFrame f = frame_of(obj);
  const std::vector<std::string> a{"a"};
  const std::vector<std::string> ab{"a", "b"};
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0, 2}, ab, eval("0"))),
            "a: int64 [0, 2, 0]; b: float64 [0.0, 2.5, 0.0]");
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0, 1}, a, eval("[1.5, 7]"))), "a: float64 [1.5, 7.0, 3.0]; "
                                                                                 "b: float64 [1.5, 2.5, 3.5]");
  // A new column through a subset of rows is float64 with NaN elsewhere.
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{1}, std::vector<std::string>{"c"}, eval("5"))),
            "a: int64 [1, 2, 3]; b: float64 [1.5, 2.5, 3.5]; c: float64 [NA, 5.0, NA]");
  // A Series is aligned on the row labels.
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0, 1, 2}, a, eval("qv.Series([10, 30], index=['x', 'z'])"))),
            "a: float64 [10.0, NA, 30.0]; b: float64 [1.5, 2.5, 3.5]");
  EXPECT_EQ(error_of([&] { assign_frame_cells(f, Positions{0, 1}, a, eval("[1, 2, 3]")); }),
            "ValueError: Must have equal len keys and value when setting with an iterable");
  // A name given twice is written twice, the second write winning.
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0}, std::vector<std::string>{"a", "a"}, eval("'s'"))),
            "a: object ['s', 2, 3]; b: float64 [1.5, 2.5, 3.5]");
}

TEST(ColumnWrites, OneRowAcrossColumns) {
  nb::object obj = eval("qv.DataFrame({'a': [1, 2], 'b': [1.5, 2.5], 'c': ['p', 'q']})");
  const DataFrame f = frame_of(obj);
  const std::vector<std::string> abc{"a", "b", "c"};
  // A text is one value for every column, not three characters.
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{1}, abc, eval("'xyz'"))),
            "a: object [1, 'xyz']; b: object [1.5, 'xyz']; c: object ['p', 'xyz']");
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0}, abc, eval("(9, 9.5, 'r')"))),
            "a: int64 [9, 2]; b: float64 [9.5, 2.5]; c: object ['r', 'q']");
  EXPECT_EQ(error_of([&] { assign_frame_cells(f, Positions{0}, abc, eval("[1, 2]")); }),
            "ValueError: Must have equal len keys and value when setting with an iterable");
  EXPECT_EQ(error_of([&] { assign_frame_cells(f, Positions{0}, std::vector<std::string>{"a", "zz"}, eval("[1, 2]")); }),
            "KeyError: 'zz'");
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0}, abc, eval("qv.Series({'c': 'r', 'a': 0, 'q': 1})"))),
            "a: int64 [0, 2]; b: float64 [NA, 2.5]; c: object ['r', 'q']");
}

TEST(ColumnWrites, OneRowSeriesMatchesTypedColumnLabels) {
  // Columns labelled by the integers 0 and 1 take the Series' values at 0 and 1.
  const DataFrame ints = frame_of(eval("qv.DataFrame({0: [1, 2], 1: [3, 4]})"));
  const std::vector<std::string> names{"0", "1"};
  EXPECT_EQ(shown(assign_frame_cells(ints, Positions{0}, names, eval("qv.Series([7, 8])"))),
            "0: int64 [7, 2]; 1: int64 [8, 4]");
  // ... and not at the texts "0" and "1".
  EXPECT_EQ(shown(assign_frame_cells(ints, Positions{0}, names, eval("qv.Series([7, 8], index=['0', '1'])"))),
            "0: float64 [NA, 2.0]; 1: float64 [NA, 4.0]");
  const SeriesLabelValues values = series_label_values(downcast<PySeries>(eval("qv.Series([7, 8])"))->value);
  EXPECT_EQ(types::scalar_to_string(series_value_for_column_label(values, ints, "1")), "8");
  EXPECT_EQ(types::scalar_to_string(series_value_for_label(values, types::IndexLabel::int64(0))), "7");
  EXPECT_TRUE(series_value_for_label(values, types::IndexLabel::utf8("0")).is_missing());
}

TEST(ColumnWrites, NamesakesByNameAndByPosition) {
  const DataFrame f = frame_of(eval("qv.DataFrame([[1, 2], [3, 4]], columns=['a', 'a'])"));
  // By name every column of the name is written; by position only the one.
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{0}, std::vector<std::string>{"a"}, eval("9"))),
            "a: int64 [9, 3]; a: int64 [9, 4]");
  EXPECT_EQ(shown(assign_frame_cells_at(f, Positions{0}, Positions{1}, eval("9"))), "a: int64 [1, 3]; a: int64 [9, 4]");
  EXPECT_EQ(shown(assign_frame_cells_at(f, Positions{1}, Positions{0}, eval("2.5"))),
            "a: float64 [1.0, 2.5]; a: int64 [2, 4]");
  EXPECT_EQ(shown(assign_frame_cells_at(f, Positions{1}, Positions{1, 0}, eval("[7, 8]"))),
            "a: int64 [1, 8]; a: int64 [2, 7]");
  EXPECT_EQ(shown(assign_frame_cells_at(f, Positions{}, Positions{1}, eval("1.5"))),
            "a: int64 [1, 3]; a: float64 [2.0, 4.0]");
}

TEST(ColumnWrites, NoRowSelected) {
  const DataFrame f = frame_of(eval("qv.DataFrame({'a': [1, 2], 'b': [True, False]})"));
  const std::vector<std::string> a{"a"};
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{}, a, eval("1.5"))), "a: float64 [1.0, 2.0]; b: bool [True, False]");
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{}, a, eval("[]"))), "a: int64 [1, 2]; b: bool [True, False]");
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{}, std::vector<std::string>{"a", "b"}, eval("None"))),
            "a: float64 [1.0, 2.0]; b: object [True, False]");
  // A missing name makes a new all-NaN column instead.
  EXPECT_EQ(shown(assign_frame_cells(f, Positions{}, std::vector<std::string>{"a", "n"}, eval("1.5"))),
            "a: int64 [1, 2]; b: bool [True, False]; n: float64 [NA, NA]");
}

TEST(ColumnWrites, FailureLeavesTheFrameAsItWas) {
  nb::object obj = eval("qv.DataFrame({'a': [1, 2], 'b': [1.5, 2.5], 'c': [1, None]}).astype({'c': 'Int64'})");
  const DataFrame& owner = downcast<PyDataFrame>(obj)->value;
  const std::string before = shown(owner);
  const std::vector<std::string> abc{"a", "b", "c"};
  EXPECT_EQ(error_of([&] { assign_frame_cells(owner, Positions{0}, abc, eval("1.5")); }),
            "TypeError: Invalid value '1.5' for dtype Int64");
  EXPECT_EQ(error_of([&] { assign_frame_cells(owner, Positions{}, abc, eval("1.5")); }),
            "TypeError: Invalid value '1.5' for dtype Int64");
  EXPECT_EQ(error_of([&] { assign_frame_cells_at(owner, Positions{0, 1}, Positions{0, 1, 2}, eval("0.5")); }),
            "TypeError: Invalid value '0.5' for dtype Int64");
  EXPECT_EQ(shown(owner), before);
  EXPECT_EQ(before, "a: int64 [1, 2]; b: float64 [1.5, 2.5]; c: Int64 [1, NA]");
}

}  // namespace qv::py::test
