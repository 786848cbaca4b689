#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts_test_support.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"

namespace qv::frame {
namespace {
namespace group_arg_extreme_test_local {

using testing::bools;
using testing::floats;
using testing::ints;
using testing::kInf;
using testing::kNaN;
using testing::render;
using testing::text_buffer;
using testing::texts;
using types::IndexLabel;
using types::Scalar;

// The named columns over a row index of the given labels.
DataFrame labelled_frame(std::vector<IndexLabel> labels, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(index::index_new(std::move(labels)), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

std::vector<IndexLabel> text_labels(const std::vector<std::string>& v) {
  std::vector<IndexLabel> out;
  for (const auto& s : v) out.push_back(IndexLabel::utf8(s));
  return out;
}

// An Int64 column forcing the general path beside Float64 columns.
Column general_marker(std::size_t rows) { return ints(std::vector<std::int64_t>(rows, 0)); }

TEST(GroupArgExtremeTest, EarliestRowWinsTiesOnTheFastAndGeneralPaths) {
  // group k=1: 3, 7, 7 at rows a, b, c; group k=2: -inf alone, then -inf at e
  for (const bool general : {false, true}) {
    std::vector<std::pair<std::string, Column>> pairs = {{"k", ints({1, 1, 1, 2, 2})},
                                                         {"v", floats({3, 7, 7, -kInf, -kInf})}};
    if (general) pairs.emplace_back("z", general_marker(5));
    const DataFrame df = labelled_frame(text_labels({"a", "b", "c", "d", "e"}), std::move(pairs));
    const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
    EXPECT_EQ(groupby_arg_extreme_fast(gb, true).has_value(), !general);
    const DataFrame mx = select_columns(groupby_idxmax(gb), std::vector<std::string>{"v"});
    const DataFrame mn = select_columns(groupby_idxmin(gb), std::vector<std::string>{"v"});
    EXPECT_EQ(render(mx), "[1,2] v<7>=b,d") << general;
    EXPECT_EQ(render(mn), "[1,2] v<7>=a,d") << general;
  }
}

TEST(GroupArgExtremeTest, GeneralPathComparesEachDtypeInItsOwnTerms) {
  constexpr std::int64_t kTwo53 = std::int64_t{1} << 53;
  constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();
  const Column td = columnar::column_from_scalars(
      {Scalar::timedelta64(5), Scalar::timedelta64(kNaT), Scalar::timedelta64(-2), Scalar::timedelta64(kNaT)});
  const Column dt = columnar::column_from_scalars(
      {Scalar::datetime64(100), Scalar::datetime64(300), Scalar::datetime64(200), Scalar::datetime64(kNaT)});
  const types::PeriodFreq monthly{types::PeriodFreqKind::Monthly, 0};
  const Column pe = columnar::column_from_scalars({Scalar::period(4, monthly), Scalar::period(2, monthly),
                                                   Scalar::period(9, monthly), Scalar::period(1, monthly)});
  const DataFrame df = labelled_frame(
      {IndexLabel::int64(10), IndexLabel::int64(11), IndexLabel::int64(12), IndexLabel::int64(13)},
      {{"k", ints({1, 1, 1, 2})},
       {"big", ints({kTwo53, kTwo53 + 1, kTwo53, 0})},
       {"nan", floats({kNaN, 2, 1, kNaN})},
       {"b", bools({0, 1, 1, 0})},
       {"td", td},
       {"dt", dt},
       {"pe", pe},
       {"t", texts({"b", std::nullopt, "\xc3\xa9", std::nullopt})},
       {"mix", testing::objects({Scalar::int64(kTwo53 + 1), Scalar::float64(9007199254740992.0),
                                 Scalar::utf8("zz"), Scalar::float64(0.5)})}});
  const FrameGrouping gb = frame_groupby(df, {"k"}, true, true, true);
  // Int64 exactly (2^53 + 1 above 2^53); NaN and NaT skipped, a group of only NaN or
  // NaT missing; Bool false below true; instants and periods by count; texts bytewise
  // (0xC3 above 'b'); numbers among texts compared, the text skipped
  EXPECT_EQ(render(groupby_idxmax(gb)),
            "[1,2] big<3>=11,13 nan<3>=11,NaN b<3>=11,13 td<3>=10,NaN dt<3>=11,NaN pe<3>=12,13 t<3>=12,NaN "
            "mix<3>=10,13");
  EXPECT_EQ(render(groupby_idxmin(gb)),
            "[1,2] big<3>=10,13 nan<3>=12,NaN b<3>=10,13 td<3>=12,NaN dt<3>=10,NaN pe<3>=11,13 t<3>=10,NaN "
            "mix<3>=11,13");
}

TEST(GroupArgExtremeTest, ResultDtypeFollowsTheRowLabels) {
  const DataFrame by_int = labelled_frame({IndexLabel::int64(7), IndexLabel::int64(8)},
                                          {{"k", ints({1, 1})}, {"v", floats({1, 2})}});
  const DataFrame by_text = labelled_frame(text_labels({"p", "q"}), {{"k", ints({1, 1})}, {"v", floats({1, 2})}});
  EXPECT_EQ(render(groupby_idxmax(frame_groupby(by_int, {"k"}, true, true, true))), "[1] v<3>=8");
  EXPECT_EQ(render(groupby_idxmax(frame_groupby(by_text, {"k"}, true, true, true))), "[1] v<7>=q");
  // as_index off: the general path, keys first
  EXPECT_EQ(render(groupby_idxmin(frame_groupby(by_text, {"k"}, false, true, true))), "[0] k<3>=1 v<7>=p");
}

// Float64 values drawn from a few numbers so that ties are common.
Column random_floats(std::mt19937_64& rng, std::size_t rows) {
  std::vector<double> v;
  for (std::size_t r = 0; r < rows; ++r) v.push_back(static_cast<double>(rng() % 6) - 2.5);
  return floats(std::move(v));
}

TEST(GroupArgExtremeTest, FastKernelEqualsGeneralPathOnRandomFrames) {
  std::mt19937_64 rng(124);
  const std::vector<std::string> words = {"pear", "fig", "apple", "kiwi"};
  struct KeyCase {
    std::string what;
    std::vector<std::string> keys;
    bool fast;
  };
  const std::vector<KeyCase> key_cases = {{"dense 160", {"d160"}, true},        {"dense 161", {"d161"}, false},
                                      {"hashed", {"wide"}, false},          {"text", {"s"}, true},
                                      {"two dense", {"a", "b"}, true},      {"two encoded", {"s", "a"}, true},
                                      {"two too wide", {"d160", "d161"}, false}};
  for (int round = 0; round < 12; ++round) {
    const std::size_t rows = 10;
    std::vector<std::int64_t> d160;
    std::vector<std::int64_t> d161;
    std::vector<std::int64_t> wide;
    std::vector<std::int64_t> a;
    std::vector<std::int64_t> b;
    std::vector<std::string> s;
    std::vector<IndexLabel> labels;
    for (std::size_t r = 0; r < rows; ++r) {
      // spans 160 and 161 over 10 rows: just inside and just past the dense limit
      d160.push_back(r == 0 ? 0 : r == 1 ? 159 : static_cast<std::int64_t>(rng() % 3) * 50);
      d161.push_back(r == 0 ? 0 : r == 1 ? 160 : static_cast<std::int64_t>(rng() % 3) * 50);
      a.push_back(static_cast<std::int64_t>(rng() % 3) - 1);
      b.push_back(static_cast<std::int64_t>(rng() % 4) + 40);
      wide.push_back(static_cast<std::int64_t>(rng() % 3) * 1'000'000'007);
      s.push_back(words[rng() % words.size()]);
      labels.push_back(IndexLabel::utf8("r" + std::to_string(r)));
    }
    const Column x = random_floats(rng, rows);
    const Column y = random_floats(rng, rows);
    auto frame = [&](bool general) {
      std::vector<std::pair<std::string, Column>> pairs = {{"d160", ints(d160)}, {"d161", ints(d161)},
                                                           {"wide", ints(wide)}, {"a", ints(a)},
                                                           {"b", ints(b)},       {"s", text_buffer(s)},
                                                           {"x", x},             {"y", y}};
      if (general) pairs.emplace_back("z", general_marker(rows));
      return labelled_frame(labels, std::move(pairs));
    };
    const DataFrame fast_df = frame(false);
    const DataFrame general_df = frame(true);
    for (const KeyCase& kc : key_cases) {
      for (const bool sort : {true, false}) {
        // the other key columns are value columns too: keep only x and y
        const std::vector<std::string> xy = {"x", "y"};
        std::vector<std::string> keep = kc.keys;
        keep.insert(keep.end(), xy.begin(), xy.end());
        const DataFrame fast_only = select_columns(fast_df, keep);
        keep.push_back("z");
        const DataFrame general_only = select_columns(general_df, keep);
        const FrameGrouping fast_gb = frame_groupby(fast_only, kc.keys, true, sort, true);
        const FrameGrouping general_gb = frame_groupby(general_only, kc.keys, true, sort, true);
        EXPECT_EQ(groupby_arg_extreme_fast(fast_gb, true).has_value(), kc.fast) << kc.what;
        for (const bool max : {true, false}) {
          const DataFrame a = max ? groupby_idxmax(fast_gb) : groupby_idxmin(fast_gb);
          const DataFrame b = select_columns(max ? groupby_idxmax(general_gb) : groupby_idxmin(general_gb), xy);
          EXPECT_EQ(render(a), render(b)) << kc.what << " sort " << sort << " max " << max;
          // as_index off: the keys move into columns, the cells stay
          const FrameGrouping flat_gb = frame_groupby(fast_only, kc.keys, false, sort, true);
          const DataFrame c = max ? groupby_idxmax(flat_gb) : groupby_idxmin(flat_gb);
          for (std::uint64_t j = 0; j < 2; ++j) {
            EXPECT_EQ(testing::cells_text(*frame_column_at(c, kc.keys.size() + j)),
                      testing::cells_text(*frame_column_at(a, j)))
                << kc.what << " as_index off";
          }
        }
      }
    }
  }
}

}  // namespace group_arg_extreme_test_local
}  // namespace
}  // namespace qv::frame
