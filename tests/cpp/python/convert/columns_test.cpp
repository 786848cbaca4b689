// Python data to engine columns: numpy arrays of every kind and layout, ranges, strings,
// numpy scalar lists, object data, and boolean mask keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/model/set_columns.h"
#include "index/index_build.h"
#include "python/module/class_traits.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/to_column.h"
#include "python/convert/to_numpy.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {

// "Int64: [1, 2, NA]" style text of a column: dtype variant, narrow width, then values.
std::string describe(const columnar::Column& c) {
  std::string out = types::dtype_debug(c.dtype());
  if (auto w = c.narrow_width()) out += "/w" + std::to_string(static_cast<int>(*w));
  out += ": [";
  const auto values = columnar::column_values(c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    if (!columnar::validity_is_valid(c.validity(), i)) {
      out += "NA";
      continue;
    }
    const types::Scalar& v = values[i];
    switch (v.tag()) {
      case types::ScalarTag::Int64: out += std::to_string(v.as_int64()); break;
      case types::ScalarTag::Float64: out += std::to_string(v.as_f64()); break;
      case types::ScalarTag::Bool: out += v.as_bool() ? "T" : "F"; break;
      case types::ScalarTag::Utf8: out += "'" + v.as_utf8() + "'"; break;
      case types::ScalarTag::Datetime64: out += "dt" + std::to_string(v.as_datetime_ns()); break;
      case types::ScalarTag::Timedelta64: out += "td" + std::to_string(v.as_timedelta_ns()); break;
      default: out += types::scalar_debug(v); break;
    }
  }
  return out + "]";
}

std::string column_text(const std::string& expr) {
  std::optional<columnar::Column> c = py_to_engine_column(eval(expr));
  return c ? describe(*c) : "none";
}

}  // namespace

TEST(PythonColumns, ArrayLikesBecomeTypedColumns) {
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"np.array([1, 2, 3], dtype=np.int64)", "Int64: [1, 2, 3]"},
      {"np.array([1, 2, 3], dtype='q')", "Int64: [1, 2, 3]"},
      {"np.array([1, -2, 3], dtype='>i8')", "Int64: [1, -2, 3]"},
      {"np.array([], dtype=np.int64)", "Int64: []"},
      {"np.arange(12, dtype=np.int64).reshape(3, 4)[:, 1]", "Int64: [1, 5, 9]"},
      {"np.arange(12, dtype=np.int64)[::-4]", "Int64: [11, 7, 3]"},
      {"np.asfortranarray(np.arange(6.0).reshape(2, 3))[1]", "Float64: [3.000000, 4.000000, 5.000000]"},
      // A float64 buffer starting one byte into its memory: read without a misaligned load.
      {"np.frombuffer(b'\\x00' + np.array([1.5, 2.5]).tobytes(), dtype=np.float64, offset=1)",
       "Float64: [1.500000, 2.500000]"},
      {"np.frombuffer(b'\\x00' + np.array([7, 8], dtype=np.int64).tobytes(), dtype=np.int64, offset=1)",
       "Int64: [7, 8]"},
      {"np.array([1.0, np.nan])", "Float64: [1.000000, NA]"},
      {"np.array([1.0, 2.0], dtype='>f8')", "Float64: [1.000000, 2.000000]"},
      {"np.array([True, False])", "Bool: [T, F]"},
      {"np.array([True, False, True])[::2]", "Bool: [T, T]"},
      {"np.array([-1, 2], dtype=np.int8)", "Int64/w0: [-1, 2]"},
      {"np.array([300, 2], dtype='>i2')", "Int64/w1: [300, 2]"},
      {"np.array([255], dtype=np.uint8)", "Int64/w3: [255]"},
      {"np.array([2**63 - 1], dtype=np.uint64)", "Int64/w6: [9223372036854775807]"},
      {"np.array([0.5, np.nan], dtype=np.float32)", "Float64/w7: [0.500000, NA]"},
      {"np.array([0.5], dtype='>f4')", "Float64/w7: [0.500000]"},
      {"np.array([1.5], dtype=np.float16)", "Float64: [1.500000]"},
      {"np.array(['1970-01-01T00:00:01', 'NaT'], dtype='datetime64[s]')", "Datetime64 { tz: None }: [dt1000000000, NA]"},
      {"np.array([5, 'NaT'], dtype='timedelta64[ms]')", "Timedelta64: [td5000000, NA]"},
      {"np.array(['a', 'bc'], dtype=object)", "Utf8: ['a', 'bc']"},
      {"np.array(['a', 'é'])", "Utf8: ['a', 'é']"},
      {"np.array([datetime.datetime(1970, 1, 1, 0, 0, 2), None], dtype=object)",
       "Datetime64 { tz: None }: [dt2000000000, NA]"},
      {"np.array([1, 'a'], dtype=object)", "Utf8: [1, 'a']"},
      {"range(0, 10, 3)", "Int64: [0, 3, 6, 9]"},
      {"range(5, 0, -2)", "Int64: [5, 3, 1]"},
      {"range(0)", "Int64: []"},
      {"range(2**63 - 2, 2**63 - 1)", "Int64: [9223372036854775806]"},
      {"[1, 2]", "none"},
      {"(1, 2)", "none"},
      {"{'a': 1}", "none"},
      {"5", "none"},
      {"np.int64(5)", "none"},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] { got = column_text(c.expr); });
    EXPECT_EQ(err, "") << c.expr;
    EXPECT_EQ(got, c.want) << c.expr;
  }
}

TEST(PythonColumns, ArrayErrors) {
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"np.zeros((2, 3))", "ValueError: Data must be 1-dimensional, got ndarray of shape (2, 3) instead"},
      {"np.array(5.0)", "ValueError: Data must be 1-dimensional, got ndarray of shape () instead"},
      {"np.array([2**63], dtype=np.uint64)",
       "ValueError: uint64 value 9223372036854775808 is at or above 2**63, which a column cannot hold yet"},
      {"np.array([1, 2**64 - 1], dtype='>u8')",
       "ValueError: uint64 value 18446744073709551615 is at or above 2**63, which a column cannot hold yet"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { column_text(c.expr); }), c.want) << c.expr;
  }
  EXPECT_EQ(error_of([] { column_text("range(2**63 - 1, 2**63 + 1)"); }).rfind("OverflowError: ", 0), 0u);
}

TEST(PythonColumns, NumpyScalarListsAndStrings) {
  auto scalar_list = [](const char* expr) {
    auto c = numpy_scalar_list_to_column(eval(expr));
    return c ? describe(*c) : std::string("none");
  };
  EXPECT_EQ(scalar_list("[np.int8(1), np.int8(-2)]"), "Int64/w0: [1, -2]");
  EXPECT_EQ(scalar_list("[np.int8(1), np.int16(300)]"), "Int64/w1: [1, 300]");
  EXPECT_EQ(scalar_list("[np.int8(1), np.uint8(2)]"), "none");
  EXPECT_EQ(scalar_list("[np.int64(1)]"), "none");
  EXPECT_EQ(scalar_list("[np.float64(1.5)]"), "none");
  EXPECT_EQ(scalar_list("[np.int8(1), 2]"), "none");
  EXPECT_EQ(scalar_list("[]"), "none");

  auto strings = [](const char* expr, std::size_t start, std::size_t end) {
    auto c = exact_str_list_to_utf8_column(eval(expr), start, end);
    return c ? describe(*c) : std::string("none");
  };
  EXPECT_EQ(strings("['a', 'bé', '']", 0, 10), "Utf8: ['a', 'bé', '']");
  EXPECT_EQ(strings("['a', 'b', 'c']", 1, 2), "Utf8: ['b']");
  EXPECT_EQ(strings("[]", 0, 5), "none");
  EXPECT_EQ(strings("['a', 1]", 0, 5), "none");
  EXPECT_EQ(strings("['a', type('S', (str,), {})('b')]", 0, 5), "none");
  EXPECT_EQ(strings("['a', '\\ud800']", 0, 5), "none");
  auto floats = [](const char* expr) {
    auto c = py_float_list_to_column(eval(expr));
    return c ? describe(*c) : std::string("none");
  };
  EXPECT_EQ(floats("[1.5, float('nan'), -0.0]"), "Float64: [1.500000, NA, -0.000000]");
  EXPECT_EQ(floats("[1.5, 2]"), "none");
  EXPECT_EQ(floats("[1.5, type('F', (float,), {})(2.0)]"), "none");
  EXPECT_EQ(floats("[]"), "none");
  EXPECT_EQ(error_of([] { array_item_to_column(eval("[1, 2]")); }),
            "ValueError: DataFrame data format not recognized");
}

TEST(PythonColumns, ObjectCellsKeepListsAndRefuseCycles) {
  EXPECT_EQ(column_text("np.array([None, None], dtype=object)"), "Utf8: [NA, NA]");
  const std::string lists = column_text("np.array([[1, 2], 'x', b'y'], dtype=object)");
  EXPECT_NE(lists.find("'x'"), std::string::npos) << lists;
  // Cells set one by one so numpy keeps each list as one object.
  const char* one_cell = "(lambda a, l: (a.__setitem__(0, l), a)[1])(np.empty(2, dtype=object), {})";
  auto with_cell = [&](const char* list_expr) {
    std::string e = one_cell;
    return e.replace(e.find("{}"), 2, list_expr);
  };
  EXPECT_EQ(error_of([&] { column_text(with_cell("(lambda l: (l.append(l), l)[1])([])")); }),
            "ValueError: cyclic list cells are not supported");
  EXPECT_EQ(error_of([&] { column_text(with_cell("__import__('functools').reduce(lambda a, _: [a], range(200), 1)")); }),
            "ValueError: list cell nesting exceeds 128 levels");
  EXPECT_EQ(error_of([&] { column_text(with_cell("__import__('functools').reduce(lambda a, _: [a], range(100), 1)")); }),
            "");
}

TEST(PythonColumns, BoolMaskKeys) {
  struct Case {
    const char* expr;
    const char* want;  // "none" or the mask as 0/1 digits
  };
  const Case cases[] = {
      {"'abc'", "none"},
      {"[True, False, True]", "101"},
      {"(False,)", "0"},
      {"[True, 1]", "none"},
      {"[np.True_, False]", "10"},
      {"np.array([True, False])", "10"},
      {"np.array([True, False, True, True])[::2]", "11"},
      {"np.array([], dtype=bool)", ""},
      {"[]", "none"},
      {"()", "none"},
      {"np.array([], dtype=np.int64)", "none"},
      {"np.array([1, 0])", "none"},
      {"np.array([[True], [False]])", "none"},
      {"{True: 1}", "none"},
      {"5", "none"},
  };
  for (const Case& c : cases) {
    auto mask = extract_bool_mask(eval(c.expr));
    std::string got = "none";
    if (mask) {
      got.clear();
      for (auto b : *mask) got += b ? '1' : '0';
    }
    EXPECT_EQ(got, c.want) << c.expr;
    EXPECT_FALSE(PyErr_Occurred()) << c.expr;
  }
}

}  // namespace qv::py::test

namespace qv::py::test {

namespace {

using columnar::Column;
using types::IndexLabel;
using types::Scalar;

index::Index int_index(std::vector<std::int64_t> v) { return index::index_from_int64_vec(std::move(v)); }

frame::Series series_of(std::vector<std::int64_t> labels, std::vector<std::int64_t> values, const char* name = "") {
  return frame::series_new_named(name, int_index(std::move(labels)), columnar::column_from_i64_values(std::move(values)));
}

}  // namespace

TEST(PythonColumns, EngineObjectsBecomeColumns) {
  // A DatetimeIndex with a zone and a NaT label keeps the zone and one missing row.
  index::Index typed = index::index_from_datetime_ns({5, types::kNaT});
  typed.set_tz(std::string("UTC"));
  nb::object dti = new_object(PyDatetimeIndex{PyIndex{{}, typed}, typed});
  EXPECT_EQ(describe(*py_to_engine_column(dti)), "Datetime64 { tz: Some(\"UTC\") }: [dt5, NA]");
  index::Index td = index::index_from_timedelta_ns({7, types::kNaT});
  EXPECT_EQ(describe(*py_to_engine_column(new_object(PyTimedeltaIndex{PyIndex{{}, td}, td}))), "Timedelta64: [td7, NA]");
  EXPECT_EQ(describe(*py_to_engine_column(new_object(PyIndex{{}, int_index({3, 1})}))), "Int64: [3, 1]");
  EXPECT_EQ(describe(*py_to_engine_column(new_object(PyRangeIndex{PyIndex{{}, index::default_range_index(2)}}))),
            "Int64: [0, 1]");
  frame::Series s = series_of({0, 1}, {4, 5});
  EXPECT_EQ(describe(*py_to_engine_column(new_object(PyExtensionArray{{}, s}))), "Int64: [4, 5]");
  EXPECT_FALSE(py_to_engine_column(new_object(PySeries{{}, s})).has_value());
  EXPECT_FALSE(py_to_engine_column(new_object(PyMultiIndex{PyIndex{{}, int_index({1})}, {}})).has_value());
  // Categorical index: codes by first equal category, missing labels and unknown labels -1.
  PyCategoricalIndex ci{PyIndex{{}, index::index_new({IndexLabel::utf8("b"), IndexLabel::null(), IndexLabel::utf8("a")})},
                        {Scalar::utf8("a"), Scalar::utf8("b")}, true};
  std::optional<Column> cat;
  ASSERT_EQ(error_of([&] { cat = py_to_engine_column(new_object(std::move(ci))); }), "");
  ASSERT_TRUE(cat.has_value());
  EXPECT_TRUE(cat->dtype().is(types::DTypeKind::Categorical));
  EXPECT_EQ(columnar::column_len(*cat), 3u);
  EXPECT_FALSE(columnar::validity_is_valid(cat->validity(), 1));
}

TEST(PythonColumns, ConstructorIndexArguments) {
  nb::object plain = new_object(PyIndex{{}, int_index({1, 2})});
  nb::object period = new_object(PyPeriodIndex{PyIndex{{}, int_index({1})}, {}});
  EXPECT_EQ(error_of([&] { extract_plain_index(period); }), "TypeError: a typed index is not a plain Index here");
  EXPECT_EQ(error_of([&] { extract_plain_index(eval("5")); }), "TypeError: 'int' object is not an instance of 'Index'");
  EXPECT_EQ(index::index_len(extract_plain_index(plain)->value), 2u);

  index::Index hinted = int_index({1});
  hinted.set_dtype_hint(index::DtypeHint::Object);
  EXPECT_EQ(plain_index_tag(new_object(PyIndex{{}, hinted})), index::DtypeHint::Object);
  EXPECT_EQ(plain_index_tag(period), index::DtypeHint::None);
  EXPECT_EQ(plain_index_tag(eval("[1]")), index::DtypeHint::None);

  EXPECT_EQ(index::index_len(index_arg_for_data(plain, 2)), 2u);
  EXPECT_EQ(index::index_len(index_arg_for_data(eval("['a', 'b', 'c']"), 3)), 3u);
  EXPECT_EQ(index::index_len(index_arg_for_data(eval("np.arange(4)"), 4)), 4u);
  EXPECT_EQ(error_of([] { index_arg_for_data(eval("['a', 'b']"), 0); }),
            "ValueError: Length of values (0) does not match length of index (2)");
  EXPECT_EQ(error_of([] { index_arg_for_data(eval("5"), 1); }).rfind("TypeError: Index must be a ", 0), 0u);

  const index::Index built = int_index({0, 2, 4});
  auto span = [&](nb::handle data, nb::handle idx, bool frame) {
    auto s = constructed_row_range_span(data, idx, frame, built);
    return s ? fmt::format("({}, {}, {})", s->start, s->stop, s->step) : std::string("none");
  };
  EXPECT_EQ(span(nb::handle(), eval("range(0, 6, 2)"), false), "(0, 6, 2)");
  EXPECT_EQ(span(nb::handle(), plain, false), "none");
  EXPECT_EQ(span(eval("None"), eval("None"), false), "(0, 6, 2)");
  EXPECT_EQ(span(eval("[1, 2, 3]"), nb::handle(), false), "(0, 6, 2)");
  EXPECT_EQ(span(eval("{'a': [1, 2, 3]}"), nb::handle(), false), "none");
  frame::Series r0 = series_of({0}, {1});
  r0.index = index::range_index_from_parts(0, 3, 1);
  r0.values = columnar::column_from_i64_values({1, 2, 3});
  frame::Series r1 = r0;
  r1.index = index::range_index_from_parts(1, 4, 1);
  nb::dict same, differ;
  same["a"] = new_object(PySeries{{}, r0});
  same["b"] = new_object(PySeries{{}, r0});
  differ["a"] = new_object(PySeries{{}, r0});
  differ["b"] = new_object(PySeries{{}, r1});
  EXPECT_EQ(span(same, nb::handle(), true), "(0, 3, 1)");
  EXPECT_EQ(span(differ, nb::handle(), true), "none");
  EXPECT_EQ(span(eval("{'a': [1, 2, 3]}"), nb::handle(), true), "(0, 6, 2)");
}

TEST(PythonColumns, PlainIndexBorrowsAndCategories) {
  nb::object plain = new_object(PyIndex{{}, int_index({1, 2})});
  PyIndex* ix = downcast<PyIndex>(plain);
  ASSERT_TRUE(ix->borrow_flag.try_exclusive());
  EXPECT_EQ(error_of([&] { extract_plain_index(plain); }), "RuntimeError: Already mutably borrowed");
  // A busy index is no information for the quiet readers.
  EXPECT_EQ(plain_index_tag(plain), index::DtypeHint::None);
  ix->borrow_flag.release_exclusive();

  nb::object ci = new_object(PyCategoricalIndex{PyIndex{{}, index::index_new({IndexLabel::utf8("b")})},
                                                {Scalar::utf8("a"), Scalar::utf8("b")}, true});
  auto cats = categorical_index_categories(ci);
  ASSERT_TRUE(cats.has_value());
  EXPECT_TRUE(cats->ordered);
  ASSERT_EQ(cats->labels.size(), 2u);
  EXPECT_EQ(types::label_to_string(cats->labels[1]), "b");
  EXPECT_FALSE(categorical_index_categories(plain).has_value());
  EXPECT_FALSE(categorical_index_categories(eval("['a']")).has_value());
  // A Categorical object gives its own column.
  frame::Series s = series_of({0, 1}, {4, 5});
  EXPECT_EQ(describe(*py_to_engine_column(new_object(PyCategorical{{}, s}))), "Int64: [4, 5]");
}

TEST(PythonColumns, RenamesTheOwnersAxis) {
  nb::object owner = new_object(PySeries{{}, series_of({0, 1}, {1, 2}, "s")});
  rename_owner_index(owner, index::label_name_from_str("rows"), false);
  EXPECT_EQ(downcast<PySeries>(owner)->value.index.name()->text, "rows");
  rename_owner_index(owner, std::nullopt, false);
  EXPECT_FALSE(downcast<PySeries>(owner)->value.index.name().has_value());
  EXPECT_EQ(downcast<PySeries>(owner)->value.name.text, "s");
  // A busy owner is left alone.
  PySeries* s = downcast<PySeries>(owner);
  ASSERT_TRUE(s->borrow_flag.try_shared());
  rename_owner_index(owner, index::label_name_from_str("x"), false);
  s->borrow_flag.release_shared();
  EXPECT_FALSE(s->value.index.name().has_value());
}

TEST(PythonColumns, LinkedIndexNamesRenameTheOwner) {
  nb::object series = new_object(PySeries{{}, series_of({0, 1}, {1, 2}, "s")});
  nb::object linked = new_object(PyLinkedIndex{PyIndex{{}, int_index({0, 1})}, OwnerLink{series, false}});
  linked_index_set_name(linked, eval("'rows'"));
  EXPECT_EQ(downcast<PyLinkedIndex>(linked)->value.name()->text, "rows");
  EXPECT_EQ(downcast<PySeries>(series)->value.index.name()->text, "rows");
  linked_index_set_name(linked, eval("None"));
  EXPECT_FALSE(downcast<PySeries>(series)->value.index.name().has_value());

  nb::object frame = new_object(PyDataFrame{{}, frame::frame_from_column_map(int_index({0}), {})});
  nb::object columns = new_object(PyLinkedIndex{PyIndex{{}, int_index({})}, OwnerLink{frame, true}});
  linked_index_set_name(columns, eval("5"));
  ASSERT_TRUE(downcast<PyDataFrame>(frame)->value.columns.name.has_value());
  EXPECT_EQ(downcast<PyDataFrame>(frame)->value.columns.name->text, "5");
  EXPECT_FALSE(downcast<PyDataFrame>(frame)->value.index.name().has_value());
  // The row axis of a frame owner.
  nb::object rows = new_object(PyLinkedIndex{PyIndex{{}, int_index({0})}, OwnerLink{frame, false}});
  linked_index_set_name(rows, eval("'r'"));
  EXPECT_EQ(downcast<PyDataFrame>(frame)->value.index.name()->text, "r");
  EXPECT_EQ(downcast<PyDataFrame>(frame)->value.columns.name->text, "5");
}

TEST(PythonColumns, MixedZoneData) {
  auto mixed = [](const char* expr) {
    auto c = try_datetime_data_column(eval(expr));
    return c ? describe(*c) : std::string("none");
  };
  EXPECT_EQ(mixed("[datetime.datetime(2020, 1, 1), datetime.datetime(2020, 1, 2)]"), "none");
  EXPECT_EQ(mixed("[datetime.datetime(2020, 1, 1), 5]"), "none");
  EXPECT_EQ(mixed("[datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc), None]"), "none");
  const std::string m = mixed("[datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc), None, "
                              "datetime.datetime(1970, 1, 1, 0, 0, 1)]");
  EXPECT_EQ(m.rfind("Utf8: [", 0), 0u) << m;
  EXPECT_NE(m.find("NA, dt1000000000]"), std::string::npos) << m;
  EXPECT_EQ(mixed("'abc'"), "none");
}

TEST(PythonColumns, PivotKeysBecomeColumns) {
  frame::DataFrame df = frame::frame_from_column_map(int_index({10, 20, 30, 40}), {});
  df = frame::frame_set_column(df, "__qv_pivot_key_0__", columnar::column_from_i64_values({0, 0, 0, 0}));
  std::vector<PivotKeyRename> renames;
  const index::Index rows = df.index;
  PivotContext ctx{df, rows, renames};
  EXPECT_EQ(std::string(nb::str(pivot_key_to_column(ctx, eval("'a'"))).c_str()), "a");
  EXPECT_EQ(std::string(nb::str(pivot_key_to_column(ctx, eval("[1, 2, 3, 4]"))).c_str()), "[1, 2, 3, 4]");
  EXPECT_EQ(std::string(nb::str(pivot_key_to_column(ctx, eval("np.array([1, 2, 3, 4])"))).c_str()), "__qv_pivot_key_0___");
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_FALSE(renames[0].own_name.has_value());
  // A Series key aligns by label, not by position.
  nb::object key = new_object(PySeries{{}, series_of({40, 30, 20, 10}, {4, 3, 2, 1}, "k")});
  EXPECT_EQ(std::string(nb::str(pivot_key_to_column(ctx, key)).c_str()), "__qv_pivot_key_1__");
  ASSERT_EQ(renames.size(), 2u);
  EXPECT_EQ(renames[1].own_name->text, "k");
  EXPECT_EQ(describe(*frame::frame_column(df, "__qv_pivot_key_1__")), "Int64: [1, 2, 3, 4]");
  EXPECT_EQ(error_of([&] { pivot_key_to_column(ctx, eval("np.array([1, 2, 3])")); }),
            "ValueError: Grouper and axis must be same length");
}

TEST(PythonColumns, ElementSteps) {
  EXPECT_EQ(take_position_step(-1, 3), 2u);
  EXPECT_EQ(error_of([] { take_position_step(3, 3); }), "IndexError: indices are out-of-bounds");
  EXPECT_EQ(error_of([] { iloc_position_step(-4, 3); }), "IndexError: iloc cannot enlarge its target object");
  EXPECT_EQ(error_of([] { iloc_position_step(INT64_MIN, 3); }), "IndexError: iloc cannot enlarge its target object");
  EXPECT_EQ(error_of([] { sorter_position_step(-1, 3); }), "ValueError: Sorter index out of range.");

  const ScalarKindKey t = scalar_kind_key(Scalar::boolean(true));
  bool saw = false;
  EXPECT_EQ(types::scalar_debug(*logical_object_step(LogicalOp::And, Scalar::boolean(true), t, &saw)), "Bool(true)");
  EXPECT_EQ(types::scalar_debug(*logical_object_step(LogicalOp::And, Scalar::int64(1), t, &saw)), "Int64(1)");
  EXPECT_FALSE(saw);
  EXPECT_FALSE(logical_object_step(LogicalOp::Or, Scalar::float64(NAN), t, &saw).has_value());
  EXPECT_TRUE(saw);
  EXPECT_EQ(error_of([&] { logical_object_step(LogicalOp::Or, Scalar::utf8("a"), t, nullptr); }),
            "TypeError: unsupported operand type(s) for |: 'str' and 'bool'");
  EXPECT_EQ(scalar_kind_key(Scalar::datetime64(types::kNaT)).kind, ScalarKindKey::Kind::Missing);
  EXPECT_STREQ(scalar_kind_key(Scalar::float64(1.5)).type_name, "float");
  EXPECT_EQ(error_of([] { ewm_time_ns_step(Scalar::datetime64(types::kNaT)); }),
            "ValueError: Cannot convert NaT values to integer");
  EXPECT_TRUE(column_holds_big_whole_float(columnar::column_from_f64_vec({1.0, 1e19})));
  EXPECT_FALSE(column_holds_big_whole_float(columnar::column_from_f64_vec({1.0, 1e18})));

  // Equal labels keep their input order.
  const std::vector<IndexLabel> labels{IndexLabel::int64(2), IndexLabel::int64(1), IndexLabel::float64(2.0),
                                       IndexLabel::int64(1)};
  EXPECT_EQ(order_by_labels(labels, false), (std::vector<std::uint64_t>{1, 3, 0, 2}));
  const std::vector<std::optional<IndexLabel>> pairs{IndexLabel::int64(1), std::nullopt, IndexLabel::int64(0)};
  EXPECT_EQ(order_label_position_pairs(pairs, true), (std::vector<std::uint64_t>{1, 2, 0}));
  EXPECT_EQ(order_label_position_pairs(pairs, false), (std::vector<std::uint64_t>{2, 0, 1}));
  EXPECT_EQ(order_by_u64_keys(std::vector<std::uint64_t>{3, 1, 3, 0}), (std::vector<std::uint64_t>{3, 1, 0, 2}));

  const std::vector<IndexLabel> keys{IndexLabel::utf8("a"), IndexLabel::int64(1)};
  const std::vector<Scalar> vals{Scalar::int64(10), Scalar::int64(20)};
  const std::vector<IndexLabel> look{IndexLabel::float64(1.0), IndexLabel::utf8("z")};
  auto mapped = map_labels_to_values(look, keys, vals);
  EXPECT_EQ(types::scalar_debug(mapped[0]), "Int64(20)");
  EXPECT_TRUE(mapped[1].is_missing());
  index::MultiIndex mi = index::multiindex_new({{IndexLabel::int64(1), IndexLabel::int64(2)},
                                                {IndexLabel::utf8("a"), IndexLabel::utf8("b")}},
                                               {std::nullopt, std::nullopt});
  const std::vector<std::uint64_t> second{1};
  auto at = multiindex_levels_at(mi, second);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(types::label_to_string(at[0][0]), "2");
  EXPECT_EQ(types::label_to_string(at[1][0]), "b");
  frame::DataFrame df = frame::frame_from_column_map(int_index({0}), {{"x", columnar::column_from_i64_values({1})}});
  df.columns.name = index::label_name_from_str("cols");
  ColumnLevels levels = frame_column_levels(df);
  ASSERT_EQ(levels.levels.size(), 1u);
  EXPECT_EQ(types::label_to_string(levels.levels[0][0]), "x");
  EXPECT_EQ(levels.names[0]->text, "cols");
  const std::vector<std::string> texts{"a", "éé", "abc"};
  EXPECT_EQ(pad_label_texts(texts), (std::vector<std::string>{"a  ", "éé ", "abc"}));
}

TEST(PythonColumns, CollectedSequenceRules) {
  const std::vector<std::vector<std::optional<std::string>>> headers{
      {"a", "b", "c", "d"}, {"x", std::nullopt, "y", ""}};
  EXPECT_EQ(header_level_names(3, headers), (std::vector<std::string>{"d", "Unnamed: 3_level_1"}));
  EXPECT_EQ(interval_closed_code("Left"), types::IntervalClosed::Right);
  EXPECT_EQ(interval_closed_code("neither"), types::IntervalClosed::Neither);
  struct TdCase {
    std::int64_t ns;
    const char* want;
  };
  const TdCase tds[] = {{1'500'000'000, "P0DT0H0M1.500S"}, {-1'000'000'000, "P-1DT23H59M59S"},
                        {1'000, "P0DT0H0M0.000001S"},       {1, "P0DT0H0M0.000000001S"},
                        {90'061'000'000'000, "P1DT1H1M1S"}, {types::kNaT + 1, "P-106752DT0H12M43.145224193S"}};
  for (const auto& c : tds) EXPECT_EQ(json_timedelta_value(c.ns, true, 1), c.want) << c.ns;
  EXPECT_EQ(json_timedelta_value(-1'500'000'000, false, 1'000'000'000), "-1");
  EXPECT_EQ(json_datetime_value(500'000'000, true, 3, 1, true), "1970-01-01T00:00:00.500Z");
  EXPECT_EQ(json_datetime_value(500'000'000, true, 0, 1, true), "1970-01-01T00:00:00Z");
  EXPECT_EQ(json_datetime_value(-500'000'000, true, 3, 1, false), "1969-12-31T23:59:59.500");
  EXPECT_EQ(json_datetime_value(-1, false, 0, 1'000'000, false), "-1");
  EXPECT_EQ(datetime_text_at_resolution(123'456'789, false, 3), "1970-01-01 00:00:00.123");
  EXPECT_EQ(datetime_text_at_resolution(123'456'789, true, 3), "1970-01-01");
  EXPECT_EQ(datetime_text_at_resolution(std::nullopt, false, 3), "NaT");
  const Column a = columnar::column_from_f64_vec({1.0, NAN, 3.0});
  const Column b = columnar::column_new(types::DTypeKind::Utf8, {Scalar::utf8("x"), Scalar::utf8("y"), Scalar::null()});
  const Column* cols[] = {&a, &b};
  EXPECT_EQ(completed_row_positions(3, cols), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(completed_row_positions(2, {}), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(merge_visible_names(std::vector<std::string>{"a", "__qv_merge_row_label__", "b"}),
            (std::vector<std::string>{"a", "b"}));
  const std::vector<double> block{1, 2, 3, NAN};
  EXPECT_TRUE(f64_row_scalar(block, 2, 1, 1).is_missing());
  EXPECT_EQ(types::scalar_debug(f64_row_scalar(block, 2, 1, 0)), types::scalar_debug(Scalar::float64(3)));
  EXPECT_EQ(scaled_differences(std::vector<std::int64_t>{INT64_MIN + 1, INT64_MAX}, 2.0)[0], 9223372036854775807.0);
  EXPECT_EQ(describe(bool_bytes_column({0, 2, 1})), "Bool: [F, T, T]");
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(PythonColumns, ObjectSeriesAndZonedRows) {
  using columnar::Column;
  using types::Scalar;
  const index::Index two = index::index_from_int64_vec({0, 1});
  // Text only: a plain clone; an aware datetime is kept as the object it is.
  frame::Series text = frame::series_new_named("t", two, columnar::column_new(types::DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::utf8("b")}));
  EXPECT_EQ(describe(series_convert_object_values(text).values), "Utf8: ['a', 'b']");
  nb::object aware = eval("datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)");
  frame::Series objs = frame::series_new_named(
      "o", two, columnar::column_object_from_scalars({py_object_scalar(aware), Scalar::utf8("x")}));
  frame::Series kept = series_convert_object_values(objs);
  EXPECT_TRUE(py_object_of(columnar::column_values(kept.values)[0].as_object()).is(aware));
  EXPECT_EQ(kept.name.text, "o");
  // Plain dates and naive datetimes become datetimes; a plain date needs no Timestamp class.
  frame::Series dates = frame::series_new_named(
      "d", two,
      columnar::column_object_from_scalars({py_object_scalar(eval("datetime.date(2024, 1, 2)")),
                                            py_object_scalar(eval("datetime.datetime(2024, 1, 2, 3)"))}));
  const frame::Series converted_series = series_convert_object_values(dates);
  const auto converted = columnar::column_values(converted_series.values);
  ASSERT_EQ(converted.size(), 2u);
  EXPECT_EQ(types::scalar_debug(converted[0]), "Datetime64(1704153600000000000)");
  EXPECT_EQ(types::scalar_debug(converted[1]), "Datetime64(1704164400000000000)");

  // Rows of frames with zoned columns get their zone back.
  Column utc = columnar::column_with_dtype(columnar::column_from_datetime_vec({1, 2}), types::DType::datetime64("UTC"));
  Column ints = columnar::column_from_i64_values({7, 8});
  frame::DataFrame both = frame::frame_from_column_map(two, {{"a", utc}, {"b", utc}});
  frame::Series row = frame::series_new_named(
      "0", index::index_new({types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b")}),
      columnar::column_from_datetime_vec({1, 1}));
  EXPECT_EQ(describe(row_series_restore_zones(both, row).values), "Datetime64 { tz: Some(\"UTC\") }: [dt1, dt1]");
  frame::DataFrame mixed = frame::frame_from_column_map(two, {{"a", utc}, {"b", ints}});
  frame::Series mixed_row = frame::series_new_named(
      "0", index::index_new({types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b")}),
      columnar::column_object_from_scalars({Scalar::datetime64(1), Scalar::int64(7)}));
  frame::Series restored = row_series_restore_zones(mixed, mixed_row);
  const auto values = columnar::column_values(restored.values);
  ASSERT_EQ(values.size(), 2u);
  ASSERT_TRUE(values[0].is(types::ScalarTag::Object));
  const PyTimestamp* ts = downcast<PyTimestamp>(py_object_of(values[0].as_object()));
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->zone.value_or(""), "UTC");
  EXPECT_EQ(types::scalar_debug(values[1]), "Int64(7)");
  // Nothing applies without zoned columns.
  frame::DataFrame plain = frame::frame_from_column_map(two, {{"b", ints}});
  frame::Series one = frame::series_new_named("0", index::index_new({types::IndexLabel::utf8("b")}),
                                              columnar::column_from_i64_values({7}));
  EXPECT_EQ(describe(row_series_restore_zones(plain, one).values), "Int64: [7]");
}

TEST(PythonToNumpy, ObjectColumnOfZonedDatetimes) {
  using types::Scalar;
  auto entries = [](std::vector<Scalar> values) {
    auto got = object_column_tz_datetimes(columnar::column_object_from_scalars(std::move(values)));
    if (!got) return std::string("none");
    std::string out;
    for (const auto& e : *got) {
      if (e.kind == TzDatetimeEntry::Kind::Missing) out += "- ";
      else if (e.kind == TzDatetimeEntry::Kind::Naive) out += fmt::format("{} ", e.ns);
      else out += fmt::format("{}@{} ", e.ns, e.zone);
    }
    return out;
  };
  const Scalar utc = py_object_scalar(eval("datetime.datetime(1970, 1, 1, 0, 0, 1, tzinfo=datetime.timezone.utc)"));
  const Scalar naive = py_object_scalar(eval("datetime.datetime(1970, 1, 1, 0, 0, 2)"));
  EXPECT_EQ(entries({utc, Scalar::null(), utc}), "1000000000@UTC - 1000000000@UTC ");
  EXPECT_EQ(entries({naive, Scalar::null()}), "none");
  EXPECT_EQ(entries({utc, Scalar::int64(1)}), "none");
  EXPECT_EQ(entries({utc, naive}), "1000000000@UTC 2000000000 ");
  EXPECT_EQ(entries({Scalar::utf8("a")}), "none");
  // A fixed offset gives the UTC instant with the offset's zone text; Timestamp objects and
  // NaT are read as they are.
  const Scalar plus_one = py_object_scalar(
      eval("datetime.datetime(1970, 1, 1, 1, 0, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))"));
  const Scalar paris = py_object_scalar(new_object(PyTimestamp{{}, std::string("Europe/Paris"), 7, StampUnit::ns}));
  const Scalar nat = py_object_scalar(eval("qv.NaT"));
  EXPECT_EQ(entries({plus_one, nat, paris, Scalar::datetime64(3)}), "0@UTC+01:00 - 7@Europe/Paris 3 ");
}

}  // namespace qv::py::test

namespace qv::py::test {

namespace {

// One numpy array per layout, all holding the values of np.array(v, dtype=d).
nb::object layouts_of(const char* dtype, const char* values) {
  static PyObject* fn = make(R"(
import numpy as np
def layouts(d, v):
    base = np.array(v, dtype=d)
    return {
        'contiguous': base,
        'strided': np.repeat(base, 2)[::2],
        'reversed': base[::-1].copy()[::-1],
        'fortran row': np.asfortranarray(np.stack([base, base]))[0],
        'swapped': base.astype(base.dtype.newbyteorder()),
        'misaligned': np.frombuffer(b'\x00' + base.tobytes(), dtype=d, offset=1),
        'empty': base[:0],
    }
result = layouts
)").release().ptr();
  return nb::handle(fn)(dtype, eval(values));
}

std::string str_of(nb::handle obj) { return nb::str(obj).c_str(); }

}  // namespace

// Every numeric dtype in every layout numpy hands out reads back as the same values, and
// comes back as a new array of the same dtype.
TEST(PythonColumns, NumpyDtypesAndLayoutsRoundTrip) {
  struct Case {
    const char* dtype;
    const char* values;
  };
  const Case cases[] = {
      {"int8", "[-128, -1, 0, 127]"},
      {"int16", "[-32768, 5, 32767]"},
      {"int32", "[-2**31, 7, 2**31 - 1]"},
      {"int64", "[-2**63, 7, 2**63 - 1]"},
      {"uint8", "[0, 255, 3]"},
      {"uint16", "[0, 65535]"},
      {"uint32", "[0, 2**32 - 1]"},
      {"uint64", "[0, 2**63 - 1]"},
      {"float32", "[-1.5, math.nan, math.inf, 3.25]"},
      {"float64", "[-1.5, math.nan, -math.inf, 1e300]"},
      {"bool", "[True, False, True]"},
  };
  nb::object shares = eval("np.shares_memory");
  for (const Case& c : cases) {
    nb::dict arrays = nb::cast<nb::dict>(layouts_of(c.dtype, c.values));
    for (auto [name, src] : arrays) {
      const std::string where = std::string(c.dtype) + " " + str_of(name);
      nb::object back;
      ASSERT_EQ(error_of([&] { back = column_to_numpy(*py_to_engine_column(src)); }), "") << where;
      EXPECT_EQ(str_of(back.attr("dtype").attr("name")), c.dtype) << where;
      EXPECT_EQ(str_of(back.attr("tolist")()), str_of(src.attr("tolist")())) << where;
      EXPECT_TRUE(nb::cast<bool>(back.attr("flags").attr("writeable"))) << where;
      EXPECT_FALSE(nb::cast<bool>(shares(back, src))) << where;
    }
  }
}

TEST(PythonColumns, NumpyTimeUnitsAndLayouts) {
  struct Case {
    const char* dtype;
    const char* values;
    const char* back;
  };
  const Case cases[] = {
      {"datetime64[ns]", "['1970-01-01T00:00:01', 'NaT', '2020-02-29T12:00:00.000000001']", "datetime64[ns]"},
      {"datetime64[s]", "['1969-12-31T23:59:59', 'NaT', '2262-04-11']", "datetime64[ns]"},
      {"datetime64[us]", "['2000-01-01T00:00:00.000001', 'NaT']", "datetime64[ns]"},
      {"timedelta64[ns]", "[1, 'NaT', -5]", "timedelta64[ns]"},
      {"timedelta64[ms]", "[1, 'NaT', -5]", "timedelta64[ns]"},
  };
  for (const Case& c : cases) {
    nb::dict arrays = nb::cast<nb::dict>(layouts_of(c.dtype, c.values));
    for (auto [name, src] : arrays) {
      const std::string where = std::string(c.dtype) + " " + str_of(name);
      std::optional<columnar::Column> col;
      ASSERT_EQ(error_of([&] { col = py_to_engine_column(src); }), "") << where;
      ASSERT_TRUE(col.has_value()) << where;
      // NaT rows are missing rows of the column.
      const std::uint64_t nat = nb::cast<std::uint64_t>(eval("np.isnat")(src).attr("sum")());
      EXPECT_EQ(columnar::column_len(*col) - columnar::validity_count_valid(col->validity()), nat) << where;
      nb::object back = column_to_numpy(*col);
      EXPECT_EQ(str_of(back.attr("dtype").attr("name")), c.back) << where;
      EXPECT_EQ(str_of(back.attr("view")("int64").attr("tolist")()),
                str_of(src.attr("astype")(back.attr("dtype")).attr("view")("int64").attr("tolist")()))
          << where;
    }
  }
}

// An object named ndarray whose buffer does not hold what its dtype says: the buffer
// error names the element type, other reads fail with their own error, and the buffer is
// released on every path (a bytearray cannot grow while exported).
TEST(PythonColumns, ForeignBuffersAreCheckedAndReleased) {
  nb::object fake = make(R"(
import numpy as np
def fake(**attrs):
    attrs.setdefault('ndim', 1)
    return type('ndarray', (bytearray,), attrs)(b'\x01\x02\x03\x04\x05\x06\x07\x08')
result = fake
)");
  struct Case {
    const char* attrs;
    const char* want;
  };
  const Case cases[] = {
      {"{'dtype': np.dtype('int64')}", "BufferError: buffer contents are not compatible with i64"},
      {"{'dtype': np.dtype('int16')}", "BufferError: buffer contents are not compatible with i16"},
      {"{'dtype': np.dtype('uint64')}", "BufferError: buffer contents are not compatible with u64"},
      {"{'dtype': np.dtype('float32')}", "BufferError: buffer contents are not compatible with f32"},
      {"{'dtype': np.dtype('float64')}", "BufferError: buffer contents are not compatible with f64"},
      {"{'dtype': np.dtype('bool')}", "AttributeError: 'ndarray' object has no attribute 'view'"},
      {"{'dtype': np.dtype('datetime64[ns]')}", "AttributeError: 'ndarray' object has no attribute 'astype'"},
      {"{'dtype': np.dtype('int64').newbyteorder()}", "AttributeError: 'ndarray' object has no attribute 'tolist'"},
      {"{}", "AttributeError: 'ndarray' object has no attribute 'dtype'"},
      {"{'ndim': 2, 'shape': (2, 4)}", "ValueError: Data must be 1-dimensional, got ndarray of shape (2, 4) instead"},
      {"{'ndim': 'one'}", "TypeError: an integer is required"},
  };
  for (const Case& c : cases) {
    nb::object obj = fake(**nb::cast<nb::dict>(eval(c.attrs)));
    EXPECT_EQ(error_of([&] { py_to_engine_column(obj); }), c.want) << c.attrs;
    EXPECT_FALSE(PyErr_Occurred()) << c.attrs;
    EXPECT_EQ(error_of([&] { obj.attr("extend")(nb::bytes("x", 1)); }), "") << c.attrs;
  }
  // One byte per element matches a uint8 dtype: the bytes themselves.
  nb::object bytes = fake(**nb::cast<nb::dict>(eval("{'dtype': np.dtype('uint8')}")));
  EXPECT_EQ(describe(*py_to_engine_column(bytes)), "Int64/w3: [1, 2, 3, 4, 5, 6, 7, 8]");
}

// A callback that empties the list while it is read: the walk stops at the list's current
// length instead of reading freed items.
TEST(PythonColumns, NumpyScalarListChangedByACallback) {
  nb::object lst = make(R"(
import numpy as np
lst = []
class S:
    @property
    def dtype(self):
        lst.clear()
        return np.dtype('int8')
S.__module__ = 'numpy'
lst.extend([S(), S(), S()])
result = lst
)");
  std::optional<columnar::Column> col;
  EXPECT_EQ(error_of([&] { col = numpy_scalar_list_to_column(lst); }), "");
  EXPECT_FALSE(col.has_value());
  EXPECT_EQ(nb::len(lst), 0u);
}

TEST(PythonColumns, RegisteredSequencesAreMasks) {
  nb::object key = make(R"(
import collections.abc
class Bits:
    def __iter__(self): return iter([True, False])
    def __len__(self): return 2
collections.abc.Sequence.register(Bits)
result = Bits()
)");
  auto mask = extract_bool_mask(key);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(*mask, (std::vector<std::uint8_t>{1, 0}));
  // Not registered: not a sequence, so not a mask.
  EXPECT_FALSE(extract_bool_mask(make("result = type('B', (), {'__iter__': lambda s: iter([True])})()")).has_value());
  EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(PythonColumnsTimeUnits, CoarseUnitsOutOfNanosecondRangeAreRefusedNotWrapped) {
  EXPECT_EQ(error_of([] { py_to_engine_column(eval("np.array(['2300-01-01'], 'datetime64[s]')")); }),
            "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00");
  EXPECT_EQ(error_of([] { py_to_engine_column(eval("np.array([1, 200000], 'timedelta64[D]')")); }),
            "OutOfBoundsTimedelta: Cannot cast 200000 days, 0:00:00 to unit='ns' without overflow.");
  // In range, with NaT, in coarse and fine units: converted, NaT missing.
  for (const char* expr : {"np.array(['2000-01-01', 'NaT'], 'datetime64[D]')",
                           "np.array([5, 'NaT'], 'timedelta64[ps]')"}) {
    std::optional<columnar::Column> col = py_to_engine_column(eval(expr));
    ASSERT_TRUE(col.has_value()) << expr;
    EXPECT_EQ(columnar::column_len(*col), 2u) << expr;
  }
}

}  // namespace qv::py::test
