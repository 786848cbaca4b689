#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "python/indexing/frame_loc.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

const frame::DataFrame& loc_frame(nb::handle obj) { return downcast<PyDataFrame>(obj)->value; }

std::string raised(const nb::python_error& e) {
  std::string out = nb::borrow<nb::str>(nb::handle(e.type()).attr("__name__")).c_str();
  return out + ": " + nb::str(e.value()).c_str();
}

}  // namespace

TEST(FrameLocColumns, FindColumnNameByDirection) {
  const std::vector<std::string_view> names{"a", "b", "a", "c"};
  EXPECT_EQ(find_column_name(names, "a", true), 0u);
  EXPECT_EQ(find_column_name(names, "a", false), 2u);
  EXPECT_EQ(error_of([&] { find_column_name(names, "zz", true); }), "KeyError: 'zz'");
}

TEST(FrameLocColumns, UniqueTextColumns) {
  nb::object obj = eval("qv.DataFrame([[1, 2, 3]], columns=['a', 'a', 'b'])");
  const frame::DataFrame& f = loc_frame(obj);
  EXPECT_FALSE(column_is_unique_text(f, "a"));
  EXPECT_TRUE(column_is_unique_text(f, "b"));
  EXPECT_TRUE(column_name_is_duplicated("a", f));
  EXPECT_FALSE(column_name_is_duplicated("b", f));
  using Names = std::vector<std::string>;
  EXPECT_EQ(unique_text_column_list(Names{"b"}, f), Names{"b"});
  EXPECT_FALSE(unique_text_column_list(Names{"b", "b"}, f));
  EXPECT_FALSE(unique_text_column_list(Names{"a"}, f));
  EXPECT_FALSE(unique_text_column_list(Names{}, f));
  EXPECT_FALSE(unique_text_column_list(std::nullopt, f));
  // A column labelled by a number is no text column.
  nb::object numbered = eval("qv.DataFrame([[1, 2]])");
  EXPECT_FALSE(column_is_unique_text(loc_frame(numbered), "0"));
}

TEST(FrameLocColumns, BracketReadingHelpers) {
  EXPECT_EQ(raised(missing_columns_error(eval("['x', 1]"))),
            "KeyError: '\"None of [[\\'x\\', 1]] are in the [columns]\"'");
  nb::object bad_repr = make(
      "class K:\n"
      "    def __repr__(self):\n"
      "        raise RuntimeError('no')\n"
      "result = K()\n");
  EXPECT_EQ(raised(missing_columns_error(bad_repr)), "KeyError: '\"None of [] are in the [columns]\"'");
  EXPECT_FALSE(PyErr_Occurred());
  EXPECT_FALSE(list_has_non_bool(eval("[True, False]")));
  EXPECT_FALSE(list_has_non_bool(eval("[]")));
  EXPECT_TRUE(list_has_non_bool(eval("[True, 1]")));
  EXPECT_TRUE(list_has_non_bool(eval("[True, np.bool_(False)]")));
}

TEST(FrameLocColumns, BoolSeriesKeys) {
  EXPECT_TRUE(is_bool_series(eval("qv.Series([True, False])")));
  EXPECT_FALSE(is_bool_series(eval("qv.Series([1, 0])")));
  EXPECT_FALSE(is_bool_series(eval("[True, False]")));
}

}  // namespace qv::py::test
