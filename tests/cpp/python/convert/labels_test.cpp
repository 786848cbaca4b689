// Python values to labels and label names, label orderings and debug texts.
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/multi_index.h"
#include "python/convert/to_scalar.h"
#include "python/convert/debug_text.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python_test_support.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::py::test {

using types::IndexLabel;
using types::NullKind;
using types::Scalar;

namespace {

std::string label_of(const std::string& expr) { return label_debug_text(py_to_index_label(eval(expr))); }

std::vector<std::uint64_t> iota(std::size_t n) {
  std::vector<std::uint64_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

}  // namespace

TEST(PyToLabel, Kinds) {
  const std::pair<const char*, const char*> cases[] = {
      {"None", "Null(Null)"},
      {"qv.NA", "Null(Null)"},
      {"qv.NaT", "Null(NaT)"},
      {"float('nan')", "Null(NaN)"},
      {"True", "Bool(true)"},
      {"np.bool_(True)", "Bool(true)"},
      {"np.int64(3)", "Int64(3)"},
      {"2**70", "Float64(OrderedF64(1.1805916207174113e21))"},
      {"1.5", "Float64(OrderedF64(1.5))"},
      {"'a\"b'", "Utf8(\"a\\\"b\")"},
      {"datetime.datetime(2020, 1, 1)", "Datetime64(1577836800000000000)"},
      // An aware datetime ends as the label of its UTC instant.
      {"datetime.datetime(2020, 1, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))",
       "Datetime64(1577836800000000000)"},
      {"datetime.timedelta(seconds=1)", "Timedelta64(1000000000)"},
      // numpy datetime64 has no name test here: it unwraps through item() to a datetime.
      {"np.datetime64('2020-01-01T00:00:00.000001')", "Datetime64(1577836800000001000)"},
  };
  for (const auto& [expr, want] : cases) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(label_of(expr), want);
  }
  // Values that fit no kind are kept as Object labels holding the object.
  for (const char* expr : {"(1, 'a')", "type('U', (), {})()"}) {
    nb::object v = eval(expr);
    IndexLabel l = py_to_index_label(v);
    ASSERT_TRUE(l.is(types::IndexLabelKind::Object));
    EXPECT_TRUE(label_to_py(l).is(v));
  }
  EXPECT_TRUE(py_to_index_label(eval("[1, 2]")).is(types::IndexLabelKind::Object));

  PyInterval both_nan;
  both_nan.left = NAN;
  both_nan.right = NAN;
  EXPECT_EQ(label_debug_text(py_to_index_label(new_object(std::move(both_nan)))), "Null(NaN)");
  PyInterval one_nan;
  one_nan.left = 0;
  one_nan.right = NAN;
  EXPECT_TRUE(py_to_index_label(new_object(std::move(one_nan))).is(types::IndexLabelKind::Interval));
}

// numpy scalars as labels: no name tests here, so each goes through the generic protocols.
TEST(PyToLabel, NumpyScalarKinds) {
  const std::pair<const char*, const char*> cases[] = {
      {"np.int8(-3)", "Int64(-3)"},
      {"np.uint32(7)", "Int64(7)"},
      {"np.uint64(2**63)", "Float64(OrderedF64(9.223372036854776e18))"},
      {"np.float32(0.5)", "Float64(OrderedF64(0.5))"},
      {"np.float64('nan')", "Null(NaN)"},
      {"np.bool_(False)", "Bool(false)"},
      {"np.str_('s')", "Utf8(\"s\")"},
      // numpy's time scalars are read in nanoseconds, never as the numbers they convert to.
      {"np.timedelta64(5, 's')", "Timedelta64(5000000000)"},
      {"np.datetime64(1, 'us')", "Datetime64(1000)"},
      {"np.datetime64('NaT')", "Null(NaT)"},
  };
  for (const auto& [expr, want] : cases) {
    SCOPED_TRACE(expr);
    const IndexLabel l = py_to_index_label(eval(expr));
    EXPECT_EQ(label_debug_text(l), want);
    EXPECT_EQ(label_debug_text(py_to_index_label(label_to_py(l))), want);
  }
}

TEST(PyToLabel, Errors) {
  EXPECT_EQ(error_of([] { py_to_index_label(eval("np.array([1, 2])")); }),
            "TypeError: Cannot convert ndarray to IndexLabel");
  EXPECT_EQ(error_of([] { py_to_index_label(eval("type('Loop', (), {'item': lambda self: self})()")); }),
            "TypeError: Cannot convert Loop to IndexLabel");
  EXPECT_EQ(error_of([] { py_to_index_label(eval("datetime.datetime(2300, 1, 1)")); }),
            "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00");
  EXPECT_EQ(error_of([] { py_to_index_label(eval("(lambda l: (l.append(l), l)[1])([])")); }),
            "ValueError: cyclic list cells are not supported");
}

TEST(PyToLabel, UnreadableTypeNameAfterFailedItem) {
  nb::object v = eval(
      "type('M', (type,), {'__name__': property(lambda s: 1 / 0)})('X', (), {'item': lambda s: 1 / 0})()");
  EXPECT_EQ(error_of([&] { py_to_index_label(v); }), "ZeroDivisionError: division by zero");
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(PyToLabel, ScalarToLabelKeepsMissingKinds) {
  EXPECT_EQ(label_debug_text(py::scalar_to_index_label(Scalar::null(NullKind::NaT))), "Null(NaT)");
  EXPECT_TRUE(std::isnan(py::scalar_to_index_label(Scalar::float64(NAN)).as_f64()));
  const Scalar obj = Scalar::object(types::ObjectValue::bytes("x"));
  EXPECT_TRUE(py::scalar_to_index_label(obj).as_object().same_block(obj.as_object()));
}

TEST(LabelNames, FromPython) {
  EXPECT_EQ(py_to_label_name(eval("None")).text, "");
  EXPECT_FALSE(py_to_label_name(eval("None")).label);
  auto x = py_to_label_name(eval("'x'"));
  EXPECT_EQ(x.text, "x");
  EXPECT_FALSE(x.label);
  auto three = py_to_label_name(eval("3"));
  EXPECT_EQ(three.text, "3");
  ASSERT_TRUE(three.label);
  EXPECT_EQ(label_debug_text(*three.label), "Int64(3)");
  // A label conversion failure falls back to the object's text.
  auto far = py_to_label_name(eval("datetime.datetime(2300, 1, 2, 3, 4, 5)"));
  EXPECT_EQ(far.text, "2300-01-02 03:04:05");
  EXPECT_FALSE(far.label);
  EXPECT_FALSE(PyErr_Occurred());
  EXPECT_EQ(error_of([] {
              py_to_label_name(eval("type('B', (), {'item': lambda s: 1 / 0, '__str__': lambda s: 1 / 0})()"));
            }),
            "ZeroDivisionError: division by zero");

  auto names = py_names_to_label_names(eval("['a', None, 2]"));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0]->text, "a");
  EXPECT_FALSE(names[1]);
  EXPECT_EQ(names[2]->text, "2");

  auto mapped = map_label_names(names, eval("lambda n: None if n == 'a' else (n, 'x')"));
  ASSERT_EQ(mapped.size(), 3u);
  EXPECT_FALSE(mapped[0]);
  EXPECT_EQ(mapped[1]->text, "(None, x)");
  EXPECT_EQ(mapped[2]->text, "(2, x)");
  EXPECT_EQ(error_of([&] { map_label_names(names, eval("lambda n: 1 / 0")); }),
            "ZeroDivisionError: division by zero");
}

TEST(LabelNames, TupleKeys) {
  auto keys = tuple_key_to_level_keys(eval("('a', slice(None, 'c'), ['x', 'y'], slice(1, 5, 2))"));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(label_debug_text(std::get<IndexLabel>(keys[0])), "Utf8(\"a\")");
  const auto& r = std::get<LabelRange>(keys[1]);
  EXPECT_FALSE(r.start);
  EXPECT_EQ(label_debug_text(*r.stop), "Utf8(\"c\")");
  EXPECT_EQ(std::get<std::vector<IndexLabel>>(keys[2]).size(), 2u);
  const auto& stepped = std::get<LabelRange>(keys[3]);
  EXPECT_EQ(label_debug_text(*stepped.start), "Int64(1)");
  EXPECT_EQ(label_debug_text(*stepped.stop), "Int64(5)");
  EXPECT_EQ(error_of([] { tuple_key_to_level_keys(eval("(np.array([1, 2]),)")); }),
            "TypeError: Cannot convert ndarray to IndexLabel");
}

TEST(LabelOrder, Orderings) {
  std::vector<std::uint64_t> keys = {2, 0, 2, 1};
  auto pos = iota(4);
  sort_positions_by_key(pos, keys);
  EXPECT_EQ(pos, (std::vector<std::uint64_t>{1, 3, 0, 2}));

  // Rows (a, 1), (a, 2), (NaN, 0), (b, 0).
  std::vector<std::vector<IndexLabel>> levels = {
      {IndexLabel::utf8("a"), IndexLabel::utf8("a"), IndexLabel::null(NullKind::NaN), IndexLabel::utf8("b")},
      {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(0), IndexLabel::int64(0)},
  };
  std::vector<LevelSortKey> asc_desc = {{0, true}, {1, false}};
  auto sorted = [&](std::vector<LevelSortKey> ks, bool na_first) {
    auto p = iota(4);
    sort_rows_by_levels(p, OrderRowsByLevels{ks, levels, na_first});
    return p;
  };
  EXPECT_EQ(sorted(asc_desc, false), (std::vector<std::uint64_t>{1, 0, 3, 2}));
  EXPECT_EQ(sorted(asc_desc, true), (std::vector<std::uint64_t>{2, 1, 0, 3}));
  EXPECT_EQ(sorted({{0, false}}, true), (std::vector<std::uint64_t>{2, 3, 0, 1}));
  EXPECT_EQ(sorted({{0, false}}, false), (std::vector<std::uint64_t>{3, 0, 1, 2}));

  std::vector<IndexLabel> abc = {IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("c")};
  std::vector<Scalar> order = {Scalar::utf8("c"), Scalar::utf8("a"), Scalar::utf8("b")};
  pos = iota(3);
  sort_labels_by_value_order(pos, abc, &order);
  EXPECT_EQ(pos, (std::vector<std::uint64_t>{2, 0, 1}));
  pos = iota(3);
  sort_labels_by_value_order(pos, abc, nullptr);
  EXPECT_EQ(pos, (std::vector<std::uint64_t>{0, 1, 2}));
  // A value order that leaves a label out is no total order; the sort still permutes.
  std::vector<Scalar> partial = {Scalar::utf8("c"), Scalar::utf8("a")};
  pos = {1, 2, 0, 1, 2, 0};
  std::vector<IndexLabel> six = {abc[0], abc[1], abc[2], abc[0], abc[1], abc[2]};
  pos = iota(6);
  sort_labels_by_value_order(pos, six, &partial);
  auto check = pos;
  std::sort(check.begin(), check.end());
  EXPECT_EQ(check, iota(6));

  NameTable table = {{"b", 0}, {"a", 1}};
  std::vector<IndexLabel> named = {IndexLabel::utf8("zz"), IndexLabel::utf8("a"), IndexLabel::utf8("b"),
                                   IndexLabel::utf8("yy")};
  pos = iota(4);
  sort_positions_by_name_table(pos, named, table);
  EXPECT_EQ(pos, (std::vector<std::uint64_t>{2, 1, 0, 3}));
  // The closure forms agree with the sorts.
  EXPECT_TRUE((OrderPositionsByNameTable{named, &table}(2, 1)));
  EXPECT_FALSE((OrderPositionsByNameTable{named, &table}(0, 3)));
  EXPECT_TRUE((OrderLabelsByValueOrder{abc, &order}(2, 0)));
  EXPECT_TRUE((OrderPositionsByLabel{abc}(0, 1)));
  // A position past the data is a panic, not a wild read.
  pos = {0, 7};
  EXPECT_THROW(sort_positions_by_label(pos, abc), qv::Panic);
}

TEST(LabelOrder, FactorizeKeys) {
  FactorizeTable table;
  auto [it1, new1] = factorize_key_lookup(table, FactorizeKey{std::int64_t{1}, 7});
  EXPECT_TRUE(new1);
  it1->second = 10;
  // Same hash, other kinds: never equal, even when they print alike.
  EXPECT_TRUE(factorize_key_lookup(table, FactorizeKey{std::string("1"), 7}).second);
  EXPECT_TRUE(factorize_key_lookup(table, FactorizeKey{FloatBits{1}, 7}).second);
  EXPECT_TRUE(factorize_key_lookup(table, FactorizeKey{IndexLabel::int64(1), 7}).second);
  auto [it2, new2] = factorize_key_lookup(table, FactorizeKey{std::int64_t{1}, 7});
  EXPECT_FALSE(new2);
  EXPECT_EQ(it2->second, 10u);
  // Labels compare by label equality: 1.0 finds the Int64 label 1.
  EXPECT_FALSE(factorize_key_lookup(table, FactorizeKey{IndexLabel::float64(1.0), 7}).second);
  EXPECT_EQ(table.size(), 4u);
}

TEST(DebugTexts, EngineValues) {
  const types::PeriodValue p{600, types::PeriodFreq{types::PeriodFreqKind::Monthly, 0}};
  const types::IntervalValue iv{0, 1, types::IntervalClosed::Right, types::IntervalSubtype::Int64};
  const std::pair<IndexLabel, const char*> cases[] = {
      {IndexLabel::utf8("a"), "Utf8(\"a\")"},
      {IndexLabel::utf8("q\"\\\n"), "Utf8(\"q\\\"\\\\\\n\")"},
      {IndexLabel::float64(1.0), "Float64(OrderedF64(1.0))"},
      {IndexLabel::int64(-5), "Int64(-5)"},
      {IndexLabel::boolean(false), "Bool(false)"},
      {IndexLabel::null(NullKind::NaT), "Null(NaT)"},
      {IndexLabel::period(p), "Period(Period { ordinal: 600, freq: Monthly })"},
      {IndexLabel::interval(iv), "Interval(Interval { left: 0.0, right: 1.0, closed: Right, subtype: Int64 })"},
  };
  for (const auto& [label, want] : cases) EXPECT_EQ(label_debug_text(label), want);
  EXPECT_EQ(period_debug_text(p), "Period { ordinal: 600, freq: Monthly }");
  EXPECT_EQ(interval_debug_text(iv), "Interval { left: 0.0, right: 1.0, closed: Right, subtype: Int64 }");
  EXPECT_EQ(null_kind_debug_text(NullKind::NaN), "NaN");
  EXPECT_EQ(dtype_debug_text(types::DType(types::DTypeKind::Int64Nullable)), "Int64Nullable");
}

TEST(Walks, BitwiseSteps) {
  EXPECT_EQ(int_bitwise_step(Scalar::int64(6), Scalar::int64(3), "int", BitOp::And), 2);
  EXPECT_EQ(int_bitwise_step(Scalar::boolean(true), Scalar::int64(2), "int", BitOp::Or), 3);
  EXPECT_EQ(int_bitwise_step(Scalar::int64(5), Scalar::boolean(true), "bool", BitOp::Xor), 4);
  EXPECT_FALSE(int_bitwise_step(Scalar::int64(5), Scalar::null(), "NoneType", BitOp::And));
  EXPECT_FALSE(int_bitwise_step(Scalar::utf8("x"), Scalar::int64(1), "int", BitOp::And));
  EXPECT_EQ(error_of([] { int_bitwise_step(Scalar::int64(1), Scalar::utf8("a"), "str", BitOp::Or); }),
            "TypeError: unsupported operand type(s) for |: 'int' and 'str'");

  auto both = bitwise_pair_step(Scalar::boolean(true), 'b', Scalar::boolean(false), 'b', BitOp::Or);
  EXPECT_EQ(types::scalar_debug(*both), "Bool(true)");
  auto mixed = bitwise_pair_step(Scalar::boolean(true), 'b', Scalar::int64(6), 'i', BitOp::Xor);
  EXPECT_EQ(types::scalar_debug(*mixed), "Int64(7)");
  EXPECT_FALSE(bitwise_pair_step(Scalar::null(NullKind::NaN), 'f', Scalar::int64(6), 'i', BitOp::And));
  EXPECT_EQ(error_of([] { bitwise_pair_step(Scalar::float64(1.5), 'f', Scalar::boolean(true), 'b', BitOp::And); }),
            "TypeError: unsupported operand type(s) for &: 'float' and 'bool'");
  EXPECT_EQ(error_of([] {
              bitwise_pair_step(Scalar::datetime64(0), 'O', Scalar::utf8("s"), 'O', BitOp::And);
            }),
            "TypeError: unsupported operand type(s) for &: 'Timestamp' and 'str'");
}

TEST(Walks, LevelsAndKeyedPositions) {
  index::MultiIndex mi = index::multiindex_new(
      {{IndexLabel::utf8("b"), IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::null(NullKind::NaN)},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(1), IndexLabel::float64(1.0)}},
      {index::label_name_from_str("k"), std::nullopt});
  nb::tuple row = multiindex_row_tuples(mi, 1);
  EXPECT_TRUE(row.equal(eval("('a', 2)")));
  auto uniq = multiindex_level_sorted_unique(mi, 0);
  ASSERT_EQ(uniq.size(), 3u);
  EXPECT_EQ(label_debug_text(uniq[0]), "Utf8(\"a\")");
  EXPECT_EQ(label_debug_text(uniq[1]), "Utf8(\"b\")");
  // Int64 1 and Float64 1.0 are one label.
  EXPECT_EQ(multiindex_level_sorted_unique(mi, 1).size(), 2u);
  EXPECT_EQ(error_of([&] { multiindex_level_labels(mi, 5); }).rfind("IndexError", 0), 0u);

  index::LabelPositionMap positions;
  positions.emplace(IndexLabel::utf8("x"), 4);
  EXPECT_EQ(keyed_sort_positions(IndexLabel::utf8("x"), positions), 4u);
  EXPECT_EQ(error_of([&] { keyed_sort_positions(IndexLabel::utf8("y"), positions); }),
            "RuntimeError: keyed sort lost its position label: Utf8(\"y\")");

  index::Index a = index::index_new({IndexLabel::int64(1)});
  index::Index b = index::index_new({IndexLabel::int64(2)});
  a.set_name(index::label_name_from_str("n"));
  b.set_name(index::label_name_from_str("n"));
  std::vector<const index::Index*> both = {&a, &b};
  EXPECT_EQ(common_level_names(both, 0)->text, "n");
  b.set_name(index::label_name_from_str("m"));
  EXPECT_FALSE(common_level_names(both, 0));
  EXPECT_FALSE(common_level_names(both, 1));
}

}  // namespace qv::py::test

namespace qv::py::test {

namespace {

frame::Series mixed_label_series() {
  return frame::series_new(index::label_name_from_str("s"),
                           index::index_new({IndexLabel::int64(1), IndexLabel::utf8("b"), IndexLabel::int64(1)}),
                           columnar::column_from_scalars({Scalar::float64(1.5), Scalar::null(NullKind::NaN),
                                                          Scalar::float64(3.5)}));
}

}  // namespace

TEST(Walks, ValuesAtLabels) {
  const frame::Series s = mixed_label_series();
  // The first row with the label; Float64 1.0 finds the Int64 label 1 by label equality.
  EXPECT_EQ(types::scalar_debug(value_at_label_per_series(s, IndexLabel::float64(1.0), false)), "Float64(1.5)");
  EXPECT_EQ(types::scalar_debug(value_at_label_per_series(s, IndexLabel::utf8("zz"), false)), "Null(NaN)");
  EXPECT_EQ(types::scalar_debug(value_at_label_per_series(s, IndexLabel::utf8("zz"), true)), "Float64(NaN)");
  EXPECT_EQ(types::scalar_debug(value_at_label_per_series(s, IndexLabel::utf8("b"), true)), "Float64(NaN)");

  const index::LabelPositionMap positions = index::index_label_first_positions(s.index);
  EXPECT_EQ(types::scalar_debug(value_at_label_lookup(s, positions, IndexLabel::int64(1))), "Float64(1.5)");
  EXPECT_EQ(types::scalar_debug(value_at_label_lookup(s, positions, IndexLabel::int64(9))), "Null(NaN)");

  EXPECT_EQ(label_debug_text(row_key_labels(s.index, 1).at(0)), "Utf8(\"b\")");
  EXPECT_THROW(row_key_labels(s.index, 3), qv::Panic);
}

TEST(ValuePredicates, SeriesObjects) {
  nb::object a = new_object(PySeries{{}, mixed_label_series()});
  nb::object b = new_object(PySeries{{}, mixed_label_series()});
  nb::list two;
  two.append(a);
  two.append(b);
  EXPECT_TRUE(is_list_of_series(two));
  nb::list with_int;
  with_int.append(a);
  with_int.append(nb::int_(1));
  EXPECT_FALSE(is_list_of_series(with_int));
  EXPECT_FALSE(is_list_of_series(nb::make_tuple(a, b)));
  EXPECT_TRUE(is_one_dimensional(a));
  // A Series being changed is not taken.
  PySeries* p = downcast<PySeries>(a);
  ExclusiveRef<PySeries> busy = borrow_exclusive(*p);
  EXPECT_FALSE(is_list_of_series(two));
}

}  // namespace qv::py::test

namespace qv::py::test {

namespace {

frame::DataFrame keyed_frame() {
  frame::ColumnMap cols;
  cols.emplace("0", columnar::column_from_f64_vec({1.0}));
  cols.emplace("b", columnar::column_from_f64_vec({2.0}));
  frame::ColumnLabels labels = frame::column_labels_from_names({"0", "b"});
  labels.label_map = std::make_shared<const frame::LabelMap>(frame::LabelMap{{"0", IndexLabel::int64(0)}});
  return frame::frame_new_with_labels(index::index_new({IndexLabel::int64(0)}), std::nullopt, std::move(cols),
                                      std::move(labels), std::nullopt);
}

std::string keys_of(const nb::dict& d) { return nb::str(nb::list(d.keys())).c_str(); }

}  // namespace

TEST(ColumnKeys, ExtractColumnNames) {
  using V = std::vector<std::string>;
  EXPECT_EQ(extract_column_names(std::nullopt), V{});
  EXPECT_EQ(extract_column_names(eval("None")), V{});
  EXPECT_EQ(extract_column_names(eval("'a'")), V{"a"});
  EXPECT_EQ(extract_column_names(eval("['a', 1]")), (V{"a", "1"}));
  EXPECT_EQ(extract_column_names(eval("('a', 'b')")), (V{"a", "b"}));
  EXPECT_EQ(extract_column_names(eval("2.5")), V{"2.5"});
  EXPECT_EQ(extract_column_names(eval("{'k': 1, 'j': 2}")), (V{"k", "j"}));
  EXPECT_EQ(error_of([] { extract_column_names(eval("[type('E', (), {'__str__': lambda s: 1 / 0})()]")); }),
            "ZeroDivisionError: division by zero");
}

TEST(ColumnKeys, NormalizeDictKeys) {
  const frame::DataFrame df = keyed_frame();
  nb::object v = eval("[7]");
  nb::dict in;
  in[nb::int_(0)] = v;
  in[nb::str("b")] = nb::int_(2);
  in[nb::str("z")] = nb::int_(3);
  nb::dict out = normalize_column_dict_keys(df, in);
  EXPECT_EQ(keys_of(out), "['0', 'b', 'z']");
  EXPECT_TRUE(out["0"].is(v));
  EXPECT_EQ(keys_of(normalize_column_dict_keys(df, eval("{0.0: 1, 5: 2}"))), "['0', 5]");
  EXPECT_EQ(*py_to_label(df, eval("0.0")), "0");
  EXPECT_FALSE(py_to_label(df, eval("'0.0'")));
  EXPECT_FALSE(py_to_label(df, eval("np.array([1, 2])")));
  EXPECT_FALSE(PyErr_Occurred());

  // A key whose __eq__ grows the dict while it is walked.
  nb::object grow = eval(
      "(lambda d: (d.__setitem__(type('K', (), {'__hash__': lambda s: 1, "
      "'__index__': lambda s: (d.__setitem__('new', 1), 9)[1]})(), 1), d)[1])({})");
  EXPECT_EQ(error_of([&] { normalize_column_dict_keys(df, grow); }),
            "RuntimeError: dictionary changed size during iteration");

  frame::ColumnMap cols;
  cols.emplace("ax", columnar::column_from_f64_vec({1.0}));
  cols.emplace("ay", columnar::column_from_f64_vec({2.0}));
  frame::DataFrame mdf = frame::frame_new(
      index::index_new({IndexLabel::int64(0)}), std::nullopt, std::move(cols), {"ax", "ay"},
      index::multiindex_new({{IndexLabel::utf8("a"), IndexLabel::utf8("a")}, {IndexLabel::utf8("x"), IndexLabel::utf8("y")}},
                            {std::nullopt, std::nullopt}));
  EXPECT_EQ(column_tuple_key(mdf, eval("('a', 'y')")), 1u);
  EXPECT_FALSE(column_tuple_key(mdf, eval("('a',)")));
  EXPECT_FALSE(column_tuple_key(df, eval("('a', 'y')")));
  EXPECT_EQ(keys_of(normalize_column_dict_keys(mdf, eval("{('a', 'x'): 1, ('q', 'x'): 2}"))),
            "['ax', ('q', 'x')]");
}

TEST(ColumnKeys, NamesOfIndexesAndSeries) {
  frame::Series named = frame::series_new(index::label_name_from_str("s"), index::index_new({IndexLabel::int64(0)}),
                                          columnar::column_from_f64_vec({1.0}));
  frame::Series unnamed = frame::series_new(index::label_name_from_str(""), index::index_new({IndexLabel::int64(0)}),
                                            columnar::column_from_f64_vec({1.0}));
  EXPECT_EQ(name_of_index_or_series(new_object(PySeries{{}, named}))->text, "s");
  EXPECT_FALSE(name_of_index_or_series(new_object(PySeries{{}, unnamed})));
  EXPECT_FALSE(name_of_index_or_series(eval("3")));
  EXPECT_FALSE(PyErr_Occurred());

  std::vector<std::optional<index::LabelName>> names = {index::label_name_from_str("a"), std::nullopt};
  auto copy = label_names_to_vec(names);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0]->text, "a");
  EXPECT_FALSE(copy[1]);
}

}  // namespace qv::py::test
