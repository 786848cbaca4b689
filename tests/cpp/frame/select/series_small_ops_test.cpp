#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "frame/model/series_methods.h"
#include "frame/model/series_utils.h"
#include "frame/select/series_small_ops.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace series_small_ops_test_local {

using testing::index_texts;
using testing::cell_text;
using testing::joined;
using testing::values_of;
using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }



Series series_of(index::LabelVec labels, std::vector<Scalar> values) {
  Index index = index::index_new(std::move(labels));
  index.set_name(index::label_name_from_str("k"));
  return series_new_named_str("s", std::move(index), columnar::column_from_scalars(std::move(values)));
}

TEST(SeriesTruncate, SlicesBetweenBounds) {
  const Series src = series_of({i(1), i(3), i(5), i(7)}, {Scalar::int64(10), Scalar::int64(11), Scalar::int64(12),
                                                          Scalar::int64(13)});
  const Series got = series_truncate(src, i(2), i(5));
  EXPECT_EQ(index_texts(got.index), (std::vector<std::string>{"3", "5"}));
  EXPECT_EQ(values_of(got), "11,12");
  EXPECT_EQ(got.index.name()->text, "k");
  EXPECT_EQ(values_of(series_truncate(src, std::nullopt, i(3))), "10,11");
  EXPECT_EQ(index::index_len(series_truncate(src, i(8), std::nullopt).index), 0u);
  EXPECT_EQ(rejection_of([&] { series_truncate(src, i(5), i(2)); }), "Truncate: 2 must be after 5");
  const Series unsorted = series_of({i(3), i(1), i(2)}, {Scalar::int64(1), Scalar::int64(2), Scalar::int64(3)});
  EXPECT_EQ(rejection_of([&] { series_truncate(unsorted, i(1), i(2)); }), "truncate requires a sorted index");
}

TEST(SeriesRavel, CategoriesDecoded) {
  const Series plain = series_of({i(0), i(1)}, {Scalar::int64(4), Scalar::null()});
  EXPECT_EQ(joined({types::scalar_to_string(series_ravel_values(plain)[0])}), "4");
  Series cat = series_of({i(0), i(1), i(2)}, {Scalar::int64(2), Scalar::null(), Scalar::int64(1)});
  cat = series_apply_categorical_meta(std::move(cat), CategoricalMeta{{Scalar::int64(1), Scalar::int64(2)}, false});
  const std::vector<Scalar> values = series_ravel_values(cat);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_TRUE(values[0].is(types::ScalarTag::Int64));
  EXPECT_EQ(values[0].as_int64(), 2);
  EXPECT_TRUE(values[1].is(types::ScalarTag::Null));
  EXPECT_EQ(values[1].null_kind(), types::NullKind::NaN);
  EXPECT_EQ(values[2].as_int64(), 1);
}

TEST(SeriesEquals, MissingAndKinds) {
  struct Case {
    Series a, b;
    bool equal;
  };
  const std::vector<Case> cases{
      {series_of({i(0)}, {Scalar::float64(kNaN)}), series_of({i(0)}, {Scalar::null()}), true},
      {series_of({i(0)}, {Scalar::int64(1)}), series_of({i(0)}, {Scalar::float64(1.0)}), false},
      {series_of({i(0), i(1)}, {Scalar::int64(1), Scalar::int64(2)}),
       series_of({i(1), i(0)}, {Scalar::int64(1), Scalar::int64(2)}), false},
      {series_of({i(0)}, {Scalar::utf8("x")}), series_of({i(0)}, {Scalar::utf8("x")}), true},
      {series_of({i(0)}, {Scalar::int64(1)}), series_of({i(0), i(1)}, {Scalar::int64(1), Scalar::int64(1)}), false},
      {series_of({i(0)}, {Scalar::null()}), series_of({i(0)}, {Scalar::int64(0)}), false},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(series_equals(cases[k].a, cases[k].b), cases[k].equal) << k;
  }
}

TEST(SeriesPrefixAndPop, LabelsAndValues) {
  const Series src = series_of({i(1), i(2)}, {Scalar::int64(5), Scalar::int64(6)});
  const Series p = series_add_prefix(src, "p_");
  EXPECT_EQ(index_texts(p.index), (std::vector<std::string>{"p_1", "p_2"}));
  EXPECT_TRUE(index::index_values_slice(p.index)[0].is(types::IndexLabelKind::Utf8));
  EXPECT_EQ(values_of(p), "5,6");
  EXPECT_EQ(index_texts(series_add_suffix(src, "_q").index), (std::vector<std::string>{"1_q", "2_q"}));

  const auto [rest, value] = series_pop(src, i(2));
  EXPECT_EQ(value.as_int64(), 6);
  EXPECT_EQ(index_texts(rest.index), (std::vector<std::string>{"1"}));
  EXPECT_EQ(index::index_len(src.index), 2u);
  try {
    series_pop(src, i(9));
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.text(), "pop: label Int64(9) not found in index");
    EXPECT_EQ(e.category(), ErrorCategory::KeyError);
  }
}

}  // namespace series_small_ops_test_local
}  // namespace
}  // namespace qv::frame
