// nth, head, tail, get_group and the label -> rows pairs of a grouped Series, on the
// dense-id road and the keyed road alike.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "frame/groupby/series_row_select.h"
#include "series_groupby_test_support.h"

namespace qv::frame::testing {
namespace {
namespace series_row_select_test_local {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The grouped values are the row numbers, so a result's values are its rows.
std::string picked(const Series& s) { return values_of(s); }

}  // namespace series_row_select_test_local
}  // namespace

TEST(SeriesRowSelect, NthHeadTailPickTheSameRowsWithAndWithoutDenseIds) {
  using namespace series_row_select_test_local;
  using Op = std::function<Series(const SeriesGrouping&)>;
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    Op op;
    const char* rows;
  };
  const std::vector<std::string> abba{"a", "b", "b", "a"};
  const std::vector<std::string> abaab{"a", "b", "a", "a", "b"};
  const auto nth = [](std::int64_t n) { return Op([n](const SeriesGrouping& g) { return series_groupby_nth(g, n); }); };
  const auto head = [](std::int64_t n) { return Op([n](const SeriesGrouping& g) { return series_groupby_head(g, n); }); };
  const auto tail = [](std::int64_t n) { return Op([n](const SeriesGrouping& g) { return series_groupby_tail(g, n); }); };
  const Case cases[] = {
      {"nth 1 lists groups in group order", abba, nth(1), "3,2"},
      {"nth 0", abba, nth(0), "0,1"},
      {"nth -1: each group's last row", abba, nth(-1), "3,2"},
      {"nth -2", abaab, nth(-2), "2,1"},
      {"nth past every group", abba, nth(5), ""},
      {"nth -3 past the short group", abaab, nth(-3), "0"},
      {"nth smallest n", abba, nth(kMin), ""},
      {"nth largest n", abba, nth(kMax), ""},
      {"head 2", abaab, head(2), "0,1,2,4"},
      {"head 0", abaab, head(0), ""},
      {"head -1 drops each group's last row", abaab, head(-1), "0,1,2"},
      {"head larger than every group", abaab, head(10), "0,1,2,3,4"},
      {"head smallest n", abaab, head(kMin), ""},
      {"head largest n", abaab, head(kMax), "0,1,2,3,4"},
      {"tail 1", abaab, tail(1), "3,4"},
      {"tail -2 drops each group's first two rows", abaab, tail(-2), "3"},
      {"tail 0", abaab, tail(0), ""},
      {"tail smallest n", abaab, tail(kMin), ""},
      {"tail largest n", abaab, tail(kMax), "0,1,2,3,4"},
  };
  for (const auto& c : cases) {
    const SeriesGrouping dense = grouping_of(text_buffer(c.keys));
    const SeriesGrouping keyed = grouping_of(text_buffer(c.keys), no_ids_cell());
    EXPECT_EQ(picked(c.op(dense)), c.rows) << c.what << " (dense ids)";
    EXPECT_EQ(picked(c.op(keyed)), c.rows) << c.what << " (keyed)";
    ASSERT_TRUE(series_grouping_ids(dense).has_value());
    ASSERT_FALSE(series_grouping_ids(keyed).has_value());
  }
}

TEST(SeriesRowSelect, RowsWithMissingKeysNeverAppear) {
  using namespace series_row_select_test_local;
  const SeriesGrouping g = grouping_of(column_from_f64_vec({1.0, kNaN, 1.0, 2.0, kNaN}));
  EXPECT_EQ(picked(series_groupby_head(g, 10)), "0,2,3");
  EXPECT_EQ(picked(series_groupby_tail(g, -1)), "2");
  EXPECT_EQ(picked(series_groupby_nth(g, 0)), "0,3");
  const SeriesGrouping none = grouping_of(column_from_f64_vec({kNaN, kNaN}));
  EXPECT_EQ(series_groupby_ngroups(none), 0u);
  EXPECT_EQ(columnar::column_len(series_groupby_head(none, 5).values), 0u);
  EXPECT_EQ(columnar::column_len(series_groupby_nth(none, -1).values), 0u);
}

TEST(SeriesRowSelect, TakeRowsKeepsIndexLabelsAndNames) {
  Index index = index::index_new({types::IndexLabel::utf8("r0"), types::IndexLabel::utf8("r1"),
                                  types::IndexLabel::utf8("r2")});
  index.set_name(index::label_name_from_str("idx"));
  const Series s = series_new_named_str("vals", std::move(index), ints({10, 11, 12}));
  const std::vector<std::uint64_t> positions{2, 0, 2};
  const Series taken = series_take_rows(s, positions);
  EXPECT_EQ(labels_of(taken), "r2,r0,r2");
  EXPECT_EQ(values_of(taken), "12,10,12");
  EXPECT_EQ(taken.name.text, "vals");
  ASSERT_TRUE(taken.index.name().has_value());
  EXPECT_EQ(taken.index.name()->text, "idx");
  const std::vector<std::uint64_t> past{3};
  EXPECT_EQ(panic_of([&] { series_take_rows(s, past); }), "take position within the series");
}

TEST(SeriesRowSelect, GetGroupMatchesDisplayThenDebugTextInGroupOrder) {
  using namespace series_row_select_test_local;
  const SeriesGrouping g = grouping_of(ints({3, 1, 3}));
  struct Case {
    const char* name;
    const char* rows;
  };
  const Case cases[] = {{"3", "0,2"}, {"Int64(3)", "0,2"}, {"1", "1"}, {"4", "group '4' not found"},
                        {"", "group '' not found"}};
  for (const auto& c : cases) {
    std::string got;
    const std::string err = rejection_of([&] { got = picked(series_groupby_get_group(g, c.name)); });
    EXPECT_EQ(err == "no error" ? got : err, c.rows) << c.name;
  }
  // Int64 1 and Float64 1.0 are two groups; each text finds its own.
  const SeriesGrouping mixed = grouping_of(objects({Scalar::float64(1.0), Scalar::int64(1), Scalar::float64(1.0)}));
  EXPECT_EQ(picked(series_groupby_get_group(mixed, "1")), "1");
  EXPECT_EQ(picked(series_groupby_get_group(mixed, "1.0")), "0,2");
}

TEST(SeriesRowSelect, RowsByLabelKeepsEveryGroupInGroupOrder) {
  const SeriesGrouping g = grouping_of(objects({Scalar::int64(1), Scalar::float64(1.0), Scalar::utf8("x"),
                                                Scalar::int64(1), Scalar::null()}));
  const LabelRows pairs = series_group_rows_by_label(g);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(types::index_label_debug_fmt(pairs[0].first), "Int64(1)");
  EXPECT_EQ(rows_text(pairs[0].second), "0,3");
  EXPECT_TRUE(pairs[1].first.is(types::IndexLabelKind::Float64));
  EXPECT_EQ(rows_text(pairs[1].second), "1");
  EXPECT_EQ(pairs[2].first.as_utf8(), "x");
  EXPECT_EQ(rows_text(pairs[2].second), "2");
  EXPECT_EQ(series_groupby_ngroups(g), 3u);
}

}  // namespace qv::frame::testing
