#include "frame/groupby/positional_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../frame_test_support.h"
#include "frame/groupby/group_keys.h"

namespace qv::frame {
namespace {
namespace positional_ops_test_local {

using namespace testing;
using types::Scalar;

Column texts(const std::vector<std::string>& v) {
  std::vector<Scalar> s;
  for (const auto& t : v) s.push_back(Scalar::utf8(t));
  return columnar::column_from_scalars(std::move(s));
}
Column object_texts(const std::vector<std::string>& v) {
  std::vector<Scalar> s;
  for (const auto& t : v) s.push_back(Scalar::utf8(t));
  return objects(std::move(s));
}
Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

FrameGrouping group_by(const DataFrame& f, std::vector<std::string> keys, bool sort = false, bool dropna = true) {
  return frame_groupby(f, std::move(keys), true, sort, dropna);
}
std::string rows_of(const DataFrame& f) { return joined(index_texts(f.index)); }

// Keys [a, b, a, a, b] as text and as Int64 (0 = a, 1 = b): both roads pick the same rows.
TEST(GroupbyHeadTail, KeepsRowsByPositionWithinGroup) {
  struct Case {
    bool head;
    std::int64_t n;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {true, 2, "0,1,2,4"},
      {true, -1, "0,1,2"},
      {true, 0, ""},
      {true, 9, "0,1,2,3,4"},
      {true, -2, "0"},
      {true, -3, ""},
      {false, 1, "3,4"},
      {false, -2, "3"},
      {false, 0, ""},
      {false, 9, "0,1,2,3,4"},
      {false, -1, "2,3,4"},
      {true, std::numeric_limits<std::int64_t>::min(), ""},
      {false, std::numeric_limits<std::int64_t>::min(), ""},
      {true, std::numeric_limits<std::int64_t>::max(), "0,1,2,3,4"},
      {false, std::numeric_limits<std::int64_t>::max(), "0,1,2,3,4"},
  };
  const DataFrame by_text = frame_of({{"k", texts({"a", "b", "a", "a", "b"})}, {"v", ints({10, 11, 12, 13, 14})}});
  const DataFrame by_int = frame_of({{"k", ints({0, 1, 0, 0, 1})}, {"v", ints({10, 11, 12, 13, 14})}});
  const DataFrame by_object = frame_of({{"k", object_texts({"a", "b", "a", "a", "b"})}, {"v", ints({10, 11, 12, 13, 14})}});
  for (const DataFrame* f : {&by_text, &by_int, &by_object}) {
    for (const bool sort : {false, true}) {
      const FrameGrouping g = group_by(*f, {"k"}, sort);
      for (const Case& c : cases) {
        const DataFrame out = c.head ? frame_groupby_head(g, c.n) : frame_groupby_tail(g, c.n);
        EXPECT_EQ(rows_of(out), c.rows) << (c.head ? "head " : "tail ") << c.n << " sort " << sort;
        EXPECT_EQ(names_of(out), (std::vector<std::string>{"k", "v"}));
      }
    }
  }
  const DataFrame two = frame_groupby_head(group_by(by_int, {"k"}), 2);
  EXPECT_EQ(column_values(two, 1), (std::vector<std::int64_t>{10, 11, 12, 14}));
}

TEST(GroupbyHeadTail, RowsOfNoGroupAreLeftOut) {
  const DataFrame f = frame_of({{"k", floats({1.0, kNaN, 1.0, kNaN, 2.0})}, {"v", ints({0, 1, 2, 3, 4})}});
  EXPECT_EQ(rows_of(frame_groupby_head(group_by(f, {"k"}), 5)), "0,2,4");
  EXPECT_EQ(rows_of(frame_groupby_tail(group_by(f, {"k"}), 1)), "2,4");
  // Kept when missing keys form a group of their own.
  EXPECT_EQ(rows_of(frame_groupby_head(group_by(f, {"k"}, false, false), 1)), "0,1,4");
}

TEST(GroupbyNgroup, NumbersGroupsInGroupOrder) {
  struct Case {
    Column key;
    bool sort;
    bool ascending;
    std::string values;
  };
  const std::vector<Case> cases = {
      {texts({"b", "a", "b"}), true, true, "1,0,1"},
      {texts({"b", "a", "b"}), true, false, "0,1,0"},
      {texts({"b", "a", "b"}), false, true, "0,1,0"},
      {ints({5, 3, 5}), true, true, "1,0,1"},
      {ints({5, 3, 5}), true, false, "0,1,0"},
      {ints({5, 3, 5}), false, true, "0,1,0"},
      {ints({5, 3, 5}), false, false, "1,0,1"},
  };
  for (const Case& c : cases) {
    const DataFrame f = frame_of({{"k", c.key}});
    const Series s = frame_groupby_ngroup(group_by(f, {"k"}, c.sort), c.ascending);
    EXPECT_EQ(values_of(s), c.values) << c.sort << c.ascending;
    EXPECT_EQ(s.values.dtype().kind(), types::DTypeKind::Int64);
    EXPECT_EQ(s.name.text, "");
    EXPECT_EQ(labels_of(s), "0,1,2");
  }
}

TEST(GroupbyNgroup, RowsOfNoGroupAreNaN) {
  const DataFrame f = frame_of({{"k", floats({2.5, kNaN, 2.5})}});
  const Series n = frame_groupby_ngroup(group_by(f, {"k"}), true);
  EXPECT_EQ(values_of(n), "0,NaN,0");
  EXPECT_EQ(n.values.dtype().kind(), types::DTypeKind::Float64);
  const Series c = frame_groupby_cumcount(group_by(f, {"k"}), true);
  EXPECT_EQ(values_of(c), "0,NaN,1");
  EXPECT_EQ(c.values.dtype().kind(), types::DTypeKind::Float64);
  // Kept as a group of its own: every row numbered, Int64.
  const Series kept = frame_groupby_ngroup(group_by(f, {"k"}, true, false), true);
  EXPECT_EQ(values_of(kept), "0,1,0");
  EXPECT_EQ(kept.values.dtype().kind(), types::DTypeKind::Int64);
}

TEST(GroupbyCumcount, CountsWithinGroup) {
  for (const Column& key : {texts({"x", "x", "y", "x"}), ints({7, 7, 1, 7}), object_texts({"x", "x", "y", "x"})}) {
    const DataFrame f = frame_of({{"k", key}});
    for (const bool sort : {false, true}) {
      EXPECT_EQ(values_of(frame_groupby_cumcount(group_by(f, {"k"}, sort), true)), "0,1,0,2");
      const Series down = frame_groupby_cumcount(group_by(f, {"k"}, sort), false);
      EXPECT_EQ(values_of(down), "2,1,0,0");
      EXPECT_EQ(down.values.dtype().kind(), types::DTypeKind::Int64);
    }
  }
}

// A dense Int64 key takes the coding road; the same keys as Float64 (or far apart, past
// the span limit) and texts as objects take the general one. Both must agree.
TEST(GroupbyPositional, CodedRoadEqualsGeneralRoad) {
  std::mt19937_64 rng(25);
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t rows = 1 + rng() % 60;
    const std::int64_t span = 1 + static_cast<std::int64_t>(rng() % 12);
    const std::int64_t base = trial % 3 == 0 ? std::numeric_limits<std::int64_t>::min() : -5;
    std::vector<std::int64_t> k;
    std::vector<double> kf;
    std::vector<std::string> kt;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::int64_t v = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(span));
      k.push_back(base + v);
      kf.push_back(static_cast<double>(v));
      kt.push_back(std::string(1, static_cast<char>('a' + v)));
    }
    const DataFrame coded = frame_of({{"k", ints(k)}});
    const DataFrame general = frame_of({{"k", floats(kf)}});
    const DataFrame text = frame_of({{"k", texts(kt)}});
    const DataFrame object = frame_of({{"k", object_texts(kt)}});
    for (const bool sort : {false, true}) {
      const FrameGrouping a = group_by(coded, {"k"}, sort);
      const FrameGrouping b = group_by(general, {"k"}, sort);
      const FrameGrouping t = group_by(text, {"k"}, sort);
      const FrameGrouping o = group_by(object, {"k"}, sort);
      for (const bool asc : {false, true}) {
        EXPECT_EQ(values_of(frame_groupby_ngroup(a, asc)), values_of(frame_groupby_ngroup(b, asc)));
        EXPECT_EQ(values_of(frame_groupby_cumcount(a, asc)), values_of(frame_groupby_cumcount(b, asc)));
        EXPECT_EQ(values_of(frame_groupby_ngroup(t, asc)), values_of(frame_groupby_ngroup(o, asc)));
        EXPECT_EQ(values_of(frame_groupby_cumcount(t, asc)), values_of(frame_groupby_cumcount(o, asc)));
        EXPECT_EQ(values_of(frame_groupby_ngroup(a, asc)), values_of(frame_groupby_ngroup(t, asc)));
      }
      for (const std::int64_t n : {-3, -1, 0, 1, 2, 5}) {
        EXPECT_EQ(rows_of(frame_groupby_head(a, n)), rows_of(frame_groupby_head(b, n)));
        EXPECT_EQ(rows_of(frame_groupby_tail(a, n)), rows_of(frame_groupby_tail(b, n)));
        EXPECT_EQ(rows_of(frame_groupby_head(t, n)), rows_of(frame_groupby_head(o, n)));
        EXPECT_EQ(rows_of(frame_groupby_tail(t, n)), rows_of(frame_groupby_tail(o, n)));
      }
    }
    // A key spread past the span limit goes the general way with the same answer.
    std::vector<std::int64_t> wide;
    for (const double x : kf) wide.push_back(static_cast<std::int64_t>(x) * 1'000'000'007);
    const DataFrame spread = frame_of({{"k", ints(wide)}});
    const FrameGrouping w = group_by(spread, {"k"}, true);
    EXPECT_EQ(values_of(frame_groupby_ngroup(w, true)), values_of(frame_groupby_ngroup(group_by(general, {"k"}, true), true)));
  }
}

TEST(GroupbyGetGroup, FindsByLabelTextOrKeyDebugText) {
  const DataFrame f = frame_of({{"k", ints({7, 3, 7})}, {"t", texts({"a", "b", "a"})}, {"v", ints({0, 1, 2})}});
  struct Case {
    std::vector<std::string> keys;
    std::string name;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {{"k"}, "7", "0,2"},
      {{"k"}, "Int64(3)", "1"},
      {{"t"}, "b", "1"},
      {{"t"}, "Utf8(\"a\")", "0,2"},
      {{"k", "t"}, "7|a", "0,2"},
      {{"t", "k"}, "Utf8(\"b\"), Int64(3)", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows_of(frame_groupby_get_group(group_by(f, c.keys), c.name)), c.rows) << c.name;
  }
  // Times read as their text forms, floats as their display.
  std::vector<Scalar> spans = {Scalar::timedelta64(90'000'000'000), Scalar::timedelta64(0), Scalar::timedelta64(0)};
  const DataFrame times =
      frame_of({{"d", columnar::column_from_datetime_vec({1577836800000000000, 1577836800500000000, 0})},
                {"td", columnar::column_new(types::DType(types::DTypeKind::Timedelta64), std::move(spans))},
                {"x", floats({1.5, 2.0, 1.5})}});
  const std::vector<Case> time_cases = {
      {{"d"}, "2020-01-01 00:00:00", "0"},
      {{"d"}, "2020-01-01 00:00:00.5", "1"},
      {{"td"}, "0 days 00:01:30", "0"},
      {{"x"}, "1.5", "0,2"},
      {{"x"}, "Float64(2.0)", "1"},
  };
  for (const Case& c : time_cases) {
    EXPECT_EQ(rows_of(frame_groupby_get_group(group_by(times, c.keys), c.name)), c.rows) << c.name;
  }
  const DataFrame got = frame_groupby_get_group(group_by(f, {"k"}), "7");
  EXPECT_EQ(names_of(got), (std::vector<std::string>{"k", "t", "v"}));
  EXPECT_EQ(rejection_of([&] { frame_groupby_get_group(group_by(f, {"k"}), "zz"); }), "group 'zz' not found");
  EXPECT_EQ(rejection_of([&] { frame_groupby_get_group(group_by(f, {"k"}), "7.0"); }), "group '7.0' not found");
}

TEST(GroupbyGetGroup, SharedTextFindsFirstGroupInGroupOrder) {
  // The integer 1 and the text "1" both read "1"; sorted, Int64 comes before text.
  const DataFrame f = frame_of({{"k", objects({Scalar::utf8("1"), Scalar::int64(1)})}});
  EXPECT_EQ(rows_of(frame_groupby_get_group(group_by(f, {"k"}, false), "1")), "0");
  EXPECT_EQ(rows_of(frame_groupby_get_group(group_by(f, {"k"}, true), "1")), "1");
}

TEST(GroupbyNgroups, CountsGroups) {
  const DataFrame f = frame_of({{"k", floats({kNaN, kNaN})}});
  EXPECT_EQ(frame_groupby_ngroups(group_by(f, {"k"})), 0u);
  EXPECT_EQ(frame_group_count(group_by(f, {"k"}, false, false)), 1u);
  const DataFrame g = frame_of({{"k", texts({"b", "a", "b"})}});
  EXPECT_EQ(frame_groupby_ngroups(group_by(g, {"k"})), 2u);
}

TEST(GroupRowsByLabel, KeepsEveryGroupInGroupOrder) {
  // Int64 1 and Float64 1.0 are two groups with labels that compare equal.
  const DataFrame mixed = frame_of({{"k", objects({Scalar::float64(1.0), Scalar::int64(1), Scalar::float64(1.0)})}});
  const LabelRows m = frame_group_rows_by_label(group_by(mixed, {"k"}, true));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0].first.is(types::IndexLabelKind::Int64));
  EXPECT_EQ(m[0].second, (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(m[1].first.is(types::IndexLabelKind::Float64));
  EXPECT_EQ(m[1].second, (std::vector<std::uint64_t>{0, 2}));

  // "a|b" + "c" and "a" + "b|c" both read "a|b|c".
  const DataFrame joined_keys = frame_of({{"x", texts({"a|b", "a", "a|b"})}, {"y", texts({"c", "b|c", "c"})}});
  const LabelRows j = groupby_rows_by_label(group_by(joined_keys, {"x", "y"}));
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(types::label_to_string(j[0].first), "a|b|c");
  EXPECT_EQ(j[0].second, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(types::label_to_string(j[1].first), "a|b|c");
  EXPECT_EQ(j[1].second, (std::vector<std::uint64_t>{1}));

  const DataFrame f = frame_of({{"k", ints({2, 1, 2, 3})}});
  const LabelRows s = frame_group_rows_by_label(group_by(f, {"k"}, true));
  std::vector<std::string> labels;
  for (const auto& [label, rows] : s) labels.push_back(types::label_to_string(label) + ":" + std::to_string(rows.size()));
  EXPECT_EQ(labels, (std::vector<std::string>{"1:1", "2:2", "3:1"}));
}

TEST(GroupbyPositional, FrameWithoutRows) {
  std::vector<types::DTypeKind> numbering;
  for (const Column& key : {ints({}), texts({})}) {
    const DataFrame f = frame_of({{"k", key}, {"v", floats({})}});
    const FrameGrouping g = group_by(f, {"k"}, true);
    for (const DataFrame& out : {frame_groupby_head(g, 3), frame_groupby_tail(g, -1)}) {
      EXPECT_EQ(index::index_len(out.index), 0u);
      EXPECT_EQ(names_of(out), (std::vector<std::string>{"k", "v"}));
    }
    const Series n = frame_groupby_ngroup(g, true);
    EXPECT_EQ(columnar::column_len(n.values), 0u);
    numbering.push_back(n.values.dtype().kind());
    const Series c = frame_groupby_cumcount(g, false);
    EXPECT_EQ(columnar::column_len(c.values), 0u);
    EXPECT_EQ(c.values.dtype().kind(), types::DTypeKind::Int64);
    EXPECT_EQ(frame_groupby_ngroups(g), 0u);
    EXPECT_TRUE(frame_group_rows_by_label(g).empty());
  }
  // Whatever the key's dtype, an empty numbering is one dtype.
  EXPECT_EQ(numbering[0], numbering[1]);
}

}  // namespace positional_ops_test_local
}  // namespace
}  // namespace qv::frame
