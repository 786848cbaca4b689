#include "index/factorize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "label_helpers.h"

namespace qv::index::test::factorize_test {
namespace {

TEST(IndexFactorize, CodesInFirstAppearanceOrderMissingAsMinusOne) {
  struct Case {
    const char* what;
    Index index;
    std::vector<std::int64_t> codes;
    std::vector<IndexLabel> uniques;
  };
  const std::int64_t wide = 5'000'000'000'000'000;
  const std::vector<Case> cases = {
      {"empty", index_new({}), {}, {}},
      {"texts", index_new({S("b"), S("a"), S("b"), S("c")}), {0, 1, 0, 2}, {S("b"), S("a"), S("c")}},
      {"floats with NaN", index_new({F(1.0), F(kNaN), F(1.0)}), {0, -1, 0}, {F(1.0)}},
      {"int and equal float share a code", index_new({I(1), F(1.0), F(-0.0), I(0)}), {0, 0, 1, 1}, {I(1), F(-0.0)}},
      {"dense ints", index_from_int64_vec({5, 3, 5}), {0, 1, 0}, {I(5), I(3)}},
      {"spread ints", index_from_int64_vec({wide, 3, wide, -wide}), {0, 1, 0, 2}, {I(wide), I(3), I(-wide)}},
      {"null kinds and NaT are missing", index_new({N(NullKind::NaT), S("a"), DT(kNaT), N()}), {-1, 0, -1, -1}, {S("a")}},
      {"descending range", *range_index_storage_index(4, -2, 3), {0, 1, 2}, {I(4), I(2), I(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const IndexFactorization f = index_factorize_codes(c.index);
    EXPECT_EQ(f.codes, c.codes);
    EXPECT_EQ(texts_of(f.uniques), debug_texts(c.uniques));
  }
}

TEST(IndexFactorize, UniquesKeepSourceMetadata) {
  Index dates = index_with_tz(index_from_datetime_ns({10, kNaT, 20, 10}), "Europe/Paris");
  dates.set_name(label_name_from_str("when"));
  dates = index_with_freq(std::move(dates), "D");
  const IndexFactorization f = index_factorize_codes(dates);
  EXPECT_EQ(f.codes, (std::vector<std::int64_t>{0, -1, 1, 0}));
  EXPECT_EQ(texts_of(f.uniques), debug_texts({DT(10), DT(20)}));
  EXPECT_EQ(f.uniques.name()->text, "when");
  EXPECT_EQ(f.uniques.tz(), std::optional<std::string>("Europe/Paris"));
  EXPECT_FALSE(f.uniques.freq().has_value());
  EXPECT_NE(f.uniques.id(), dates.id());
}

TEST(IndexInsertAt, InsertsBeforePositionOrFails) {
  Index ab = index_new({S("a"), S("b")});
  ab.set_name(label_name_from_str("n"));
  EXPECT_EQ(texts_of(index_insert_at(ab, 0, S("x"))), debug_texts({S("x"), S("a"), S("b")}));
  const Index at_end = index_insert_at(ab, 2, S("x"));
  EXPECT_EQ(texts_of(at_end), debug_texts({S("a"), S("b"), S("x")}));
  EXPECT_EQ(at_end.name()->text, "n");
  try {
    index_insert_at(ab, 3, S("x"));
    FAIL() << "expected OutOfBounds";
  } catch (const IndexEngineError& e) {
    EXPECT_EQ(e.kind(), IndexEngineError::Kind::OutOfBounds);
    EXPECT_EQ(e.position(), 3u);
    EXPECT_EQ(e.length(), 2u);
  }

  // An Int64 label into Int64 values stays typed; any other label goes through labels.
  const Index typed = index_insert_at(index_from_unit_range(0, 3), 1, I(9));
  EXPECT_NE(typed.labels().source_as<TypedValuesSource>(), nullptr);
  EXPECT_EQ(texts_of(typed), debug_texts({I(0), I(9), I(1), I(2)}));
  EXPECT_EQ(texts_of(index_insert_at(index_from_unit_range(0, 2), 2, F(kNaN))), debug_texts({I(0), I(1), F(kNaN)}));
}

}  // namespace
}  // namespace qv::index::test::factorize_test
