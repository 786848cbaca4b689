// Helpers of the selection, missing-data, apply, query, grouping, rename and to_dict bodies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "python/convert/to_scalar.h"
#include "python/frame/frame_support_methods.h"
#include "python/frame/frame_support_rename.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace method_helpers_test_local {

using types::IndexLabel;
using types::Scalar;

frame::DataFrame ab_frame() {
  return frame::testing::frame_of(
      {{"a", columnar::column_from_i64_vec({1, 2, 3})}, {"b", columnar::column_from_f64_vec({0.5, 1.5, 2.5})}});
}

// A row of mixed columns comes back widened; compare values as numbers.
double widened_number(const Scalar& v) { return v.is(types::ScalarTag::Int64) ? static_cast<double>(v.as_int64()) : v.as_f64(); }

std::vector<std::string> literals(const char* values) { return query_literal_texts("v", eval(values)); }

nb::object series_object(std::vector<std::int64_t> values) {
  const auto n = static_cast<std::int64_t>(values.size());
  return new_object(PySeries{{}, frame::series_new(index::LabelName{}, index::default_range_index(n),
                                                   columnar::column_from_i64_vec(std::move(values)))});
}

}  // namespace method_helpers_test_local
}  // namespace

using namespace method_helpers_test_local;

TEST(QueryLiterals, ExactPythonLiterals) {
  EXPECT_EQ(literals("[1, 2.0, 'a', True]"), (std::vector<std::string>{"1", "2", "'a'", "True"}));
  struct Case {
    const char* value;
    const char* want;
  };
  const Case cases[] = {
      {"False", "False"},
      {"-7", "-7"},
      {"np.int8(5)", "5"},
      {"0.1", "0.1"},
      {"-2.5", "-2.5"},
      {"1e-7", "0.0000001"},
      {"np.float32(0.5)", "0.5"},
      // Whole floats beyond 2^53 keep their exact digits, not padded shortest ones.
      {"2.0 ** 60", "1152921504606846976"},
      {"1e22", "10000000000000000000000"},
      // Integers past int64 keep their own digits.
      {"2 ** 70", "1180591620717411303424"},
      {"np.uint64(2 ** 64 - 1)", "18446744073709551615"},
      // Texts are written as Python's repr writes them: quotes and escapes included.
      {"\"it's\"", "\"it's\""},
      {"'a\\'\"b'", "'a\\'\"b'"},
      {"'x) or (1 == 1'", "'x) or (1 == 1'"},
      {"'line\\nbreak\\\\'", "'line\\nbreak\\\\'"},
      {"'\\x00\\u200b\\U0001f600'", "'\\x00\\u200b\U0001f600'"},
  };
  for (const auto& c : cases) {
    const std::string text = query_literal_text("v", eval(c.value));
    EXPECT_EQ(text, c.want) << c.value;
    // Every literal reads back as the very value.
    EXPECT_TRUE(eval(text).equal(eval(c.value))) << c.value;
  }
}

TEST(QueryLiterals, ValuesWithoutALiteralAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"[datetime.datetime(2024, 1, 1)]", "Datetime64(1704067200000000000)"},
      {"[datetime.timedelta(seconds=1)]", "Timedelta64(1000000000)"},
      {"[1, None]", "Null(Null)"},
      {"[float('nan')]", "Null(NaN)"},
      {"[float('inf')]", "Float64(inf)"},
      {"[-math.inf]", "Float64(-inf)"},
  };
  for (const auto& [values, shown] : cases) {
    EXPECT_EQ(error_of([&] { query_literal_texts("when", eval(values)); }),
              std::string("NotImplementedError: query/eval with @when holding ") + shown +
                  " is not supported by quorvin yet")
        << values;
  }
  EXPECT_EQ(error_of([] { query_literal_texts("v", eval("[object()]")); }),
            "TypeError: Cannot convert object to Scalar");
}

TEST(MethodHelpers, ColumnAndRowReads) {
  const frame::DataFrame df = ab_frame();
  const auto values = columns_values_owned(df, 1, 2);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0][2].as_f64(), 2.5);
  try {
    columns_values_owned(df, 0, 3);
    ADD_FAILURE() << "no panic";
  } catch (const qv::Panic& p) {
    EXPECT_EQ(p.message(), "col in bounds");
  }
  const std::vector<frame::Series> series = {
      frame::series_new_named_str("x", index::default_range_index(2), columnar::column_from_i64_vec({4, 5}))};
  EXPECT_TRUE(row_values_as_py(series, 1)[0].equal(nb::int_(5)));
  EXPECT_THROW(row_values_as_py(series, 2), qv::Panic);
}

TEST(MethodHelpers, AsofRows) {
  frame::DataFrame df = frame::testing::frame_of(
      {{"a", columnar::column_from_f64_vec({1.0, frame::testing::kNaN, 3.0})},
       {"b", columnar::column_from_i64_vec({7, 8, 9})}});
  df.index = index::index_new({IndexLabel::int64(10), IndexLabel::int64(20), IndexLabel::int64(30)});
  const auto rows = asof_rows_for_labels(df, eval("[25, 5, 30]"), std::nullopt);
  ASSERT_EQ(rows.size(), 3u);
  // Row 20 has a missing value, so 25 falls back to row 10.
  EXPECT_EQ(widened_number(columnar::column_values(rows[0].values)[1]), 7);
  EXPECT_TRUE(columnar::column_values(rows[1].values)[0].is_missing());
  EXPECT_TRUE(columnar::column_values(rows[1].values)[1].is_missing());
  EXPECT_EQ(widened_number(columnar::column_values(rows[2].values)[0]), 3.0);
  const std::vector<std::string> only_b = {"b"};
  EXPECT_EQ(widened_number(columnar::column_values(asof_rows_for_labels(df, eval("[25]"), only_b)[0].values)[1]), 8);
  const std::vector<std::string> unknown = {"zz"};
  EXPECT_EQ(error_of([&] { asof_rows_for_labels(df, eval("[25]"), unknown); }).rfind("KeyError", 0), 0u);
}

TEST(MethodHelpers, ApplyResults) {
  const std::vector<nb::object> objects = {eval("[1, 2]"), eval("3")};
  const auto arrays = results_to_arrays(objects, eval("np"));
  EXPECT_EQ(result_ndims(arrays), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(error_of([&] { result_ndims(objects); }).rfind("AttributeError", 0), 0u);
  const std::vector<nb::object> negative = {make("class A:\n    ndim = -1\nresult = A()")};
  EXPECT_EQ(error_of([&] { result_ndims(negative); }).rfind("OverflowError", 0), 0u);

  const index::Index expected = index::default_range_index(2);
  const std::vector<nb::object> aligned = {series_object({1, 2}), series_object({3, 4})};
  const auto columns = result_values_aligned(aligned, expected, 2);
  ASSERT_TRUE(columns.has_value());
  EXPECT_EQ(columnar::column_values((*columns)[1])[0].as_int64(), 3);

  // The same labels in another order do not align.
  nb::object reordered = new_object(PySeries{
      {}, frame::series_new(index::LabelName{}, index::index_new({IndexLabel::int64(1), IndexLabel::int64(0)}),
                            columnar::column_from_i64_vec({1, 2}))});
  const std::vector<nb::object> mismatched = {series_object({1, 2}), reordered};
  EXPECT_FALSE(result_values_aligned(mismatched, expected, 2).has_value());

  // Other results go through the Series class first.
  const std::vector<nb::object> wrapped = {eval("[5, 6]")};
  ASSERT_TRUE(result_values_aligned(wrapped, expected, 2).has_value());
  const std::vector<nb::object> scalar = {eval("7")};
  EXPECT_TRUE(result_values_aligned(scalar, index::default_range_index(1), 1).has_value());
  EXPECT_FALSE(result_values_aligned(wrapped, expected, 3).has_value());
}

TEST(MethodHelpers, GroupNamesAndItemLists) {
  const std::vector<std::string> names = {"k", "k", "v"};
  const NameCounts counts = {{"k", 2}, {"v", 1}};
  std::vector<std::string> out;
  const auto renames = dedupe_group_names(names, counts, 0, out);
  EXPECT_EQ(out, (std::vector<std::string>{"k\x1f" "0\x1f", "k\x1f" "1\x1f", "v"}));
  ASSERT_EQ(renames.size(), 2u);
  EXPECT_EQ(renames[1], (std::pair<std::string, std::string>{"k\x1f" "1\x1f", "k"}));
  std::vector<std::string> shifted(1, "first");
  dedupe_group_names(std::vector<std::string>{"v"}, counts, 3, shifted);
  EXPECT_EQ(shifted, (std::vector<std::string>{"first", "", "", "v"}));
  EXPECT_THROW(dedupe_group_names(std::vector<std::string>{"zz"}, counts, 0, out), qv::Panic);

  const auto items = py_iter_to_scalars(eval("(x for x in (1, 'a', 2.5, None))"));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].as_utf8(), "a");
  EXPECT_TRUE(items[3].is_missing());
  EXPECT_EQ(error_of([] { py_iter_to_scalars(eval("1")); }), "TypeError: 'int' object is not iterable");
  // Plain scalars only: a nested list is refused, not kept as a list cell.
  EXPECT_NE(error_of([] { py_iter_to_scalars(eval("[[1]]")); }).find("TypeError"), std::string::npos);
}

TEST(MethodHelpers, LevelsKeysBoundsAndPartitions) {
  const index::MultiIndex rows = index::multiindex_with_names(
      index::multiindex_from_arrays({{IndexLabel::utf8("a"), IndexLabel::utf8("b")}, {IndexLabel::int64(1), IndexLabel::int64(2)}}),
      {index::label_name_from_str("k"), std::nullopt});
  const auto pairs = multiindex_level_pairs(rows, 0, 2);
  EXPECT_EQ(pairs[0].first->text, "k");
  EXPECT_FALSE(pairs[1].first.has_value());
  EXPECT_EQ(pairs[1].second[1].as_int64(), 2);
  EXPECT_EQ(error_of([&] { multiindex_level_pairs(rows, 2, 3); }).rfind("IndexError", 0), 0u);

  frame::DataFrame df = ab_frame();
  df.column_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("x"), IndexLabel::utf8("x")}, {IndexLabel::int64(1), IndexLabel::int64(2)}});
  const index::MultiIndex wanted = index::multiindex_from_arrays(
      {{IndexLabel::utf8("x"), IndexLabel::utf8("a")}, {IndexLabel::float64(2.0), IndexLabel::int64(1)}});
  EXPECT_EQ(flat_column_names_for_keys(df, wanted), (std::vector<std::string>{"b", "a_1"}));

  const std::optional<std::uint64_t> aligned[] = {0, std::nullopt, 5, 2};
  frame::DataFrame bounds = frame::testing::frame_of(
      {{"a", columnar::column_from_scalars({Scalar::float64(1.0), Scalar::utf8("t"), Scalar::null(types::NullKind::NaN)})}});
  const ClipBound by_frame{std::nullopt, &bounds, aligned};
  EXPECT_EQ(clip_bound_state(by_frame, "a", 0), 2);
  EXPECT_EQ(clip_bound_state(by_frame, "a", 1), 0);  // no aligned row
  EXPECT_EQ(clip_bound_state(by_frame, "a", 2), 0);  // aligned past the values
  EXPECT_EQ(clip_bound_state(by_frame, "a", 3), 1);  // missing
  EXPECT_EQ(clip_bound_state(by_frame, "zz", 0), 0);
  EXPECT_THROW(clip_bound_state(by_frame, "a", 4), qv::Panic);
  EXPECT_EQ(clip_bound_state(ClipBound{}, "a", 0), 1);
  EXPECT_EQ(clip_bound_state(ClipBound{std::nan(""), nullptr, {}}, "a", 0), 1);
  EXPECT_EQ(clip_bound_state(ClipBound{2.0, nullptr, {}}, "a", 0), 2);
  frame::DataFrame texts = frame::testing::frame_of({{"a", columnar::column_from_scalars({Scalar::utf8("t")})}});
  const std::optional<std::uint64_t> first[] = {0};
  EXPECT_EQ(clip_bound_state(ClipBound{std::nullopt, &texts, first}, "a", 0), 1);

  const std::vector<IndexLabel> labels = {IndexLabel::utf8("a"), IndexLabel::utf8("zz"), IndexLabel::utf8("b")};
  const auto [named, unnamed] = partition_labels_by_column(ab_frame(), labels);
  EXPECT_EQ(named.size(), 2u);
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_EQ(unnamed[0].as_utf8(), "zz");
}

TEST(RenameHelpers, MapperPairs) {
  const std::vector<IndexLabel> labels = {IndexLabel::int64(1), IndexLabel::utf8("b")};
  const auto pairs = label_mapping_pairs(eval("{1.0: 'one', 'zz': 'x', 'b': 2}"), labels, false);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].second.as_utf8(), "one");
  EXPECT_EQ(pairs[1].second.as_int64(), 2);
  EXPECT_EQ(error_of([&] { label_mapping_pairs(eval("{'zz': 1, 'b': 2, 5: 3}"), labels, true); }),
            "KeyError: \"['zz', 5] not found in axis\"");
  const auto called = label_mapping_pairs(eval("lambda v: str(v) * 2"), labels, true);
  EXPECT_EQ(called[0].second.as_utf8(), "11");
  EXPECT_EQ(error_of([&] { label_mapping_pairs(eval("'abc'"), labels, false); }),
            "TypeError: 'str' object is not callable");
  EXPECT_EQ(error_of([&] { label_mapping_pairs(eval("lambda v: 1 / 0"), labels, false); }),
            "ZeroDivisionError: division by zero");
  // A key whose hashing grows the dict during the walk stops it (the first hash is the
  // dict's own, at insertion).
  nb::object grower = make(
      "d = {}\n"
      "class K:\n"
      "    calls = 0\n"
      "    def __hash__(self):\n"
      "        K.calls += 1\n"
      "        if K.calls > 1: d[len(d) + 100] = 0\n"
      "        return 1\n"
      "    def __eq__(self, other): return self is other\n"
      "d[K()] = 'x'\n"
      "result = d\n");
  EXPECT_THROW(label_mapping_pairs(grower, labels, false), qv::Panic);
}

TEST(RenameHelpers, MultiIndexLabels) {
  const index::MultiIndex mi = index::multiindex_with_names(
      index::multiindex_from_arrays({{IndexLabel::utf8("a"), IndexLabel::utf8("b")}, {IndexLabel::utf8("a"), IndexLabel::utf8("c")}}),
      {index::label_name_from_str("l0"), std::nullopt});
  const index::MultiIndex all = multiindex_rename_labels(eval("{'a': 'A'}"), mi, std::nullopt);
  EXPECT_EQ(frame::testing::level_texts(all, 0), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(frame::testing::level_texts(all, 1), (std::vector<std::string>{"A", "c"}));
  EXPECT_EQ(all.names[0]->text, "l0");
  const index::MultiIndex one = multiindex_rename_labels(eval("str.upper"), mi, 1);
  EXPECT_EQ(frame::testing::level_texts(one, 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(frame::testing::level_texts(one, 1), (std::vector<std::string>{"A", "C"}));
}

TEST(RenameHelpers, RenameAxisArguments) {
  EXPECT_FALSE(rename_axis_mapper_arg(eval("()"), std::nullopt).has_value());
  EXPECT_TRUE(rename_axis_mapper_arg(eval("('m',)"), std::nullopt)->equal(nb::str("m")));
  EXPECT_EQ(error_of([] { rename_axis_mapper_arg(eval("('m',)"), eval("'k'")); }),
            "TypeError: NDFrame.rename_axis() got multiple values for argument 'mapper'");
  EXPECT_EQ(error_of([] { rename_axis_mapper_arg(eval("('m', 'n')"), std::nullopt); }),
            "TypeError: NDFrame.rename_axis() takes from 1 to 2 positional arguments but 3 were given");

  const OptNames two = {index::label_name_from_str("x"), std::nullopt};
  const OptNames one = {std::nullopt};
  EXPECT_EQ(error_of([&] { rename_axis_names(two, eval("{}"), std::nullopt); }),
            "ValueError: Use `.rename` to alter labels with a mapper.");
  EXPECT_EQ(rename_axis_names(one, eval("'m'"), std::nullopt)[0]->text, "m");
  EXPECT_EQ(rename_axis_names(two, std::nullopt, std::nullopt)[0]->text, "x");
  const OptNames by_dict = rename_axis_names(two, std::nullopt, eval("{'x': 'X', None: 7}"));
  EXPECT_EQ(by_dict[0]->text, "X");
  EXPECT_EQ(index::name_to_label(*by_dict[1]).as_int64(), 7);
  EXPECT_EQ(rename_axis_names(two, std::nullopt, eval("lambda n: f'<{n}>'"))[1]->text, "<None>");
  EXPECT_FALSE(rename_axis_names(two, std::nullopt, eval("['p', None]"))[1].has_value());
  EXPECT_EQ(error_of([&] { rename_axis_names(two, std::nullopt, eval("['p', 'q', 'r']")); }),
            "ValueError: Length of names must match number of levels in MultiIndex. Got 3 names for 2 levels");
  EXPECT_EQ(error_of([&] { rename_axis_names(two, std::nullopt, eval("'s'")); }),
            "TypeError: Names should be list-like for a MultiIndex");
  EXPECT_FALSE(rename_axis_names(OptNames{index::label_name_from_str("x")}, std::nullopt, eval("None"))[0].has_value());

  const frame::DataFrame df = ab_frame();
  EXPECT_EQ(frame_rename_columns_name(eval("'cols'"), df).columns.name->text, "cols");
  EXPECT_FALSE(df.columns.name.has_value());
  EXPECT_FALSE(frame_rename_columns_name(std::nullopt, df).columns.name.has_value());
}

TEST(ToDictHelpers, CellsAndNames) {
  const columnar::Column zoned = columnar::column_with_dtype(
      columnar::column_from_datetime_vec({1704067200000000000, types::kNaT}), types::DType::datetime64("UTC"));
  const auto values = columnar::column_values(zoned);
  const nb::object stamp = to_dict_cell_to_py(zoned, values[0]);
  ASSERT_NE(downcast<PyTimestamp>(stamp), nullptr);
  EXPECT_EQ(downcast<PyTimestamp>(stamp)->zone, std::optional<std::string>("UTC"));
  EXPECT_TRUE(to_dict_cell_to_py(zoned, values[1]).is(eval("qv.NaT")));
  const columnar::Column masked = columnar::column_new(types::DTypeKind::Int64Nullable, {Scalar::null()});
  EXPECT_TRUE(to_dict_cell_to_py(masked, columnar::column_values(masked)[0]).is_none());

  const nb::list names = label_names_to_py_list(
      {std::nullopt, index::label_name_from_label(IndexLabel::int64(3)), index::label_name_from_str("s")});
  EXPECT_TRUE(names.equal(eval("[None, 3, 's']")));
}

}  // namespace qv::py::test
