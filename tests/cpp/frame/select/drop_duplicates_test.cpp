#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/select/drop_duplicates.h"
#include "frame/select/frame_duplicates.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace drop_duplicates_test_local {

using index::DuplicateKeep;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using types::IndexLabel;
using types::Scalar;

Column floats_with_missing(std::vector<double> values, std::vector<std::uint64_t> missing) {
  columnar::ValidityMask mask = columnar::validity_new_all_valid(values.size());
  for (std::uint64_t r : missing) columnar::validity_set(mask, r, false);
  return columnar::column_from_f64_vec_with_validity(std::move(values), std::move(mask));
}

Column texts(std::vector<Scalar> values) { return columnar::column_from_scalars(std::move(values)); }

// Rows labelled r0, r1, ... so kept labels show which rows stayed.
DataFrame labelled(std::vector<std::pair<std::string, Column>> pairs) {
  DataFrame f = frame_of(std::move(pairs));
  std::vector<IndexLabel> labels;
  for (std::uint64_t i = 0; i < frame_row_count(f); ++i) labels.push_back(IndexLabel::utf8("r" + std::to_string(i)));
  f.index = index::index_new(std::move(labels));
  return f;
}

// What the row flags say must stay.
std::vector<std::string> kept_by_flags(const DataFrame& f, const std::optional<std::vector<std::string>>& subset,
                                       DuplicateKeep keep) {
  const std::vector<std::uint8_t> flags = frame_duplicated_mask(f, subset, keep);
  const std::vector<std::string> labels = index_texts(f.index);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == 0) out.push_back(labels[i]);
  }
  return out;
}

double other_nan() { return std::bit_cast<double>(std::uint64_t{0x7ff8000000000123ULL}); }

}  // namespace drop_duplicates_test_local

using namespace drop_duplicates_test_local;

// Every shortcut (distinct column, one float or int column) must keep exactly the rows the
// general flags keep, in row order, for every keep mode.
TEST(DropDuplicates, ShortcutsKeepWhatTheFlagsKeep) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    DataFrame frame;
    std::vector<std::string> expected_first;
  };
  std::vector<Case> cases;
  cases.push_back({"int narrow", labelled({{"a", ints({5, 7, 5, 7, 9})}}), {"r0", "r1", "r4"}});
  cases.push_back({"int wide", labelled({{"a", ints({big, -big, big, 0, -big})}}), {"r0", "r1", "r3"}});
  cases.push_back({"float zeros and nans",
                   labelled({{"a", floats_with_missing({0.0, -0.0, kNaN, other_nan(), 1.0, 2.0}, {5})}}),
                   {"r0", "r2", "r4"}});
  cases.push_back({"float distinct but signed zero",
                   labelled({{"a", columnar::column_from_f64_vec({-0.0, 3.0, 0.0})}}), {"r0", "r1"}});
  cases.push_back({"text with missing",
                   labelled({{"a", texts({Scalar::utf8("x"), Scalar::null(), Scalar::utf8("x"), Scalar::null()})}}),
                   {"r0", "r1"}});
  cases.push_back({"two columns",
                   labelled({{"a", ints({1, 1, 2, 1})}, {"b", columnar::column_from_f64_vec({0.5, 0.5, 0.5, -1.0})}}),
                   {"r0", "r2", "r3"}});
  for (const Case& c : cases) {
    for (DuplicateKeep keep : {DuplicateKeep::First, DuplicateKeep::Last, DuplicateKeep::Neither}) {
      for (bool ignore_index : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + " keep " + std::to_string(static_cast<int>(keep)) +
                     (ignore_index ? " ignore_index" : ""));
        const DataFrame out = frame_drop_duplicates(c.frame, std::nullopt, keep, ignore_index);
        const std::vector<std::string> want = kept_by_flags(c.frame, std::nullopt, keep);
        if (keep == DuplicateKeep::First) {
          EXPECT_EQ(want, c.expected_first);
        }
        EXPECT_EQ(frame_row_count(out), want.size());
        if (ignore_index) {
          std::vector<std::string> range;
          for (std::size_t i = 0; i < want.size(); ++i) range.push_back(std::to_string(i));
          EXPECT_EQ(index_texts(out.index), range);
        } else {
          EXPECT_EQ(index_texts(out.index), want);
        }
        EXPECT_EQ(testing::names_of(out), testing::names_of(c.frame));
      }
    }
  }
}

TEST(DropDuplicates, KeepLastAndFloatMissingRows) {
  const DataFrame f = labelled({{"a", ints({5, 7, 5})}});
  EXPECT_EQ(index_texts(frame_drop_duplicates(f, std::nullopt, DuplicateKeep::Last, false).index),
            (std::vector<std::string>{"r1", "r2"}));
  // Two NaNs and a masked row are one missing value: only the first of them stays.
  const DataFrame g = labelled({{"a", floats_with_missing({kNaN, 4.0, 0.0, kNaN}, {2})}});
  EXPECT_EQ(index_texts(frame_drop_duplicates(g, std::nullopt, DuplicateKeep::First, false).index),
            (std::vector<std::string>{"r0", "r1"}));
  EXPECT_EQ(index_texts(frame_drop_duplicates(g, std::nullopt, DuplicateKeep::Last, false).index),
            (std::vector<std::string>{"r1", "r3"}));
}

TEST(DropDuplicates, NothingToDropReturnsTheSameColumns) {
  // Distinct texts decide without row comparison; a missing value sends the column down
  // the general path, with the same rows.
  const DataFrame f = labelled({{"t", texts({Scalar::utf8("a"), Scalar::utf8("b"), Scalar::utf8("c")})},
                                {"n", ints({1, 1, 1})}});
  const DataFrame same = frame_drop_duplicates(f, std::nullopt, DuplicateKeep::First, false);
  EXPECT_EQ(frame_column_at(same, 1)->storage_ptr(), frame_column_at(f, 1)->storage_ptr());
  EXPECT_EQ(index_texts(same.index), index_texts(f.index));
  const DataFrame g = labelled({{"t", texts({Scalar::utf8("a"), Scalar::null(), Scalar::utf8("c")})},
                                {"n", ints({1, 1, 1})}});
  EXPECT_EQ(index_texts(frame_drop_duplicates(g, std::nullopt, DuplicateKeep::First, false).index),
            index_texts(g.index));
  // One float column with a missing row (so not the distinct test): the scan drops
  // nothing, so no gather either.
  const DataFrame h = labelled({{"a", floats_with_missing({3.0, 1.0, 0.0}, {2})}, {"b", ints({0, 0, 0})}});
  const DataFrame h_out = frame_drop_duplicates(h, std::vector<std::string>{"b"}, DuplicateKeep::First, false);
  EXPECT_EQ(frame_row_count(h_out), 1U);
  const DataFrame h_same = frame_drop_duplicates(h, std::vector<std::string>{"a"}, DuplicateKeep::Last, false);
  EXPECT_EQ(frame_column_at(h_same, 1)->storage_ptr(), frame_column_at(h, 1)->storage_ptr());
  // ignore_index relabels even when nothing was dropped.
  EXPECT_EQ(index_texts(frame_drop_duplicates(h, std::vector<std::string>{"a"}, DuplicateKeep::First, true).index),
            (std::vector<std::string>{"0", "1", "2"}));
}

TEST(DropDuplicates, KeepNoneAndErrors) {
  const DataFrame f = labelled({{"a", ints({4, 4})}, {"b", texts({Scalar::utf8("z"), Scalar::utf8("z")})}});
  const DataFrame empty = frame_drop_duplicates(f, std::nullopt, DuplicateKeep::Neither, false);
  EXPECT_EQ(frame_row_count(empty), 0U);
  EXPECT_EQ(testing::names_of(empty), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(testing::rejection_of([&] {
              frame_drop_duplicates(f, std::vector<std::string>{"a", "q"}, DuplicateKeep::First, false);
            }),
            "column 'q' not found");
}

TEST(Duplicated, BoolSeriesOverTheRowLabels) {
  const DataFrame f = labelled({{"a", ints({5, 7, 5})}});
  const Series s = frame_duplicated(f, std::nullopt, DuplicateKeep::Last);
  EXPECT_EQ(s.name.text, "");
  EXPECT_FALSE(s.name.label.has_value());
  EXPECT_EQ(index_texts(s.index), index_texts(f.index));
  const auto flags = columnar::column_bool_slice(s.values);
  ASSERT_TRUE(flags.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(flags->begin(), flags->end()), (std::vector<std::uint8_t>{1, 0, 0}));
}

TEST(UniquePositionsI64, FirstMeetingsInAscendingOrder) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::vector<std::int64_t> values;
    bool keep_last;
    std::vector<std::uint64_t> positions;
    bool any_repeat;
  };
  const std::vector<Case> cases = {
      {{}, false, {}, false},
      {{5, 7, 5}, false, {0, 1}, true},
      {{5, 7, 5}, true, {1, 2}, true},
      {{3, 2, 1}, true, {0, 1, 2}, false},
      {{big, 0, big, std::numeric_limits<std::int64_t>::max(), 0}, false, {0, 1, 3}, true},
      {{big, 0, big, 9, 0}, true, {2, 3, 4}, true},
  };
  for (const Case& c : cases) {
    const UniquePositions got = unique_positions_i64(c.values, c.keep_last);
    EXPECT_EQ(got.positions, c.positions);
    EXPECT_EQ(got.any_repeat, c.any_repeat);
  }
}

}  // namespace
}  // namespace qv::frame
