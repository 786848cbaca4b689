// Dense aggregation paths: kernels, the column fan-out, the key codings and the gates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "columnar/parallel/worker_pool.h"
#include "frame/groupby/dense_kernels.h"
#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/group_aggregate.h"
#include "frame_test_support.h"
#include "index/index_meta.h"

namespace qv::frame {
namespace {
namespace dense_paths_test_local {

using namespace qv::frame::testing;
using columnar::column_from_f64_vec;

FrameGrouping grouping(const DataFrame& f, std::vector<std::string> keys, bool as_index = true, bool sort = true) {
  FrameGrouping gb;
  for (const auto& k : keys) gb.key_names.push_back(index::label_name_from_str(k));
  gb.keys = std::move(keys);
  gb.frame = &f;
  gb.as_index = as_index;
  gb.sort = sort;
  return gb;
}

std::string column_text(const Column& c) {
  std::vector<std::string> out;
  for (const types::Scalar& v : columnar::column_values(c)) out.push_back(cell_text(v));
  return joined(out);
}
std::string column_text_at(const DataFrame& f, std::uint64_t j) { return column_text(*frame_column_at(f, j)); }

std::span<const std::int64_t> i64s(const DataFrame& f, std::string_view name) {
  return *columnar::column_i64_slice(column_store_column(f.store, name));
}

Column nullable_ints(std::vector<std::optional<std::int64_t>> v) {
  std::vector<types::Scalar> s;
  for (auto x : v) s.push_back(x ? types::Scalar::int64(*x) : types::Scalar::null());
  return columnar::column_new(types::DType(types::DTypeKind::Int64), std::move(s));
}

// The stored Float64 values, missing rows included.
std::span<const double> f64_values(const Column& c) {
  auto v = columnar::column_f64_with_validity(c);
  return v ? v->values : std::span<const double>();
}

bool same_bits(const Column& a, const Column& b) {
  const auto x = f64_values(a), y = f64_values(b);
  if (x.empty() || x.size() != y.size()) return false;
  return std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

struct WorkerPanicGuard {
  WorkerPanicGuard() { dense::fan_out_worker_panic_for_testing = true; }
  ~WorkerPanicGuard() { dense::fan_out_worker_panic_for_testing = false; }
};

struct KernelCase {
  const char* name;
  const char* float_values;  // over k = [1,2,1,2,1,3], x = [1,2,3,NaN,5,NaN]
  const char* int_values;    // over the same k, y = [1,2,3,4,5,6]
  types::DTypeKind int_kind;
};

TEST(GroupbyDenseKernels, EveryFastNameOverFloatAndIntColumns) {
  const KernelCase cases[] = {
      {"sum", "9,2,0", "9,6,6", types::DTypeKind::Int64},
      {"mean", "3,2,NaN", "3,3,6", types::DTypeKind::Float64},
      {"min", "1,2,NaN", "1,2,6", types::DTypeKind::Int64},
      {"max", "5,2,NaN", "5,4,6", types::DTypeKind::Int64},
      {"var", "4,NaN,NaN", "4,2,NaN", types::DTypeKind::Float64},
      {"std", "2,NaN,NaN", "2,1.4142135623730951,NaN", types::DTypeKind::Float64},
      {"prod", "15,2,1", "15,8,6", types::DTypeKind::Int64},
      {"count", "3,1,0", "3,2,1", types::DTypeKind::Int64},
      {"first", "1,2,NaN", "1,2,6", types::DTypeKind::Int64},
      {"last", "5,2,NaN", "5,4,6", types::DTypeKind::Int64},
      {"median", "3,2,NaN", "3,3,6", types::DTypeKind::Float64},
  };
  const DataFrame f = frame_of({{"k", ints({1, 2, 1, 2, 1, 3})},
                                {"x", column_from_f64_vec({1, 2, 3, kNaN, 5, kNaN})},
                                {"y", ints({1, 2, 3, 4, 5, 6})}});
  const FrameGrouping gb = grouping(f, {"k"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFrame r = aggregate_dense_int_key(gb, {"x", "y"}, i64s(f, "k"), 1, 3, c.name);
    EXPECT_EQ(joined(index_texts(r.index)), "1,2,3");
    EXPECT_EQ(column_text_at(r, 0), c.float_values);
    EXPECT_EQ(column_text_at(r, 1), c.int_values);
    EXPECT_EQ(kind_at(r, 0), c.name == std::string("count") ? types::DTypeKind::Int64 : types::DTypeKind::Float64);
    EXPECT_EQ(kind_at(r, 1), c.int_kind);
  }
}

TEST(GroupbyDenseKernels, IntOverflowAndMissingRows) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    Column values;
    const char* expected;
    types::DTypeKind kind;
  };
  // Groups: k = [0,0,1,1].
  Case cases[] = {
      {"sum", ints({kMax, 1, 2, 3}), "9.223372036854776e+18,5", types::DTypeKind::Float64},
      {"prod", ints({std::int64_t{1} << 62, 4, 2, 3}), "1.8446744073709552e+19,6", types::DTypeKind::Float64},
      {"sum", ints({kMax, -1, 2, 3}), "9223372036854775806,5", types::DTypeKind::Int64},
      {"mean", ints({kMax, kMax, 2, 3}), "9.223372036854776e+18,2.5", types::DTypeKind::Float64},
      {"sum", nullable_ints({1, std::nullopt, std::nullopt, std::nullopt}), "1,0", types::DTypeKind::Int64},
      {"count", nullable_ints({1, std::nullopt, std::nullopt, 4}), "1,1", types::DTypeKind::Int64},
      {"max", nullable_ints({1, 7, std::nullopt, std::nullopt}), "7,NaN", types::DTypeKind::Int64},
      {"sum", column_from_f64_vec({1.0, 1e100, 1.0, -1e100}), "1e+100,-1e+100", types::DTypeKind::Float64},
      // An infinite value must not poison the compensation of later rows.
      {"sum", column_from_f64_vec({kInf, 1.0, 1.0, 2.0}), "inf,3", types::DTypeKind::Float64},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.expected);
    const DataFrame f = frame_of({{"k", ints({0, 0, 1, 1})}, {"v", c.values}});
    const DataFrame r = aggregate_dense_int_key(grouping(f, {"k"}), {"v"}, i64s(f, "k"), 0, 2, c.name);
    EXPECT_EQ(column_text_at(r, 0), c.expected);
    EXPECT_EQ(kind_at(r, 0), c.kind);
  }
}

TEST(GroupbyDenseKernels, KahanSumKeepsSmallTerms) {
  std::vector<double> v{1.0};
  for (int i = 0; i < 10; ++i) v.push_back(1e-16);
  const DataFrame f = frame_of({{"k", ints(std::vector<std::int64_t>(v.size(), 5))}, {"v", column_from_f64_vec(v)}});
  const FrameGrouping gb = grouping(f, {"k"});
  // The single-column pass and the general kernel (two columns) agree on the compensated sum.
  const DataFrame one = aggregate_dense_int_key(gb, {"v"}, i64s(f, "k"), 5, 1, "sum");
  const DataFrame two = aggregate_dense_int_key(gb, {"v", "v"}, i64s(f, "k"), 5, 1, "sum");
  EXPECT_EQ(f64_values(*frame_column_at(one, 0))[0], 1.000000000000001);
  EXPECT_TRUE(same_bits(*frame_column_at(one, 0), *frame_column_at(two, 0)));
}

TEST(GroupbyDenseKernels, RefusesColumnsOutsideTheTypedStores) {
  const DataFrame f = frame_of({{"k", ints({0, 1})}, {"t", objects({types::Scalar::utf8("a"), types::Scalar::utf8("b")})}});
  DenseGroupIds groups{{0, 1}, 2, {0, 1}};
  EXPECT_EQ(error_of([&] {
              try {
                dense_column_kernel(f, "sum", groups, "t");
              } catch (const qv::Panic& p) {
                throw qv::CompatibilityRejected(p.message());
              }
            }),
            "internal error: entered unreachable code: caller gates value columns to "
            "f64/i64/nullable-f64/nullable-i64 dense slices");
}

// Two value columns of `rows` rows over 7 groups.
DataFrame wide_frame(std::uint64_t rows, std::uint64_t columns, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::int64_t> k(rows);
  for (auto& x : k) x = static_cast<std::int64_t>(rng() % 7);
  std::vector<std::pair<std::string, Column>> pairs{{"k", ints(k)}};
  std::normal_distribution<double> normal;
  for (std::uint64_t j = 0; j < columns; ++j) {
    std::vector<double> v(rows);
    for (auto& x : v) x = normal(rng);
    pairs.emplace_back("v" + std::to_string(j), column_from_f64_vec(v));
  }
  return frame_of(std::move(pairs));
}

TEST(GroupbyDenseFanOut, ParallelEqualsSerialFromTheCellThreshold) {
  if (columnar::worker_pool_size() < 2) GTEST_SKIP() << "one worker";
  for (const char* name : {"sum", "std", "median", "first", "count"}) {
    SCOPED_TRACE(name);
    const DataFrame f = wide_frame(8192, 2, 11);
    const FrameGrouping gb = grouping(f, {"k"});
    const DataFrame both = aggregate_int_key(gb, {"v0", "v1"}, i64s(f, "k"), name);
    for (std::uint64_t j = 0; j < 2; ++j) {
      const std::string col = "v" + std::to_string(j);
      const DataFrame alone = aggregate_int_key(gb, {col}, i64s(f, "k"), name);
      EXPECT_EQ(column_text_at(both, j), column_text_at(alone, 0));
    }
  }
}

TEST(GroupbyDenseFanOut, WorkerPanicIsAnErrorAndSmallWorkStaysSerial) {
  if (columnar::worker_pool_size() < 2) GTEST_SKIP() << "one worker";
  struct Case {
    std::uint64_t rows;
    std::uint64_t columns;
    const char* expected;
  };
  const Case cases[] = {
      {8192, 2, "dense aggregate worker thread panicked"},
      {8191, 2, "no error"},
      {20000, 1, "no error"},
      {4096, 4, "dense aggregate worker thread panicked"},
  };
  WorkerPanicGuard guard;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const DataFrame f = wide_frame(c.rows, c.columns, 3);
    std::vector<std::string> names;
    for (std::uint64_t j = 0; j < c.columns; ++j) names.push_back("v" + std::to_string(j));
    EXPECT_EQ(rejection_of([&] { aggregate_int_key(grouping(f, {"k"}), names, i64s(f, "k"), "sum"); }), c.expected);
  }
}

TEST(GroupbyDenseFanOut, NamesakeColumnsKeepTheirOwnValues) {
  for (std::uint64_t rows : {4, 10000}) {
    SCOPED_TRACE(rows);
    std::vector<std::int64_t> k(rows), a(rows), b(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      k[i] = static_cast<std::int64_t>(i % 2);
      a[i] = 1;
      b[i] = 100;
    }
    const DataFrame f = frame_of({{"k", ints(k)}, {"a", ints(a)}, {"a", ints(b)}});
    const std::string half = std::to_string(rows / 2), hundreds = std::to_string(rows / 2 * 100);
    const DataFrame r = aggregate_int_key(grouping(f, {"k"}), {"a", "a"}, i64s(f, "k"), "sum");
    EXPECT_EQ(joined(names_of(r)), "a,a");
    EXPECT_EQ(column_text_at(r, 0), half + "," + half);
    EXPECT_EQ(column_text_at(r, 1), hundreds + "," + hundreds);
  }
}

TEST(GroupbyDenseIntKey, RowParallelVarianceEqualsTheSerialKernelBitForBit) {
  constexpr std::uint64_t kRows = 2000000;
  const bool parallel = columnar::worker_pool_size() >= 2;
  for (const std::uint64_t span : {std::uint64_t{16384}, std::uint64_t{16385}}) {
    SCOPED_TRACE(span);
    std::mt19937_64 rng(span);
    std::vector<std::int64_t> k(kRows);
    std::vector<double> v(kRows), w(kRows);
    std::normal_distribution<double> normal(1e3, 5.0);
    for (std::uint64_t i = 0; i < kRows; ++i) {
      k[i] = 100 + static_cast<std::int64_t>(rng() % (span - 1));
      v[i] = normal(rng);
      w[i] = normal(rng) * 1e-3;
    }
    k[kRows / 2] = 100 + static_cast<std::int64_t>(span) - 1;  // a key of exactly one row
    const DataFrame f = frame_of({{"k", ints(k)}, {"v", column_from_f64_vec(v)}, {"w", column_from_f64_vec(w)}});
    DenseGroupIds groups;
    groups.slots = span;
    groups.ids.reserve(kRows);
    for (auto key : k) groups.ids.push_back(static_cast<std::uint64_t>(key - 100));
    for (const bool sort : {true, false}) {
      const FrameGrouping gb = grouping(f, {"k"}, true, sort);
      for (const char* name : {"std", "var"}) {
        const bool std_dev = name == std::string("std");
        const auto fast = dense_key_row_parallel_variance(gb, {"v", "w"}, i64s(f, "k"), 100, span, std_dev);
        ASSERT_EQ(fast.has_value(), parallel && span == 16384);
        const DataFrame r = fast ? *fast : aggregate_dense_int_key(gb, {"v", "w"}, i64s(f, "k"), 100, span, name);
        groups.order.clear();
        for (const std::int64_t l : *index::index_int64_values(r.index)) {
          groups.order.push_back(static_cast<std::uint64_t>(l - 100));
        }
        for (std::uint64_t j = 0; j < 2; ++j) {
          const Column serial = dense_column_kernel(f, name, groups, j == 0 ? "v" : "w");
          EXPECT_TRUE(same_bits(*frame_column_at(r, j), serial)) << name << " column " << j;
        }
        // First appearance puts the key of row 0 first; sorting puts the keys ascending.
        if (sort) {
          EXPECT_TRUE(std::is_sorted(groups.order.begin(), groups.order.end()));
        } else {
          EXPECT_EQ(groups.order.front(), static_cast<std::uint64_t>(k[0] - 100));
        }
        const auto single = std::find(groups.order.begin(), groups.order.end(), span - 1);
        ASSERT_NE(single, groups.order.end());
        EXPECT_TRUE(std::isnan(f64_values(*frame_column_at(r, 0))[single - groups.order.begin()]));
      }
    }
  }
}

TEST(GroupbyDenseIntKey, GroupOrderAndAsIndex) {
  // Key values 7, 3, 7, 5, 3 over v = 1..5.
  const DataFrame f = frame_of({{"k", ints({7, 3, 7, 5, 3})},
                                {"v", column_from_f64_vec({1, 2, 3, 4, 5})},
                                {"w", ints({10, 20, 30, 40, 50})}});
  struct Case {
    bool sort;
    bool as_index;
    std::vector<std::string> columns;
    const char* name;
    const char* labels;
    const char* names;
    std::vector<const char*> values;
  };
  const Case cases[] = {
      {true, true, {"v"}, "sum", "3,5,7", "v", {"7,4,4"}},
      {false, true, {"v"}, "sum", "7,3,5", "v", {"4,7,4"}},
      {false, true, {"v"}, "mean", "7,3,5", "v", {"2,3.5,4"}},
      {true, false, {"v", "w"}, "max", "0,1,2", "k,v,w", {"3,5,7", "5,4,3", "50,40,30"}},
      {false, false, {"v"}, "sum", "0,1,2", "k,v", {"7,3,5", "4,7,4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.sort ? " sort" : "") + (c.as_index ? "" : " flat"));
    const DataFrame r = aggregate_dense_int_key(grouping(f, {"k"}, c.as_index, c.sort), c.columns, i64s(f, "k"), 3, 5,
                                                c.name);
    EXPECT_EQ(joined(index_texts(r.index)), c.labels);
    EXPECT_EQ(joined(names_of(r)), c.names);
    for (std::size_t j = 0; j < c.values.size(); ++j) EXPECT_EQ(column_text_at(r, j), c.values[j]);
    if (c.as_index) {
      EXPECT_EQ(r.index.name()->text, "k");
    }
  }
}

TEST(GroupbyHashedKeys, IntAndDatetimeKeysInKeyOrFirstAppearanceOrder) {
  const std::int64_t big = std::int64_t{1} << 40;
  const DataFrame f = frame_of({{"k", ints({big, -big, big, 0})}, {"v", ints({1, 2, 3, 4})}});
  for (const bool sort : {true, false}) {
    const FrameGrouping gb = grouping(f, {"k"}, true, sort);
    const DataFrame r = aggregate_int_key(gb, {"v"}, i64s(f, "k"), "sum");
    EXPECT_EQ(joined(index_texts(r.index)), sort ? "-1099511627776,0,1099511627776" : "1099511627776,-1099511627776,0");
    EXPECT_EQ(column_text_at(r, 0), sort ? "2,4,4" : "4,2,4");
    const DataFrame d = aggregate_datetime_key(gb, {"v"}, i64s(f, "k"), true, "count");
    EXPECT_EQ(index::index_dtype_name(d.index), "datetime64[ns]");
    EXPECT_EQ(column_text_at(d, 0), sort ? "1,1,2" : "2,1,1");
    const DataFrame t = aggregate_datetime_key(gb, {"v"}, i64s(f, "k"), false, "first");
    EXPECT_EQ(index::index_dtype_name(t.index), "timedelta64[ns]");
    EXPECT_EQ(column_text_at(t, 0), sort ? "2,4,1" : "1,2,4");
  }
}

TEST(GroupbyTextKey, SortedBytewiseOrFirstAppearanceOnBothCodings) {
  struct Case {
    std::vector<std::string> keys;
    bool sort;
    const char* labels;
    const char* sums;
  };
  // Mostly repeated keys take the hashed coding, all-distinct keys the sorted one.
  const Case cases[] = {
      {{"b", "a", "B", "b", "a", "a"}, true, "B;a;b;", "3,17,9"},
      {{"b", "a", "B", "b", "a", "a"}, false, "b;a;B;", "9,17,3"},
      {{"b", "a", "B", "ab", "", "c"}, true, ";B;a;ab;b;c;", "5,3,2,4,1,6"},
      {{"b", "a", "B", "ab", "", "c"}, false, "b;a;B;ab;;c;", "1,2,3,4,5,6"},
      // One common length, as 64-bit and as 128-bit words.
      {{"bb", "ab", "bb", "ab", "ab", "b!"}, true, "ab;b!;bb;", "11,6,4"},
      {{"0123456789abcdeF", "0123456789abcdef", "0123456789abcdeF", "0123456789abcdef", "0123456789abcdef",
        "0123456789abcdef"},
       true, "0123456789abcdeF;0123456789abcdef;", "4,17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labels);
    std::vector<char> bytes;
    std::vector<std::uint64_t> offsets{0};
    for (const auto& t : c.keys) {
      bytes.insert(bytes.end(), t.begin(), t.end());
      offsets.push_back(bytes.size());
    }
    const DataFrame f = frame_of({{"key", columnar::column_from_utf8_buffer(bytes, offsets)},
                                  {"v", c.keys[2] == "B" && c.keys[3] == "b" ? ints({1, 2, 3, 8, 5, 10})
                                                                            : ints({1, 2, 3, 4, 5, 6})}});
    const DataFrame r = aggregate_by_text_key(grouping(f, {"key"}, true, c.sort), {"v"}, bytes, offsets, "sum");
    std::string labels;
    for (const auto& t : index_texts(r.index)) labels += t + ";";
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(column_text_at(r, 0), c.sums);
    EXPECT_EQ(r.index.name()->text, "key");
  }
}

TEST(GroupbyTextKey, LargeDistinctKeysSortInParallelAndMatchHashing) {
  std::vector<char> bytes;
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::int64_t> v;
  std::mt19937_64 rng(5);
  for (int i = 0; i < 40000; ++i) {
    const std::string t = std::to_string(rng() % 30000);
    bytes.insert(bytes.end(), t.begin(), t.end());
    offsets.push_back(bytes.size());
    v.push_back(i);
  }
  const DataFrame f = frame_of({{"key", columnar::column_from_utf8_buffer(bytes, offsets)}, {"v", ints(v)}});
  const DataFrame sorted = aggregate_by_text_key(grouping(f, {"key"}, true, true), {"v"}, bytes, offsets, "sum");
  const DataFrame hashed = aggregate_by_text_key(grouping(f, {"key"}, true, false), {"v"}, bytes, offsets, "sum");
  const auto labels = index_texts(sorted.index);
  ASSERT_EQ(labels.size(), index_texts(hashed.index).size());
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
  // The same groups with the same sums, in another order.
  std::map<std::string, std::string> by_label;
  const auto hashed_labels = index_texts(hashed.index);
  const auto hashed_values = columnar::column_values(*frame_column_at(hashed, 0));
  for (std::size_t i = 0; i < hashed_labels.size(); ++i) by_label[hashed_labels[i]] = cell_text(hashed_values[i]);
  const auto sorted_values = columnar::column_values(*frame_column_at(sorted, 0));
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(by_label[labels[i]], cell_text(sorted_values[i]));
}

TEST(GroupbyCategoryKey, CategoryOrderOrFirstAppearance) {
  columnar::CategoricalMeta meta;
  meta.categories = {types::Scalar::utf8("z"), types::Scalar::utf8("y"), types::Scalar::utf8("x")};
  const Column key = columnar::column_from_codes_and_categories({2, 0, 2, 1}, meta);
  const DataFrame f = frame_of({{"c", key}, {"v", column_from_f64_vec({1, 2, 3, 4})}});
  for (const bool sort : {true, false}) {
    const auto r = aggregate_category_key(grouping(f, {"c"}, true, sort), {"v"}, "sum");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(joined(index_texts(r->index)), sort ? "z,y,x" : "x,z,y");
    EXPECT_EQ(column_text_at(*r, 0), sort ? "2,4,4" : "4,2,4");
  }
  const Column missing = columnar::column_from_codes_and_categories({0, -1}, meta);
  const DataFrame g = frame_of({{"c", missing}, {"v", column_from_f64_vec({1, 2})}});
  EXPECT_FALSE(aggregate_category_key(grouping(g, {"c"}), {"v"}, "sum").has_value());
}

TEST(GroupbyTextGate, NumericNamesOverTextColumns) {
  const Column texts = objects({types::Scalar::null(), types::Scalar::utf8("a"), types::Scalar::utf8("b")});
  const Column no_text = objects({types::Scalar::null(), types::Scalar::null(), types::Scalar::null()});
  const DataFrame f = frame_of({{"k", ints({1, 1, 2})}, {"x", ints({1, 2, 3})}, {"t", texts}});
  const DataFrame g = frame_of({{"k", ints({1, 1, 2})}, {"t", no_text}});
  // A text key column is never checked.
  const DataFrame h = frame_of({{"t", texts}, {"x", ints({1, 2, 3})}});
  struct Case {
    const DataFrame* frame;
    std::vector<std::string> keys;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {&f, {"k"}, "mean", "agg function failed [how->mean,dtype->object]"},
      {&f, {"k"}, "median", "agg function failed [how->median,dtype->object]"},
      {&f, {"k"}, "var", "agg function failed [how->var,dtype->object]"},
      {&f, {"k"}, "prod", "agg function failed [how->prod,dtype->object]"},
      {&f, {"k"}, "std", "could not convert string to float: 'a'"},
      {&f, {"k"}, "sem", "could not convert string to float: 'a'"},
      {&f, {"k"}, "skew", "could not convert string to float: 'a'"},
      {&f, {"k"}, "sum", "no error"},
      {&f, {"k"}, "Mean", "no error"},
      {&g, {"k"}, "std", "no error"},
      {&g, {"k"}, "mean", "agg function failed [how->mean,dtype->object]"},
      {&h, {"t"}, "mean", "no error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rejection_of([&] { reject_text_value_columns(grouping(*c.frame, c.keys), c.name); }), c.expected);
  }
}

}  // namespace dense_paths_test_local
}  // namespace
}  // namespace qv::frame

namespace qv::frame {
namespace {
namespace dense_paths_test_multi_local {

using namespace qv::frame::testing;

TEST(GroupbyMultiKey, TupleLabelsAndKeyLevelsInKeyOrFirstAppearanceOrder) {
  const DataFrame f = frame_of({{"a", ints({7, 3, 7, 3, 7})},
                                {"b", ints({-1, 2, -1, 5, 0})},
                                {"v", columnar::column_from_f64_vec({1, 2, 3, 4, 5})},
                                {"v", ints({10, 20, 30, 40, 50})}});
  for (const bool sort : {true, false}) {
    SCOPED_TRACE(sort);
    FrameGrouping gb;
    gb.keys = {"a", "b"};
    gb.key_names = {index::label_name_from_str("a"), index::label_name_from_str("b")};
    gb.frame = &f;
    gb.sort = sort;
    const auto r = aggregate_multi_key(gb, {"v", "v"}, "sum");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(joined(index_texts(r->index)), sort ? "3|2,3|5,7|-1,7|0" : "7|-1,3|2,3|5,7|0");
    ASSERT_TRUE(r->row_multiindex.has_value());
    EXPECT_EQ(joined(level_texts(*r->row_multiindex, 0)), sort ? "3,3,7,7" : "7,3,3,7");
    EXPECT_EQ(joined(level_texts(*r->row_multiindex, 1)), sort ? "2,5,-1,0" : "-1,2,5,0");
    EXPECT_EQ(r->row_multiindex->names.at(1)->text, "b");
    EXPECT_EQ(joined(names_of(*r)), "v,v");
    std::vector<std::string> cells;
    for (std::uint64_t j = 0; j < 2; ++j) {
      for (const auto& v : columnar::column_values(*frame_column_at(*r, j))) cells.push_back(cell_text(v));
    }
    EXPECT_EQ(joined(cells), sort ? "2,4,4,5,20,40,40,50" : "4,2,4,5,40,20,40,50");
  }
}

}  // namespace dense_paths_test_multi_local
}  // namespace
}  // namespace qv::frame
