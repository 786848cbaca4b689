// The per-value texts of the text renderings that Python cannot reach one by one yet.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index.h"
#include "index/index_build.h"
#include "python/io/text/display_format.h"
#include "python/io/text/text_helpers.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace display_format_test_local {

using types::IndexLabel;
using types::Scalar;
using V = std::vector<std::string>;

std::vector<Scalar> ints(std::int64_t n) {
  std::vector<Scalar> out;
  for (std::int64_t i = 0; i < n; ++i) out.push_back(Scalar::int64(i));
  return out;
}

}  // namespace display_format_test_local
}  // namespace

using namespace display_format_test_local;

TEST(DisplayFormat, CategoriesFooter) {
  EXPECT_EQ(categories_footer(ints(10), false), "Categories (10, int64): [0, 1, 2, 3, ..., 6, 7, 8, 9]");
  EXPECT_EQ(categories_footer(ints(12), true), "Categories (12, int64): [0 < 1 < 2 < 3 ... 8 < 9 < 10 < 11]");
  const std::vector<Scalar> texts{Scalar::utf8("a"), Scalar::utf8("b")};
  EXPECT_EQ(categories_footer(texts, false), "Categories (2, object): ['a', 'b']");
  std::vector<Scalar> long_texts;
  for (int i = 0; i < 5; ++i) long_texts.push_back(Scalar::utf8(std::string(30, static_cast<char>('a' + i))));
  const std::string footer = categories_footer(long_texts, false);
  // Items that do not fit continue on a new line under the first item.
  EXPECT_NE(footer.find("',\n" + std::string(25, ' ') + "'"), std::string::npos);
}

TEST(DisplayFormat, LabelTexts) {
  const std::vector<IndexLabel> mixed{IndexLabel::int64(10), IndexLabel::int64(-5)};
  EXPECT_EQ(format_scalars_for_repr(mixed, std::nullopt), (V{" 10", "-5"}));
  const std::vector<IndexLabel> floats{IndexLabel::float64(1.5), IndexLabel::int64(2)};
  EXPECT_EQ(format_scalars_for_repr(floats, std::nullopt), (V{"1.5", "2.0"}));
  const std::vector<IndexLabel> signed_floats{IndexLabel::float64(-1.5), IndexLabel::float64(std::nan(""))};
  EXPECT_EQ(format_scalars_for_repr(signed_floats, std::nullopt), (V{"-1.5", " NaN"}));
  const std::vector<IndexLabel> instants{IndexLabel::datetime64(0), IndexLabel::null(types::NullKind::NaT)};
  EXPECT_EQ(format_scalars_for_repr(instants, std::nullopt), (V{"1970-01-01", "NaT"}));
  const std::vector<IndexLabel> level{IndexLabel::int64(1), IndexLabel::int64(100)};
  EXPECT_EQ(level_label_texts(level), (V{"1  ", "100"}));
}

TEST(DisplayFormat, RowHelpers) {
  const V labels{"a", "bbb"};
  const V values{" 1", " 2"};
  EXPECT_EQ(padded_row_lines(labels, values, 6), (V{"a      1", "bbb    2"}));
  EXPECT_THROW(padded_row_lines(labels, values, 65536), qv::Error);

  index::Index range = index::index_from_unit_range(5, 3);
  const std::vector<std::uint64_t> positions{2, 0, 2};
  const auto taken = labels_at_positions(range, positions);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].as_int64(), 7);
  EXPECT_EQ(taken[1].as_int64(), 5);
  const std::vector<std::uint64_t> beyond{3};
  EXPECT_THROW(labels_at_positions(range, beyond), qv::Panic);
}

TEST(DisplayFormat, PerValueCells) {
  const nb::object fmt2 = eval("'%.2f'");
  EXPECT_EQ(percent_format_text(Scalar::float64(2.5), fmt2, "-", ","), "2,50");
  EXPECT_EQ(percent_format_text(Scalar::null(), fmt2, "-", ","), "-");
  EXPECT_EQ(percent_format_text(Scalar::boolean(true), fmt2, "-", "."), "nan");
  const nb::handle none;
  EXPECT_EQ(styled_value_text(Scalar::null(types::NullKind::NaN), " ", true, "x", none, none), " <NA>");
  EXPECT_EQ(styled_value_text(Scalar::null(), " ", false, "x", none, none), " None");
  EXPECT_EQ(styled_value_text(Scalar::float64(std::nan("")), " ", false, "x", none, none), " x");
  const nb::object upper = eval("lambda v: f'<{v}>'");
  EXPECT_EQ(styled_value_text(Scalar::int64(3), " ", false, "x", upper, none), " <3>");
  // A float_format callable's text carries no prefix.
  EXPECT_EQ(styled_value_text(Scalar::float64(1.5), " ", false, "x", none, upper), "<1.5>");
  EXPECT_EQ(object_label_text(eval("('x',)")), "(x,)");
  EXPECT_EQ(object_label_text(eval("((1, 2), 'b')")), "((1, 2), b)");
  EXPECT_EQ(object_label_text(eval("()")), "()");
  EXPECT_NE(error_of([&] { percent_format_text(Scalar::float64(1.0), eval("'%d %d'"), "", "."); }).find("TypeError"),
            std::string::npos);
}

}  // namespace qv::py::test
