// The layout of grouped descriptions: one row per group, one column per statistic in the
// order the statistics are first seen, missing where a group's description lacks the column.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/series.h"
#include "python/groupby/grouped_ops.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {

using types::IndexLabel;
using types::Scalar;

frame::Series description(std::vector<std::string> stats, std::vector<Scalar> values) {
  index::LabelVec labels;
  for (std::string& s : stats) labels.push_back(IndexLabel::utf8(std::move(s)));
  return frame::series_new_named("a", index::index_new(std::move(labels)),
                                 columnar::column_from_scalars(std::move(values)));
}

std::vector<std::string> names_of(const frame::DataFrame& f) {
  std::vector<std::string> out;
  for (std::string_view n : frame::frame_column_names(f)) out.emplace_back(n);
  return out;
}

double cell(const frame::DataFrame& f, std::string_view column, std::uint64_t row) {
  const frame::Column* c = frame::frame_column(f, column);
  EXPECT_NE(c, nullptr);
  const Scalar* v = columnar::column_value_at(*c, row);
  EXPECT_NE(v, nullptr);
  if (v->is(types::ScalarTag::Float64)) return v->as_f64();
  if (v->is(types::ScalarTag::Int64)) return static_cast<double>(v->as_int64());
  return std::nan("");
}

index::Index group_index(std::vector<std::string> keys) {
  index::LabelVec labels;
  for (std::string& k : keys) labels.push_back(IndexLabel::utf8(std::move(k)));
  return index::index_new(std::move(labels));
}

}  // namespace

TEST(GroupedDescribeLayout, StatisticsInFirstSeenOrderOneRowPerGroup) {
  std::vector<std::optional<frame::Series>> described;
  described.emplace_back(description({"count", "mean"}, {Scalar::float64(2), Scalar::float64(1.5)}));
  described.emplace_back(description({"count", "max", "mean"}, {Scalar::float64(1), Scalar::float64(9), Scalar::float64(5)}));
  const frame::DataFrame out = unstacked_stats(described, group_index({"x", "y"}));
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"count", "mean", "max"}));
  EXPECT_EQ(frame::frame_row_count(out), 2u);
  EXPECT_EQ(types::label_to_string(index::index_values_slice(out.index)[1]), "y");
  EXPECT_EQ(cell(out, "mean", 0), 1.5);
  EXPECT_EQ(cell(out, "mean", 1), 5.0);
  EXPECT_TRUE(std::isnan(cell(out, "max", 0)));  // the first group's description has no max
  EXPECT_EQ(cell(out, "max", 1), 9.0);
}

TEST(GroupedDescribeLayout, GroupWithoutTheColumnGetsMissingValues) {
  std::vector<std::optional<frame::Series>> described;
  described.emplace_back(std::nullopt);
  described.emplace_back(description({"count"}, {Scalar::float64(3)}));
  const frame::DataFrame out = unstacked_stats(described, group_index({"x", "y"}));
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"count"}));
  EXPECT_TRUE(std::isnan(cell(out, "count", 0)));
  EXPECT_EQ(cell(out, "count", 1), 3.0);
}

TEST(GroupedDescribeLayout, OneDescriptionPerGroupIsRequired) {
  std::vector<std::optional<frame::Series>> described;
  described.emplace_back(description({"count"}, {Scalar::float64(3)}));
  EXPECT_THROW(unstacked_stats(described, group_index({"x", "y"})), qv::Error);
}

}  // namespace qv::py::test
