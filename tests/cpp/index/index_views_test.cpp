#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_views.h"
#include "label_helpers.h"

namespace qv::index::test::index_views_test {
namespace {

std::vector<std::string> optional_ns_texts(const std::vector<OptionalNs>& values) {
  std::vector<std::string> out;
  for (const OptionalNs& v : values) out.push_back(v.valid ? std::to_string(v.ns) : "-");
  return out;
}

TEST(IndexViews, NanosecondViews) {
  const Index mixed = index_new({DT(5), S("a"), N(NullKind::NaT), DT(kNaT), TD(7)});
  EXPECT_EQ(index_datetime_ns_values(mixed), (std::vector<std::int64_t>{5, kNaT, kNaT, kNaT, kNaT}));
  EXPECT_EQ(optional_ns_texts(index_as_datetime_ns(mixed)), (std::vector<std::string>{"5", "-", "-", "-", "-"}));
  EXPECT_EQ(optional_ns_texts(index_as_timedelta_ns(mixed)), (std::vector<std::string>{"-", "-", "-", "-", "7"}));
  EXPECT_EQ(optional_ns_texts(index_as_timedelta_ns(index_new({TD(kNaT), TD(-3)}))),
            (std::vector<std::string>{"-", "-3"}));

  const auto range = index_from_datetime_range(100, 10, 4);
  ASSERT_TRUE(range);
  EXPECT_EQ(index_datetime_ns_values(*range), (std::vector<std::int64_t>{100, 110, 120, 130}));
  EXPECT_EQ(index_datetime_ns_at(*range, 3), std::optional<std::int64_t>(130));
  EXPECT_EQ(index_datetime_ns_at(*range, 4), std::nullopt);
  EXPECT_EQ(range->labels().materialised_if_built(), nullptr);

  EXPECT_EQ(index_datetime_ns_at(mixed, 0), std::optional<std::int64_t>(5));
  EXPECT_EQ(index_datetime_ns_at(mixed, 1), std::optional<std::int64_t>(kNaT));
  EXPECT_EQ(index_datetime_ns_at(mixed, 5), std::nullopt);
  EXPECT_TRUE(index_datetime_ns_values(index_new({})).empty());
}

TEST(IndexViews, PeriodRecords) {
  Index monthly = index_new({P(1, PeriodFreqKind::Monthly, 3), P(kNaT, PeriodFreqKind::Monthly, 9)});
  monthly.set_name(label_name_from_str("p"));
  const std::optional<PeriodIndex> typed = index_typed_values(monthly);
  ASSERT_TRUE(typed);
  ASSERT_EQ(typed->periods.size(), 2u);
  EXPECT_EQ(typed->periods[1].ordinal, kNaT);
  EXPECT_EQ(typed->name->text, "p");
  EXPECT_EQ(typed->freq->kind, PeriodFreqKind::Monthly);

  EXPECT_FALSE(index_typed_values(index_new({P(1, PeriodFreqKind::Annual, 12), P(2, PeriodFreqKind::Annual, 6)})));
  EXPECT_FALSE(index_typed_values(index_new({P(1, PeriodFreqKind::Daily), N()})));
  EXPECT_FALSE(index_typed_values(index_new({I(1)})));
  const std::optional<PeriodIndex> empty = index_typed_values(index_new({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->periods.empty());
  EXPECT_FALSE(empty->freq);

  const PeriodIndex run = period_values_from_start(PeriodValue{INT64_MAX - 1, {PeriodFreqKind::Daily, 0}}, 3);
  ASSERT_EQ(run.periods.size(), 3u);
  EXPECT_EQ(run.periods[1].ordinal, INT64_MAX);
  EXPECT_EQ(run.periods[2].ordinal, INT64_MAX);  // saturates
  EXPECT_FALSE(run.name);
  EXPECT_EQ(run.freq->kind, PeriodFreqKind::Daily);
  EXPECT_THROW(period_values_from_start(PeriodValue{0, {PeriodFreqKind::Daily, 0}}, UINT64_MAX), qv::Error);

  const PeriodValue p = period_of_datetime_ns(86'400'000'000'000 * 31, {PeriodFreqKind::Monthly, 0});
  EXPECT_EQ(p.ordinal, 1);
  EXPECT_THROW(period_of_datetime_ns(kNaT, {PeriodFreqKind::Monthly, 0}), IndexEngineError);

  PeriodIndex rec = run;
  rec.name = label_name_from_label(I(4));
  const Index flat = period_index_from_labels(rec);
  EXPECT_EQ(texts_of(flat)[0], types::index_label_debug_fmt(P(INT64_MAX - 1, PeriodFreqKind::Daily)));
  ASSERT_TRUE(flat.name());
  EXPECT_EQ(flat.name()->text, "4");
  EXPECT_TRUE(flat.name()->label);
}

TEST(IndexViews, CategoricalAdapters) {
  CategoricalIndex rec = categorical_index_new({S("a"), S("b")}, {S("b"), S("a")}, true, label_name_from_label(I(1)));
  const Index flat = categorical_index_from_labels(rec);
  EXPECT_EQ(texts_of(flat), (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"b\")"}));
  ASSERT_TRUE(flat.name());
  EXPECT_EQ(flat.name()->text, "1");
  EXPECT_FALSE(flat.name()->label);
  rec.name.reset();
  EXPECT_FALSE(categorical_index_from_labels(rec).name());

  rec.name = label_name_from_label(I(1));
  const CategoricalIndex clone = categorical_record_clone(rec);
  EXPECT_EQ(clone.codes, rec.codes);
  EXPECT_TRUE(clone.ordered);
  EXPECT_TRUE(clone.name->label);
  EXPECT_TRUE(categorical_index_equals(clone, rec));
}

}  // namespace
}  // namespace qv::index::test::index_views_test
