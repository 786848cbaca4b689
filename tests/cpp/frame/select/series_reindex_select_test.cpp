#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "frame/select/series_reindex_select.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace series_reindex_select_test_local {

using testing::index_texts;
using testing::cell_text;
using testing::values_of;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel f(double v) { return IndexLabel::float64(v); }
IndexLabel s(const char* t) { return IndexLabel::utf8(t); }



Index named(Index index, const char* name) {
  index.set_name(index::label_name_from_str(name));
  return index;
}

Series over(Index index) {
  std::vector<std::int64_t> v(index::index_len(index));
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = 10 + static_cast<std::int64_t>(j);
  return series_new_named_str("s", named(std::move(index), "src"), ints(std::move(v)));
}

TEST(SeriesReindex, EveryIndexerPathAgrees) {
  const Index target = named(index::index_new({i(2), i(5), i(0)}), "tgt");
  // A range (arithmetic), dense Int64 labels (direct table) and text-free sparse
  // labels (general lookup) hold the same labels 0, 1, 2.
  const std::vector<Series> sources{over(index::default_range_index(3)), over(index::index_new({i(0), i(1), i(2)})),
                                    over(index::index_new({f(0.0), f(1.0), f(2.0)}))};
  for (const Series& src : sources) {
    const Series got = series_reindex(src, target);
    EXPECT_EQ(values_of(got), "12,NaN,10");
    EXPECT_EQ(got.values.dtype().kind(), types::DTypeKind::Float64);
    EXPECT_EQ(index_texts(got.index), (std::vector<std::string>{"2", "5", "0"}));
    ASSERT_TRUE(got.index.name());
    EXPECT_EQ(got.index.name()->text, "src");
    EXPECT_EQ(got.name.text, "s");
  }
  // Found everywhere: the dtype stays.
  EXPECT_EQ(series_reindex(sources[1], index::index_new({i(1)})).values.dtype().kind(), types::DTypeKind::Int64);
  // A float target label finds the integer label through the dense table.
  EXPECT_EQ(values_of(series_reindex(sources[1], index::index_new({f(2.0), f(2.5)}))), "12,NaN");
  // No name on the source: none on the result either.
  const Series plain = series_new_named_str("p", index::index_new({s("a")}), ints({1}));
  EXPECT_FALSE(series_reindex(plain, target).index.name().has_value());
}

TEST(SeriesReindex, EmptySourceAndDuplicates) {
  const Series empty = over(index::index_new({}));
  EXPECT_EQ(values_of(series_reindex(empty, index::index_new({i(1), s("x")}))), "NaN,NaN");
  const Series dup = over(index::index_new({s("a"), s("b"), s("a")}));
  for (auto call : {+[](const Series& x) { series_reindex(x, index::index_new({s("q")})); },
                    +[](const Series& x) { series_reindex_with_method(x, {s("q")}, "pad", std::nullopt, std::nullopt); },
                    +[](const Series& x) { series_reindex_owned(index::index_new({s("b")}), x); }}) {
    try {
      call(dup);
      FAIL() << "no error";
    } catch (const FrameError& e) {
      EXPECT_EQ(e.text(), "reindex cannot handle duplicate index labels");
      EXPECT_EQ(e.category(), ErrorCategory::ValueError);
    }
  }
}

TEST(SeriesReindex, WithMethod) {
  const Series src = over(index::index_new({i(0), i(10), i(20)}));
  EXPECT_EQ(values_of(series_reindex_with_method(src, {i(5), i(10), i(25), i(-1)}, "pad", std::nullopt, std::nullopt)),
            "10,11,12,NaN");
  EXPECT_EQ(values_of(series_reindex_with_method(src, {i(5), i(25)}, "bfill", std::nullopt, std::nullopt)), "11,NaN");
  EXPECT_EQ(values_of(series_reindex_with_method(src, {i(4), i(16)}, "nearest", std::nullopt, std::nullopt)),
            "10,12");
  EXPECT_EQ(values_of(series_reindex_with_method(src, {i(4), i(16)}, "nearest", std::nullopt,
                                                 std::vector<double>{5.0, 1.0})),
            "10,NaN");
  EXPECT_EQ(values_of(series_reindex_with_method(src, {i(1), i(2), i(3)}, "ffill", 2, std::nullopt)), "10,10,NaN");
  const Series result = series_reindex_with_method(src, {i(5)}, "pad", std::nullopt, std::nullopt);
  EXPECT_EQ(result.index.name()->text, "src");
  EXPECT_EQ(rejection_of([&] { series_reindex_with_method(src, {i(5)}, "sideways", std::nullopt, std::nullopt); }),
            "unsupported reindex method: 'sideways'");
}

TEST(SeriesReindex, OwnedFormMatches) {
  Series src = over(index::default_range_index(4));
  EXPECT_EQ(values_of(series_reindex_owned(index::index_new({i(3), i(9)}), std::move(src))), "13,NaN");
}

}  // namespace series_reindex_select_test_local
}  // namespace
}  // namespace qv::frame
