#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/groupby_test_support.h"

namespace qv::frame {
namespace {
namespace unnamed_keys_test_local {

using namespace qv::frame::testing;

// Int keys take the dense paths, text keys the text path, float keys the general one,
// two keys the multi-key coding. Only the key columns and two numeric values.
DataFrame keyed_frame(const std::vector<std::string>& keys) {
  std::vector<std::pair<std::string, Column>> cols;
  for (const auto& k : keys) {
    if (k == "i") cols.emplace_back(k, ints({3, 1, 3, 1, 2}));
    if (k == "t") cols.emplace_back(k, text_buffer({"b", "a", "b", "a", "c"}));
    if (k == "f") cols.emplace_back(k, columnar::column_from_f64_vec({0.5, 1.5, 0.5, 1.5, 2.5}));
  }
  cols.emplace_back("v", columnar::column_from_f64_vec({1, 2, 4, 8, 16}));
  cols.emplace_back("w", columnar::column_from_f64_vec({5, 4, 3, 2, 1}));
  return frame_of(std::move(cols));
}

FrameGrouping grouping(const DataFrame& f, std::vector<std::string> keys, bool named) {
  FrameGrouping gb = frame_groupby(f, std::move(keys), true, true, true);
  if (!named) {
    for (auto& n : gb.key_names) n.reset();
  }
  return gb;
}

// The names a result gives its key levels: the flat index's for one key, else the
// first `keys` levels of its row MultiIndex.
std::vector<std::optional<std::string>> key_level_names(const Index& index, const std::optional<MultiIndex>& mi,
                                                        std::size_t keys) {
  std::vector<std::optional<std::string>> out;
  if (keys == 1 && !mi) {
    if (index.name()) out.emplace_back(index.name()->text);
    else out.emplace_back(std::nullopt);
    return out;
  }
  EXPECT_TRUE(mi.has_value());
  if (!mi) return out;
  for (std::size_t k = 0; k < keys && k < mi->names.size(); ++k) {
    if (mi->names[k]) out.emplace_back(mi->names[k]->text);
    else out.emplace_back(std::nullopt);
  }
  return out;
}

TEST(GroupbyUnnamedKeys, ResultsNameNoLevelOfAnUnnamedKey) {
  const std::vector<std::pair<std::string, std::function<DataFrame(const FrameGrouping&)>>> ops{
      {"sum", [](const FrameGrouping& g) { return groupby_sum(g); }},
      {"mean", [](const FrameGrouping& g) { return groupby_mean(g); }},
      {"median", [](const FrameGrouping& g) { return groupby_median(g); }},
      {"count", [](const FrameGrouping& g) { return groupby_count(g); }},
      {"max", [](const FrameGrouping& g) { return groupby_max(g); }},
      {"std", [](const FrameGrouping& g) { return groupby_aggregate_by_name(g, "std"); }},
      {"var", [](const FrameGrouping& g) { return groupby_aggregate_by_name(g, "var"); }},
      {"sem", [](const FrameGrouping& g) { return groupby_moment_sem(g); }},
      {"skew", [](const FrameGrouping& g) { return groupby_moment_skew(g); }},
      {"quantile", [](const FrameGrouping& g) { return groupby_quantile(g, 0.5); }},
      {"ohlc", [](const FrameGrouping& g) { return groupby_ohlc(g); }},
      {"corr", [](const FrameGrouping& g) { return groupby_corr(g); }},
  };
  const std::vector<std::vector<std::string>> key_sets{{"i"}, {"t"}, {"f"}, {"i", "t"}, {"f", "i"}};
  for (const auto& keys : key_sets) {
    const DataFrame f = keyed_frame(keys);
    for (const bool named : {false, true}) {
      const FrameGrouping g = grouping(f, keys, named);
      std::vector<std::optional<std::string>> expected;
      for (const auto& k : keys) expected.emplace_back(named ? std::optional<std::string>(k) : std::nullopt);
      for (const auto& [op, run] : ops) {
        SCOPED_TRACE(joined(keys) + " named=" + std::to_string(named) + " " + op);
        const DataFrame r = run(g);
        if (keys.size() > 1 && !r.row_multiindex) {
          // Tuple labels alone (the caller builds the levels): no name at all.
          EXPECT_FALSE(r.index.name().has_value());
          continue;
        }
        EXPECT_EQ(key_level_names(r.index, r.row_multiindex, keys.size()), expected);
      }
    }
  }
}

}  // namespace unnamed_keys_test_local
}  // namespace
}  // namespace qv::frame
