// The small shared steps of the Python layer, and the bound check of truncate.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "index/index.h"
#include "python/convert/to_label.h"
#include "python/indexing/label_repr_texts.h"
#include "python/indexing/small_steps.h"
#include "python/indexing/truncate_args.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace small_steps_test_local {

using types::IndexLabel;
using types::Scalar;
using Split = std::optional<std::pair<std::string, std::string>>;

std::string truncate_error(const index::Index& axis, const IndexLabel& bound) {
  return error_of([&] { truncate_bound_check(axis, bound); });
}

}  // namespace small_steps_test_local
}  // namespace

using namespace small_steps_test_local;

TEST(SmallSteps, SplitAssignment) {
  const std::vector<std::pair<std::string, Split>> cases = {
      {"c = a + b", std::pair{std::string("c"), std::string("a + b")}},
      {"  _x1=a==b ", std::pair{std::string("_x1"), std::string("a==b")}},
      {"\xc3\xa9t\xc3\xa9 = a", std::pair{std::string("\xc3\xa9t\xc3\xa9"), std::string("a")}},
      {"a == b", std::nullopt},
      {"a <= b", std::nullopt},
      {"a >= b", std::nullopt},
      {"a != b", std::nullopt},
      {"1c = a", std::nullopt},
      {"a.b = 1", std::nullopt},
      {" = a", std::nullopt},
      {"a + b", std::nullopt},
      // The first assignment "=" decides: what stands before it is no name.
      {"a + b = c", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(split_assignment(text), want) << text;
}

TEST(SmallSteps, IsMultipleOf) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_FALSE(is_multiple_of(std::nullopt, 5));
  EXPECT_FALSE(is_multiple_of(10, 0));
  EXPECT_TRUE(is_multiple_of(10, 5));
  EXPECT_FALSE(is_multiple_of(10, 3));
  EXPECT_TRUE(is_multiple_of(-10, 5));
  EXPECT_TRUE(is_multiple_of(0, 7));
  EXPECT_TRUE(is_multiple_of(kMin, -1));
  EXPECT_TRUE(is_multiple_of(kMin, 2));
}

TEST(SmallSteps, AllTuples) {
  EXPECT_TRUE(all_tuples(eval("[]")));
  EXPECT_TRUE(all_tuples(eval("[(1, 2), ()]")));
  EXPECT_FALSE(all_tuples(eval("[[1]]")));
  EXPECT_FALSE(all_tuples(eval("[(1,), 2]")));
  EXPECT_FALSE(all_tuples(eval("((1, 2),)")));
  EXPECT_FALSE(all_tuples(nb::handle()));
}

TEST(SmallSteps, NextCompleteRowSkipsMissingOnEitherSide) {
  const std::vector<Scalar> left = {Scalar::float64(std::nan("")), Scalar::int64(1), Scalar::null(),
                                    Scalar::int64(3), Scalar::int64(4)};
  const std::vector<Scalar> right = {Scalar::int64(0), Scalar::int64(1), Scalar::int64(2),
                                     Scalar::datetime64(types::kNaT), Scalar::utf8("x")};
  std::size_t cursor = 0;
  std::vector<std::size_t> seen;
  while (const auto p = next_complete_row(left, right, cursor)) seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(cursor, 5u);
  EXPECT_EQ(next_complete_row(left, right, cursor), std::nullopt);
}

TEST(SmallSteps, TextsAtPositions) {
  const std::vector<std::string> texts = {"a", "b", "c"};
  const std::vector<std::size_t> positions = {2, 0, 2};
  EXPECT_EQ(texts_at_positions(texts, positions), (std::vector<std::string>{"c", "a", "c"}));
  const std::vector<std::size_t> past = {3};
  EXPECT_THROW(texts_at_positions(texts, past), qv::Panic);
}

TEST(SmallSteps, KeyErrorForInteger) {
  EXPECT_EQ(error_of([] { throw key_error_for_integer(7); }), "KeyError: '7'");
  try {
    throw key_error_for_integer(18446744073709551615ull);
  } catch (nb::python_error& e) {
    EXPECT_EQ(std::string(nb::str(e.value().attr("args")[0]).c_str()), "18446744073709551615");
  }
}

TEST(TruncateBound, JudgedByTheFirstPresentLabel) {
  const IndexLabel object_bound = py_to_index_label(eval("object()"));
  ASSERT_TRUE(object_bound.is(types::IndexLabelKind::Object));
  const std::string refusal = "TypeError: '<' not supported between the index labels and ";

  const index::Index ints = index::index_new({IndexLabel::int64(1), IndexLabel::int64(2)});
  EXPECT_EQ(truncate_error(ints, IndexLabel::utf8("a")), "");  // the slicing decides
  EXPECT_EQ(truncate_error(ints, object_bound).rfind(refusal, 0), 0u);

  // NaN first, then objects: the objects decide.
  const IndexLabel d1 = py_to_index_label(eval("datetime.time(1)"));
  const IndexLabel d2 = py_to_index_label(eval("datetime.time(2)"));
  ASSERT_TRUE(d1.is(types::IndexLabelKind::Object));
  const index::Index objects = index::index_new({IndexLabel::float64(std::nan("")), d1});
  EXPECT_EQ(truncate_error(objects, d2), "");
  EXPECT_EQ(truncate_error(objects, IndexLabel::int64(1)), refusal + "1");
  EXPECT_EQ(truncate_error(objects, object_bound).rfind(refusal, 0), 0u);

  // Nothing to compare with: every bound passes.
  EXPECT_EQ(truncate_error(index::index_new({}), object_bound), "");
  EXPECT_EQ(truncate_error(index::index_new({IndexLabel::float64(std::nan(""))}), object_bound), "");
}

TEST(LabelReprTexts, TrimCommonTrailingZeros) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"1.500", "2.250", "3.000"}, {"1.50", "2.25", "3.00"}},
      {{"1.0", "2.0"}, {"1.0", "2.0"}},
      {{"-1.200", "+3.400", "NaN", "1e10"}, {"-1.2", "+3.4", "NaN", "1e10"}},
      {{"10", "abc"}, {"10", "abc"}},
      {{}, {}},
  };
  for (auto [texts, want] : cases) {
    trim_common_trailing_zeros(texts);
    EXPECT_EQ(texts, want);
  }
}

}  // namespace qv::py::test
