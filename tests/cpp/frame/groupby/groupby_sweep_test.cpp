// Every grouped entry over a table of awkward frames and flags: each call returns or
// throws an engine error, results have one row per group, and a few invariants that
// catch silent faults (worker count, namesake value columns) hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/group_plot_frames.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/groupby_test_support.h"
#include "frame/groupby/positional_ops.h"
#include "frame/groupby/series_group_ids.h"
#include "frame/groupby/series_group_plot.h"
#include "frame/groupby/series_grouping.h"
#include "frame/groupby/series_monotonic.h"
#include "frame/groupby/series_ngroup.h"
#include "frame/groupby/series_row_select.h"
#include "frame/model/column_labels.h"
#include "types/period_freq.h"

namespace qv::frame {
namespace {

using testing::categorical;
using testing::floats;
using testing::frame_of;
using testing::ints;
using testing::kInt64Max;
using testing::kInt64Min;
using testing::kInf;
using testing::kNaN;
using testing::names_of;
using testing::objects;
using testing::text_buffer;
using testing::texts;
using types::Scalar;

// ---- columns of n rows, cycling through a short pattern ----

template <class T>
std::vector<T> cycle(const std::vector<T>& pattern, std::uint64_t n) {
  std::vector<T> out;
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(pattern[i % pattern.size()]);
  return out;
}

columnar::ValidityMask validity_of(const std::vector<bool>& pattern, std::uint64_t n) {
  std::vector<Scalar> cells;
  for (const bool ok : cycle(pattern, n)) cells.push_back(ok ? Scalar::int64(0) : Scalar::null());
  return columnar::validity_from_scalars(cells);
}

Column scalars_column(const std::vector<Scalar>& pattern, std::uint64_t n) {
  return columnar::column_from_scalars(cycle(pattern, n));
}

Column nullable_float_values(std::uint64_t n) {
  return columnar::column_from_f64_vec_with_validity(cycle<double>({1.5, 0, -2.0, 4.0, 0, 8.25, 3.0}, n),
                                                     validity_of({true, false, true, true, false, true, true}, n));
}
Column nullable_int_values(std::uint64_t n) {
  return columnar::column_new(types::DType(types::DTypeKind::Int64),
                              cycle<Scalar>({Scalar::int64(5), Scalar::null(), Scalar::int64(-7), Scalar::int64(11),
                                             Scalar::null(), Scalar::int64(0), Scalar::int64(2)},
                                            n));
}
Column datetime_values(std::uint64_t n) {
  return columnar::column_from_datetime_vec_with_validity(
      cycle<std::int64_t>({testing::ns_at(2024, 1, 2), 0, testing::ns_at(1999, 12, 31, 23), testing::ns_at(2030, 6, 1),
                           testing::ns_at(1970, 1, 1, 0, 0, 1)},
                          n),
      validity_of({true, false, true, true, true}, n));
}
Column timedelta_values(std::uint64_t n) {
  return columnar::column_from_timedelta_vec_with_validity(
      cycle<std::int64_t>({1'000'000'000, -5, 0, 86'400'000'000'000, 7}, n), validity_of({true, true, false, true}, n));
}

// The value columns of one frame, by name (names may repeat).
using Pairs = std::vector<std::pair<std::string, Column>>;

enum class Values { None, Numeric, Mixed, Namesake, Complete };

Pairs value_columns(Values kind, std::uint64_t n) {
  switch (kind) {
    case Values::None:
      return {};
    case Values::Numeric:
      return {{"f", floats(cycle<double>({1.5, kNaN, kInf, -2.0, -kInf, 0.25, 3.0}, n))},
              {"i", ints(cycle<std::int64_t>({kInt64Max, kInt64Min, kInt64Max - 1, 1, kInt64Min + 1, -1, 0}, n))},
              {"ni", nullable_int_values(n)},
              {"nf", nullable_float_values(n)},
              {"b", columnar::column_from_bool_vec(cycle<std::uint8_t>({1, 0, 0, 1, 1}, n))}};
    case Values::Mixed:
      return {{"f", floats(cycle<double>({2.0, kNaN, -1.0, 0.5}, n))},
              {"t", texts(cycle<std::optional<std::string>>({"pear", std::nullopt, "apple", "", "fig"}, n))},
              {"dt", datetime_values(n)},
              {"td", timedelta_values(n)},
              {"b", columnar::column_from_bool_vec(cycle<std::uint8_t>({0, 1, 1}, n))},
              {"i", ints(cycle<std::int64_t>({3, -4, 5, 9, 0}, n))}};
    case Values::Complete:
      // No missing value anywhere: the typed fast kernels take these.
      return {{"f", floats(cycle<double>({2.5, -1.0, 0.0, 7.0, -0.0}, n))},
              {"i", ints(cycle<std::int64_t>({4, kInt64Max, -3, kInt64Min, 0}, n))},
              {"t", text_buffer(cycle<std::string>({"kiwi", "", "fig", "apple"}, n))},
              {"b", columnar::column_from_bool_vec(cycle<std::uint8_t>({1, 1, 0}, n))}};
    case Values::Namesake:
      return {{"v", ints(cycle<std::int64_t>({1, 2, 3, 4, 5, 6, 7}, n))},
              {"v", floats(cycle<double>({100.5, -3.0, kNaN, 40.0, 0.125}, n))},
              {"w", ints(cycle<std::int64_t>({9, 8, 7}, n))}};
  }
  return {};
}

// ---- key columns ----

struct KeyCase {
  std::string name;
  std::uint64_t rows;
  std::function<Pairs(std::uint64_t)> keys;  // key columns named "k", "k2", "k3"
};

const types::PeriodFreq kMonthly{types::PeriodFreqKind::Monthly, 0};

std::vector<KeyCase> key_cases() {
  std::vector<KeyCase> out;
  const auto one = [](std::string name, std::uint64_t rows, std::function<Column(std::uint64_t)> make) {
    return KeyCase{std::move(name), rows, [make](std::uint64_t n) { return Pairs{{"k", make(n)}}; }};
  };
  const auto int_key = [](std::vector<std::int64_t> pattern) {
    return [pattern](std::uint64_t n) { return ints(cycle(pattern, n)); };
  };
  out.push_back(one("empty", 0, int_key({1})));
  out.push_back(one("one_row", 1, int_key({7})));
  out.push_back(one("int_dense", 7, int_key({1, 2, 1, 3, 2, 1, 4})));
  out.push_back(one("int_sparse", 7, int_key({1'000'000'007, -5, 1'000'000'007, std::int64_t{1} << 40, -5, 3, 3})));
  out.push_back(one("int_extremes", 7, int_key({kInt64Min, kInt64Max, kInt64Min, 0, kInt64Max, -1, kInt64Min})));
  // Spans of 16 x rows and one past it: the dense-table edge; a narrow span at the bottom.
  out.push_back(one("int_span_at_limit", 7, int_key({0, 111, 0, 50, 111, 3, 0})));
  out.push_back(one("int_span_past_limit", 7, int_key({0, 112, 0, 50, 112, 3, 0})));
  out.push_back(one("int_near_min", 7,
                    int_key({kInt64Min, kInt64Min + 5, kInt64Min, kInt64Min + 1, kInt64Min + 5, kInt64Min + 2,
                             kInt64Min})));
  out.push_back(one("float_nan_negzero", 7, [](std::uint64_t n) {
    return floats(cycle<double>({0.0, -0.0, kNaN, 1.5, kNaN, 0.0, -kInf}, n));
  }));
  out.push_back(one("text_missing", 7, [](std::uint64_t n) {
    return texts(cycle<std::optional<std::string>>({"a", std::nullopt, "b", "a", std::nullopt, "c", ""}, n));
  }));
  out.push_back(one("text_buffer", 7, [](std::uint64_t n) {
    return text_buffer(cycle<std::string>({"x", "y", "x", "", "y", "x", "zz"}, n));
  }));
  out.push_back(one("categorical", 7, [](std::uint64_t n) {
    return categorical(cycle<std::int32_t>({2, -1, 0, 2, -1, 0, 3}, n), {"a", "b", "c", "d", "e"});
  }));
  out.push_back(one("float_all_nan", 5, [](std::uint64_t n) { return floats(cycle<double>({kNaN}, n)); }));
  out.push_back(one("categorical_all_missing", 5, [](std::uint64_t n) {
    return categorical(cycle<std::int32_t>({-1}, n), {"a", "b"});
  }));
  out.push_back(one("datetime_nat", 7, datetime_values));
  out.push_back(one("timedelta", 7, timedelta_values));
  out.push_back(one("period", 7, [](std::uint64_t n) {
    return scalars_column({Scalar::period(600, kMonthly), Scalar::period(601, kMonthly), Scalar::null(),
                           Scalar::period(600, kMonthly)},
                          n);
  }));
  out.push_back(one("bool", 7, [](std::uint64_t n) {
    return columnar::column_from_bool_vec(cycle<std::uint8_t>({1, 0, 1, 1, 0, 0, 1}, n));
  }));
  out.push_back(one("object_mixed", 7, [](std::uint64_t n) {
    return objects(cycle<Scalar>(
        {Scalar::int64(1), Scalar::utf8("1"), Scalar::int64(1), Scalar::utf8("a"), Scalar::int64(2), Scalar::utf8("a")},
        n));
  }));
  out.push_back(KeyCase{"two_keys", 7, [](std::uint64_t n) {
                          return Pairs{{"k", ints(cycle<std::int64_t>({1, 2, 1, 2, 1}, n))},
                                       {"k2", texts(cycle<std::optional<std::string>>({"a", "a", std::nullopt, "b"}, n))}};
                        }});
  out.push_back(KeyCase{"three_keys", 8, [](std::uint64_t n) {
                          return Pairs{{"k", ints(cycle<std::int64_t>({1, 1, 2}, n))},
                                       {"k2", floats(cycle<double>({0.5, kNaN, 0.5, -0.0}, n))},
                                       {"k3", text_buffer(cycle<std::string>({"p", "q"}, n))}};
                        }});
  return out;
}

struct FrameCase {
  std::string name;
  DataFrame frame;
  std::vector<std::string> keys;
};

std::vector<FrameCase> frame_cases() {
  std::vector<FrameCase> out;
  for (const KeyCase& key : key_cases()) {
    for (const Values values : {Values::None, Values::Numeric, Values::Mixed, Values::Namesake, Values::Complete}) {
      Pairs pairs = key.keys(key.rows);
      std::vector<std::string> keys;
      for (const auto& p : pairs) keys.push_back(p.first);
      for (auto& p : value_columns(values, key.rows)) pairs.push_back(std::move(p));
      static const char* const kValueNames[] = {"keys_only", "numeric", "mixed", "namesake", "complete"};
      // Keys alone and namesake values on a few key kinds: their faults do not hang on
      // the key's dtype, and the sweep must stay quick under the sanitizers.
      static const std::vector<std::string> kFewKeys = {"empty", "one_row", "int_dense", "float_nan_negzero",
                                                        "text_buffer", "categorical", "two_keys", "three_keys"};
      const bool few = std::find(kFewKeys.begin(), kFewKeys.end(), key.name) != kFewKeys.end();
      if ((values == Values::None || values == Values::Namesake) && !few) continue;
      out.push_back({key.name + "/" + kValueNames[static_cast<int>(values)], frame_of(std::move(pairs)), keys});
    }
  }
  // A key named twice, a value column that shares the key's name, and row labels that
  // repeat and run backwards.
  const std::uint64_t n = 6;
  out.push_back({"key_twice", frame_of({{"k", ints(cycle<std::int64_t>({2, 1, 2}, n))}, {"x", floats(cycle<double>({1, kNaN, 3}, n))}}),
                 {"k", "k"}});
  out.push_back({"namesake_key",
                 frame_of({{"k", ints(cycle<std::int64_t>({2, 1, 2}, n))},
                           {"x", floats(cycle<double>({1, 2, 3, 4}, n))},
                           {"k", floats(cycle<double>({5, kNaN}, n))}}),
                 {"k"}});
  DataFrame relabelled = frame_of({{"k", texts(cycle<std::optional<std::string>>({"a", "b", std::nullopt}, n))},
                                   {"x", ints(cycle<std::int64_t>({4, 5, 6, 7}, n))}});
  relabelled.index = index::index_from_int64_vec({5, 5, 3, 2, 1, 5});
  out.push_back({"repeated_row_labels", std::move(relabelled), {"k"}});
  return out;
}

// ---- calling and checking ----

// Runs `f`; a panic, a foreign exception or anything but an engine error is a failure.
template <class F>
void expect_returns_or_engine_error(const std::string& what, F&& f) {
  try {
    f();
  } catch (const qv::Panic& p) {
    ADD_FAILURE() << what << ": panic: " << p.message();
  } catch (const qv::Error&) {
    // A refusal is fine.
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": foreign exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << what << ": unknown exception";
  }
}

std::uint64_t rows_of(const DataFrame& f) { return frame_row_count(f); }

// Equal numbers cell by cell (0.0 equals -0.0, missing equals missing).
bool same_numbers(const Column& a, const Column& b) {
  const auto x = columnar::column_values(a);
  const auto y = columnar::column_values(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].is_missing() || y[i].is_missing()) {
      if (x[i].is_missing() != y[i].is_missing()) return false;
      continue;
    }
    if (!x[i].is(types::ScalarTag::Float64) || !y[i].is(types::ScalarTag::Float64)) return false;
    if (x[i].as_f64() != y[i].as_f64()) return false;
  }
  return true;
}

std::string column_text(const Column& c) {
  std::vector<std::string> cells;
  for (const Scalar& v : columnar::column_values(c)) cells.push_back(testing::cell_text(v));
  return testing::joined(cells);
}

// A frame of groups: one row per group, the keys leading when not as_index.
void expect_group_frame(const std::string& what, const FrameGrouping& gb, std::uint64_t groups, const DataFrame& f) {
  EXPECT_EQ(rows_of(f), groups) << what;
  if (gb.as_index) return;
  const auto names = names_of(f);
  ASSERT_GE(names.size(), gb.keys.size()) << what;
  for (std::size_t k = 0; k < gb.keys.size(); ++k) EXPECT_EQ(names[k], gb.keys[k]) << what;
}

using Call = std::function<void(const FrameGrouping&, std::uint64_t groups, const std::string& what)>;
struct NamedCall {
  std::string name;
  Call call;
};

// An entry whose result is a frame of groups.
NamedCall group_frame_call(std::string name, std::function<DataFrame(const FrameGrouping&)> f) {
  return {std::move(name), [f](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
            expect_group_frame(what, gb, groups, f(gb));
          }};
}
// Index, names and every cell, as text: equal texts mean equal frames here.
std::string frame_text(const DataFrame& f) {
  std::string out = testing::joined(testing::index_texts(f.index)) + "\n" + testing::joined(names_of(f)) + "\n";
  const std::uint64_t width = names_of(f).size();
  for (std::uint64_t j = 0; j < width; ++j) out += column_text(*frame_column_at(f, j)) + "\n";
  return out;
}

// A frame of groups whose keys always stay in the row index, whatever as_index says:
// the moment bodies and ohlc leave as_index to their callers.
NamedCall keyed_frame_call(std::string name, std::function<DataFrame(const FrameGrouping&)> f) {
  return {std::move(name), [f](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
            const DataFrame got = f(gb);
            EXPECT_EQ(rows_of(got), groups) << what;
            if (gb.as_index) return;
            FrameGrouping keyed = gb;
            keyed.as_index = true;
            EXPECT_EQ(frame_text(got), frame_text(f(keyed))) << what;
          }};
}
// An entry that may not apply; when it does, a frame of groups.
NamedCall optional_group_frame_call(std::string name, std::function<std::optional<DataFrame>(const FrameGrouping&)> f) {
  return {std::move(name), [f](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
            if (auto r = f(gb)) expect_group_frame(what, gb, groups, *r);
          }};
}
NamedCall plain_call(std::string name, std::function<void(const FrameGrouping&)> f) {
  return {std::move(name), [f](const FrameGrouping& gb, std::uint64_t, const std::string&) { f(gb); }};
}

std::uint64_t grouped_rows(const FrameGrouping& gb) {
  std::uint64_t total = 0;
  for (const auto& [label, rows] : frame_group_rows_by_label(gb)) total += rows.size();
  return total;
}

// Rows head(n) keeps: min(n, size) per group, or size - |n| floored at 0 for n < 0.
std::uint64_t kept_rows(std::uint64_t size, std::int64_t n) {
  if (n >= 0) return std::min<std::uint64_t>(size, static_cast<std::uint64_t>(n));
  const std::uint64_t drop = 0 - static_cast<std::uint64_t>(n);
  return size > drop ? size - drop : 0;
}
std::uint64_t expected_head_rows(const FrameGrouping& gb, std::int64_t n) {
  std::uint64_t total = 0;
  for (const auto& [label, rows] : frame_group_rows_by_label(gb)) total += kept_rows(rows.size(), n);
  return total;
}

std::vector<NamedCall> frame_calls() {
  std::vector<NamedCall> calls;
  calls.push_back(keyed_frame_call("by_name ohlc", [](const FrameGrouping& gb) { return groupby_aggregate_by_name(gb, "ohlc"); }));
  // The fast names are called below, beside the general path.
  for (const char* name : {"nunique", "any", "all", "size", "sem", "skew", "idxmax", "idxmin", "quantile"}) {
    calls.push_back(group_frame_call(std::string("by_name ") + name,
                                     [name](const FrameGrouping& gb) { return groupby_aggregate_by_name(gb, name); }));
  }
  for (const char* name : {"cov", "corr", "head", "tail", "no_such_name"}) {
    calls.push_back(plain_call(std::string("by_name ") + name,
                               [name](const FrameGrouping& gb) { (void)groupby_aggregate_by_name(gb, name); }));
    calls.push_back(plain_call(std::string("route ") + name,
                               [name](const FrameGrouping& gb) { (void)route_non_reduction_name(gb, name); }));
  }
  calls.push_back(group_frame_call("general sum", [](const FrameGrouping& gb) {
    return aggregate_by_name_general(gb, value_column_names(gb), "sum");
  }));
  calls.push_back(group_frame_call("general first", [](const FrameGrouping& gb) {
    return aggregate_by_name_general(gb, value_column_names(gb), "first");
  }));
  calls.push_back(group_frame_call("sum", groupby_sum));
  calls.push_back(group_frame_call("mean", groupby_mean));
  calls.push_back(group_frame_call("prod", groupby_prod));
  calls.push_back(group_frame_call("median", groupby_median));
  calls.push_back(group_frame_call("count", groupby_count));
  calls.push_back(group_frame_call("max", groupby_max));
  calls.push_back(group_frame_call("min", groupby_min));
  calls.push_back(group_frame_call("idxmax", groupby_idxmax));
  calls.push_back(group_frame_call("idxmin", groupby_idxmin));
  calls.push_back(keyed_frame_call("moment_sem", groupby_moment_sem));
  calls.push_back(keyed_frame_call("moment_skew", groupby_moment_skew));
  calls.push_back(keyed_frame_call("moment_kurt", groupby_moment_kurt));
  calls.push_back(keyed_frame_call("kurt", groupby_kurt));
  calls.push_back(keyed_frame_call("ohlc", groupby_ohlc));
  calls.push_back(group_frame_call("nunique_fast", groupby_nunique_fast));
  calls.push_back({"size", [](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                     EXPECT_EQ(columnar::column_len(groupby_size(gb).values), groups) << what;
                   }});
  for (const bool flag : {false, true}) {
    const std::string f = flag ? " true" : " false";
    calls.push_back(group_frame_call("nunique" + f, [flag](const FrameGrouping& gb) { return groupby_nunique(gb, flag); }));
    calls.push_back(group_frame_call("first" + f, [flag](const FrameGrouping& gb) { return groupby_first(gb, flag); }));
    calls.push_back(group_frame_call("last" + f, [flag](const FrameGrouping& gb) { return groupby_last(gb, flag); }));
    calls.push_back(keyed_frame_call("skew" + f, [flag](const FrameGrouping& gb) { return groupby_skew(gb, flag); }));
    calls.push_back(optional_group_frame_call("any_all_fast" + f,
                                              [flag](const FrameGrouping& gb) { return groupby_any_all_fast(gb, flag); }));
    calls.push_back(optional_group_frame_call(
        "first_last_fast" + f, [flag](const FrameGrouping& gb) { return groupby_first_last_fast(gb, flag); }));
    calls.push_back(optional_group_frame_call(
        "text_min_max_fast" + f, [flag](const FrameGrouping& gb) { return groupby_text_min_max_fast(gb, flag); }));
    calls.push_back(optional_group_frame_call(
        "arg_extreme_fast" + f, [flag](const FrameGrouping& gb) { return groupby_arg_extreme_fast(gb, flag); }));
    for (const bool skipna : {false, true}) {
      calls.push_back(group_frame_call("any_all" + f + (skipna ? " skipna" : ""), [flag, skipna](const FrameGrouping& gb) {
        return groupby_any_all(gb, flag, skipna);
      }));
    }
  }
  for (const std::uint64_t ddof : {0, 1, 5}) {
    const std::string d = " ddof " + std::to_string(ddof);
    calls.push_back(group_frame_call("std" + d, [ddof](const FrameGrouping& gb) { return groupby_std(gb, ddof); }));
    calls.push_back(group_frame_call("var" + d, [ddof](const FrameGrouping& gb) { return groupby_var(gb, ddof); }));
    // ddof 1 is the moment body.
    calls.push_back((ddof == 1 ? keyed_frame_call : group_frame_call)(
        "sem" + d, [ddof](const FrameGrouping& gb) { return groupby_sem(gb, ddof); }));
  }
  for (const double q : {0.0, 0.5, 1.0, 1.5, kNaN}) {
    calls.push_back(group_frame_call("quantile " + std::to_string(q),
                                     [q](const FrameGrouping& gb) { return groupby_quantile(gb, q); }));
  }
  for (const char* name : {"sum", "mean", "var", "std", "median", "no_such_name"}) {
    calls.push_back({std::string("dense_moment ") + name,
                     [name](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                       if (const auto r = groupby_dense_moment(gb, name)) {
                         EXPECT_EQ(rows_of(*r), groups) << what;
                       }
                     }});
  }
  calls.push_back(group_frame_call("min_count", [](const FrameGrouping& gb) {
    return groupby_apply_min_count(gb, groupby_sum(gb), 3, false);
  }));
  calls.push_back(group_frame_call("min_count text", [](const FrameGrouping& gb) {
    return groupby_apply_min_count(gb, groupby_aggregate_by_name(gb, "max"), 1, true);
  }));
  calls.push_back(plain_call("ohlc names", [](const FrameGrouping& gb) {
    (void)ohlc_value_column_names(gb);
    (void)ohlc_column_multiindex(gb);
  }));
  calls.push_back(plain_call("reject_text", [](const FrameGrouping& gb) { reject_text_value_columns(gb, "sum"); }));

  // Pairwise statistics.
  calls.push_back(plain_call("cov", [](const FrameGrouping& gb) { (void)groupby_cov(gb); }));
  calls.push_back(plain_call("corr", [](const FrameGrouping& gb) { (void)groupby_corr(gb); }));
  calls.push_back(plain_call("cov_options", [](const FrameGrouping& gb) {
    (void)groupby_cov_options(gb, 2, 0, true);
    (void)groupby_cov_options(gb, std::nullopt, -3, false);
  }));
  calls.push_back(plain_call("corr_options", [](const FrameGrouping& gb) {
    for (const char* method : {"pearson", "spearman", "kendall", "bogus"}) {
      expect_returns_or_engine_error(std::string("corr_options ") + method,
                                     [&] { (void)groupby_corr_options(gb, method, 1, true); });
    }
    (void)groupby_corr_options(gb, "pearson", std::nullopt, false);
  }));
  calls.push_back(plain_call("corrwith", [](const FrameGrouping& gb) { (void)groupby_corrwith(gb, gb.df()); }));
  calls.push_back(plain_call("frame_corrwith", [](const FrameGrouping& gb) { (void)frame_corrwith(gb.df(), gb.df()); }));

  // Aggregation by dict, list, name and pairs.
  calls.push_back(group_frame_call("agg_dict_list", [](const FrameGrouping& gb) {
    std::vector<AggDictEntry> entries;
    for (const auto& c : value_column_names(gb)) entries.push_back({c, {"min", "max", "count", "first"}});
    return agg_dict_list(gb, entries);
  }));
  calls.push_back(group_frame_call("agg_dict_single", [](const FrameGrouping& gb) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& c : value_column_names(gb)) entries.emplace_back(c, "last");
    return agg_dict_single(gb, entries);
  }));
  calls.push_back(group_frame_call("agg_named", [](const FrameGrouping& gb) {
    std::vector<NamedAgg> outputs;
    for (const auto& c : value_column_names(gb)) {
      outputs.push_back({c + "_n", c, "count"});
      outputs.push_back({c + "_mean", c, "mean"});
    }
    return agg_named(gb, outputs);
  }));
  calls.push_back(plain_call("agg_dict missing column", [](const FrameGrouping& gb) {
    (void)agg_dict_list(gb, {{"no_such_column", {"sum"}}});
  }));
  const std::vector<std::vector<std::pair<bool, std::string>>> pair_lists = {
      // (true: every value column, false: the first one), aggregation.
      {{true, "sum"}},
      {{false, "mean"}, {false, "mean"}, {true, "max"}},
      {{true, "std"}, {true, "count"}, {false, "median"}, {false, "first"}},
      {{false, "nunique"}, {true, "var"}, {false, "last"}, {true, "prod"}, {false, "min"}},
  };
  for (std::size_t i = 0; i < pair_lists.size(); ++i) {
    const auto list = pair_lists[i];
    const auto make_pairs = [list](const FrameGrouping& gb) {
      std::vector<AggPair> pairs;
      const auto columns = value_column_names(gb);
      for (const auto& [all, name] : list) {
        for (std::size_t c = 0; c < (all ? columns.size() : std::min<std::size_t>(1, columns.size())); ++c) {
          pairs.push_back({columns[c], name});
        }
      }
      return pairs;
    };
    // Callers never pass an empty pair list.
    calls.push_back({"pairs " + std::to_string(i), [make_pairs](const FrameGrouping& gb, std::uint64_t groups,
                                                                const std::string& what) {
                       const auto pairs = make_pairs(gb);
                       if (!pairs.empty()) {
                         EXPECT_EQ(rows_of(groupby_aggregate_pairs(gb, pairs)), groups) << what;
                       }
                     }});
    calls.push_back(optional_group_frame_call("dense_aggregate " + std::to_string(i), [make_pairs](const FrameGrouping& gb) {
      return groupby_dense_aggregate(gb, make_pairs(gb));
    }));
  }
  calls.push_back(plain_call("dense reduce", [](const FrameGrouping& gb) {
    const auto selected = select_fast_grouping(gb);
    if (!selected) return;
    const auto columns = value_column_names(gb);
    std::vector<AggPair> pairs;
    for (const auto& c : columns) {
      for (const char* name : {"sum", "min", "max", "mean", "var", "count", "first", "last"}) pairs.push_back({c, name});
    }
    const auto positions = dense_pair_positions(gb.df(), pairs);
    EXPECT_EQ(positions.size(), pairs.size());
    // The reducer takes what the dense gate admits.
    if (pairs.empty() || !groupby_dense_aggregate(gb, pairs)) return;
    const auto results = dense_group_reduce(gb.df(), pairs, columns, selected->groups);
    (void)dense_reduce_select(pairs, results);
  }));
  calls.push_back({"codes and keyed paths", [](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                     const auto columns = value_column_names(gb);
                     // The typed kernels take Float64 and Int64 columns only; their callers gate.
                     std::vector<std::string> typed;
                     for (const auto& c : columns) {
                       const auto kind = frame_column(gb.df(), c)->dtype().kind();
                       if (kind == types::DTypeKind::Float64 || kind == types::DTypeKind::Int64) typed.push_back(c);
                     }
                     const bool all_typed = typed.size() == columns.size();
                     if (const auto selected = select_fast_grouping(gb); selected && all_typed) {
                       EXPECT_EQ(selected->groups.order.size(), groups) << what;
                       for (const char* name : {"sum", "mean", "min", "first", "count"}) {
                         expect_returns_or_engine_error(what + " codes " + name, [&] {
                           const DataFrame r =
                               aggregate_columns_by_codes(gb.df(), columns, selected->groups, name, selected->index);
                           EXPECT_EQ(rows_of(r), groups) << what << " codes " << name;
                         });
                         for (const auto& c : typed) {
                           expect_returns_or_engine_error(what + " kernel " + name, [&] {
                             (void)dense_column_kernel(gb.df(), name, selected->groups, c);
                           });
                         }
                       }
                     }
                     // Keyed fast paths: their callers take them with as_index only.
                     if (auto r = aggregate_multi_key(gb, columns, "sum")) {
                       EXPECT_EQ(rows_of(*r), groups) << what;
                     }
                     if (auto r = aggregate_category_key(gb, columns, "mean")) {
                       EXPECT_EQ(rows_of(*r), groups) << what;
                     }
                   }});
  calls.push_back(plain_call("group_sub_frame", [](const FrameGrouping& gb) {
    const auto labelled = frame_group_rows_by_label(gb);
    if (labelled.empty()) return;
    EXPECT_EQ(rows_of(group_sub_frame(gb, labelled.front().second)), labelled.front().second.size());
  }));

  // Positional entries.
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{2}, std::int64_t{-2}, kInt64Min, kInt64Max}) {
    calls.push_back({"head/tail " + std::to_string(n), [n](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                       const std::uint64_t in_groups = grouped_rows(gb);
                       const DataFrame head = frame_groupby_head(gb, n);
                       const DataFrame tail = frame_groupby_tail(gb, n);
                       EXPECT_EQ(rows_of(head), rows_of(tail)) << what;
                       if (n == 0 || n == kInt64Min) {
                         EXPECT_EQ(rows_of(head), 0u) << what;
                       }
                       if (n == kInt64Max) {
                         EXPECT_EQ(rows_of(head), in_groups) << what;
                       }
                       EXPECT_EQ(rows_of(head), expected_head_rows(gb, n)) << what;
                       EXPECT_EQ(names_of(head), names_of(gb.df())) << what;
                     }});
  }
  calls.push_back({"ngroup/cumcount", [](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                     const std::uint64_t rows = rows_of(gb.df());
                     EXPECT_EQ(frame_groupby_ngroups(gb), groups) << what;
                     for (const bool asc : {true, false}) {
                       EXPECT_EQ(columnar::column_len(frame_groupby_ngroup(gb, asc).values), rows) << what;
                       EXPECT_EQ(columnar::column_len(frame_groupby_cumcount(gb, asc).values), rows) << what;
                     }
                   }});
  calls.push_back({"labels", [](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                     const LabelRows by_label = frame_group_rows_by_label(gb);
                     EXPECT_EQ(by_label.size(), groups) << what;
                     EXPECT_EQ(groupby_rows_by_label(gb).size(), groups) << what;
                     const GroupRowCodes codes = group_row_labels(gb);
                     EXPECT_EQ(columnar::column_len(codes.codes), rows_of(gb.df())) << what;
                     EXPECT_EQ(index::index_len(codes.labels), groups) << what;
                     std::map<std::string, std::uint64_t> first_with_text;
                     for (const auto& [label, rows] : by_label) first_with_text.try_emplace(types::label_to_string(label), rows.size());
                     for (const auto& [label, rows] : by_label) {
                       const std::string text = types::label_to_string(label);
                       expect_returns_or_engine_error(what + " get_group " + text, [&] {
                         // The first group whose label reads so, unless a debug text matched first.
                         const std::uint64_t got = rows_of(frame_groupby_get_group(gb, text));
                         if (first_with_text.at(text) == rows.size()) {
                           EXPECT_EQ(got, rows.size()) << what << " get_group " << text;
                         }
                       });
                     }
                     expect_returns_or_engine_error(what + " get_group absent",
                                                    [&] { (void)frame_groupby_get_group(gb, "no such group"); });
                   }});
  // Silent faults: fast strategies and paths must agree with the general ones.
  calls.push_back(plain_call("fast and general groups", [](const FrameGrouping& gb) {
    EXPECT_EQ(testing::group_listing(gb, group_frame_by_keys(gb)), testing::group_listing(gb, group_frame_by_keys_general(gb)));
  }));
  for (const char* name : {"sum", "min", "max", "var", "std", "mean", "last", "prod", "count", "first", "median"}) {
    calls.push_back({std::string("fast equals general ") + name,
                     [name](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                       std::string general;
                       const std::string general_error = testing::error_of(
                           [&] { general = frame_text(aggregate_by_name_general(gb, value_column_names(gb), name)); });
                       std::string fast;
                       const std::string fast_error = testing::error_of([&] {
                         const DataFrame result = groupby_aggregate_by_name(gb, name);
                         expect_group_frame(what, gb, groups, result);
                         fast = frame_text(result);
                       });
                       // A fast path may refuse what the general path reduces (text sums), not the reverse.
                       if (fast_error != "no error") return;
                       EXPECT_EQ(general_error, "no error") << what;
                       EXPECT_EQ(fast, general) << what;
                     }});
  }
  // The typed fast kernels against the general path under the same name.
  const std::vector<std::pair<std::string, std::function<std::optional<DataFrame>(const FrameGrouping&)>>> fast_kernels = {
      {"nunique", [](const FrameGrouping& gb) -> std::optional<DataFrame> { return groupby_nunique_fast(gb); }},
      {"any", [](const FrameGrouping& gb) { return groupby_any_all_fast(gb, false); }},
      {"all", [](const FrameGrouping& gb) { return groupby_any_all_fast(gb, true); }},
      {"first", [](const FrameGrouping& gb) { return groupby_first_last_fast(gb, true); }},
      {"last", [](const FrameGrouping& gb) { return groupby_first_last_fast(gb, false); }},
      {"min", [](const FrameGrouping& gb) { return groupby_text_min_max_fast(gb, false); }},
      {"max", [](const FrameGrouping& gb) { return groupby_text_min_max_fast(gb, true); }},
      {"idxmax", [](const FrameGrouping& gb) { return groupby_arg_extreme_fast(gb, true); }},
      {"idxmin", [](const FrameGrouping& gb) { return groupby_arg_extreme_fast(gb, false); }},
  };
  for (const auto& [name, kernel] : fast_kernels) {
    calls.push_back({"fast kernel " + name, [name, kernel](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                       std::optional<DataFrame> fast;
                       if (testing::error_of([&] { fast = kernel(gb); }) != "no error" || !fast) return;
                       std::string general;
                       EXPECT_EQ(testing::error_of([&] {
                                   general = frame_text(aggregate_by_name_general(gb, value_column_names(gb), name));
                                 }),
                                 "no error")
                           << what;
                       EXPECT_EQ(frame_text(*fast), general) << what;
                     }});
  }
  calls.push_back({"every row in a group without dropna", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     if (!gb.dropna) {
                       EXPECT_EQ(grouped_rows(gb), rows_of(gb.df())) << what;
                     }
                   }});
  calls.push_back({"count and size by rows", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     const LabelRows by_label = frame_group_rows_by_label(gb);
                     std::vector<std::string> sizes;
                     for (const auto& [label, rows] : by_label) sizes.push_back(std::to_string(rows.size()));
                     EXPECT_EQ(column_text(groupby_size(gb).values), testing::joined(sizes)) << what;
                     if (!gb.as_index) return;
                     const DataFrame counts = groupby_count(gb);
                     const auto columns = value_column_names(gb);
                     ASSERT_EQ(names_of(counts).size(), columns.size()) << what;
                     const std::vector<std::string> frame_names = names_of(gb.df());
                     std::uint64_t j = 0;
                     for (std::uint64_t c = 0; c < frame_names.size(); ++c) {
                       const std::string& name = frame_names[c];
                       if (std::find(gb.keys.begin(), gb.keys.end(), name) != gb.keys.end()) continue;
                       const auto values = columnar::column_values(*frame_column_at(gb.df(), c));
                       std::vector<std::string> want;
                       for (const auto& [label, rows] : by_label) {
                         std::uint64_t present = 0;
                         for (const auto r : rows) present += values[r].is_missing() ? 0 : 1;
                         want.push_back(std::to_string(present));
                       }
                       EXPECT_EQ(column_text(*frame_column_at(counts, j)), testing::joined(want)) << what << " " << name;
                       ++j;
                     }
                   }});
  calls.push_back({"first and last rows", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     if (!gb.as_index) return;
                     const LabelRows by_label = frame_group_rows_by_label(gb);
                     const DataFrame first = groupby_first(gb, false);
                     const DataFrame last = groupby_last(gb, false);
                     const std::vector<std::string> frame_names = names_of(gb.df());
                     std::uint64_t j = 0;
                     for (std::uint64_t c = 0; c < frame_names.size(); ++c) {
                       if (std::find(gb.keys.begin(), gb.keys.end(), frame_names[c]) != gb.keys.end()) continue;
                       const auto values = columnar::column_values(*frame_column_at(gb.df(), c));
                       std::vector<std::string> want_first;
                       std::vector<std::string> want_last;
                       for (const auto& [label, rows] : by_label) {
                         want_first.push_back(testing::cell_text(values[rows.front()]));
                         want_last.push_back(testing::cell_text(values[rows.back()]));
                       }
                       EXPECT_EQ(column_text(*frame_column_at(first, j)), testing::joined(want_first)) << what << " " << c;
                       EXPECT_EQ(column_text(*frame_column_at(last, j)), testing::joined(want_last)) << what << " " << c;
                       ++j;
                     }
                   }});
  calls.push_back({"quantile ends are min and max", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     if (!gb.as_index) return;
                     const std::vector<std::string> value_names = value_column_names(gb);
                     std::optional<DataFrame> low;
                     std::optional<DataFrame> high;
                     std::optional<DataFrame> min;
                     std::optional<DataFrame> max;
                     try {
                       low = groupby_quantile(gb, 0.0);
                       high = groupby_quantile(gb, 1.0);
                       min = groupby_min(gb);
                       max = groupby_max(gb);
                     } catch (const qv::Error&) {
                       return;  // text or mixed values: refused, covered above
                     }
                     for (std::uint64_t j = 0; j < value_names.size(); ++j) {
                       if (!frame_column_at(*min, j)->dtype().is(types::DTypeKind::Float64)) continue;
                       EXPECT_TRUE(same_numbers(*frame_column_at(*low, j), *frame_column_at(*min, j))) << what << " " << j;
                       EXPECT_TRUE(same_numbers(*frame_column_at(*high, j), *frame_column_at(*max, j))) << what << " " << j;
                     }
                   }});
  calls.push_back({"sorted keys ascend", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     if (!gb.sort || gb.keys.size() != 1) return;
                     // The present keys of each group's first row, in group order, by kind.
                     const auto values = columnar::column_values(grouping_key_column(gb, 0));
                     std::vector<std::int64_t> whole;
                     std::vector<double> reals;
                     std::vector<std::string> words;
                     for (const auto& [label, rows] : frame_group_rows_by_label(gb)) {
                       const Scalar& v = values[rows.front()];
                       if (v.is_missing()) continue;
                       if (v.is(types::ScalarTag::Int64)) whole.push_back(v.as_int64());
                       if (v.is(types::ScalarTag::Datetime64)) whole.push_back(v.as_datetime_ns());
                       if (v.is(types::ScalarTag::Timedelta64)) whole.push_back(v.as_timedelta_ns());
                       if (v.is(types::ScalarTag::Float64)) reals.push_back(v.as_f64());
                       if (v.is(types::ScalarTag::Utf8)) words.push_back(v.as_utf8());
                     }
                     const types::DTypeKind kind = grouping_key_column(gb, 0).dtype().kind();
                     if (kind == types::DTypeKind::Categorical) return;  // category order
                     EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end())) << what;
                     EXPECT_TRUE(std::is_sorted(reals.begin(), reals.end())) << what;
                     EXPECT_TRUE(std::is_sorted(words.begin(), words.end())) << what;
                   }});
  calls.push_back({"unsorted groups in order of appearance", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     if (gb.sort) return;
                     std::vector<std::uint64_t> first_rows;
                     for (const auto& [label, rows] : frame_group_rows_by_label(gb)) first_rows.push_back(rows.front());
                     EXPECT_TRUE(std::is_sorted(first_rows.begin(), first_rows.end())) << what;
                   }});
  calls.push_back({"ngroup and cumcount by rows", [](const FrameGrouping& gb, std::uint64_t, const std::string& what) {
                     const std::uint64_t rows = rows_of(gb.df());
                     std::vector<std::string> ngroup(rows, "NaN");
                     std::vector<std::string> cumcount(rows, "NaN");
                     std::uint64_t g = 0;
                     for (const auto& [label, group_rows] : frame_group_rows_by_label(gb)) {
                       for (std::uint64_t i = 0; i < group_rows.size(); ++i) {
                         ngroup[group_rows[i]] = std::to_string(g);
                         cumcount[group_rows[i]] = std::to_string(i);
                       }
                       ++g;
                     }
                     EXPECT_EQ(column_text(frame_groupby_ngroup(gb, true).values), testing::joined(ngroup)) << what;
                     EXPECT_EQ(column_text(frame_groupby_cumcount(gb, true).values), testing::joined(cumcount)) << what;
                   }});
  calls.push_back({"result assembly", [](const FrameGrouping& gb, std::uint64_t groups, const std::string& what) {
                     GroupKeys keys = group_frame_by_keys_general(gb);
                     if (const auto mi = group_key_multiindex(gb, keys)) {
                       EXPECT_EQ(index::index_len(index::multiindex_level_index(*mi, 0)), groups) << what;
                     }
                     std::vector<types::IndexLabel> labels;
                     NamedColumns columns;
                     std::vector<std::int64_t> sizes;
                     for (std::uint64_t g = 0; g < keys.group_count(); ++g) {
                       labels.push_back(group_key_value(gb, keys.first_row(g)));
                       sizes.push_back(static_cast<std::int64_t>(keys.rows[g].size()));
                     }
                     columns.emplace_back("n", ints(sizes));
                     expect_group_frame(what, gb, groups, assemble_group_result(gb, columns, labels, keys));
                     sort_group_keys(gb, keys);
                     rebuild_group_map(keys);
                     EXPECT_EQ(keys.group_count(), groups) << what;
                     for (std::uint64_t g = 0; g < keys.group_count(); ++g) EXPECT_EQ(keys.rows_of(keys.keys[g]), keys.rows[g]) << what;
                     // Positions past the end are refused, not read.
                     const std::uint64_t rows = rows_of(gb.df());
                     const std::vector<std::uint64_t> past_end = {0, rows};
                     EXPECT_NE(testing::error_of([&] { (void)frame_take_rows_checked(gb.df(), past_end); }), "no error") << what;
                     const std::vector<std::uint64_t> huge = {~std::uint64_t{0}};
                     EXPECT_NE(testing::error_of([&] { (void)frame_take_rows_checked(gb.df(), huge); }), "no error") << what;
                   }});
  calls.push_back(plain_call("grouping without observed", [](const FrameGrouping& gb) {
    (void)frame_grouping_new(gb.df(), gb.keys, gb.as_index, gb.sort, gb.dropna, false);
  }));
  calls.push_back(plain_call("plots", [](const FrameGrouping& gb) {
    (void)frame_group_plot_frames(gb);
    (void)frame_groupby_hist_frames(gb);
    (void)frame_groupby_plot_frames(gb);
    (void)frame_groupby_box_frames(gb);
  }));
  return calls;
}

void sweep_series(const std::string& what, const DataFrame& frame, const std::string& key) {
  const Index index = frame.index;
  // The first column bearing the key's name, as the frame grouping reads it.
  const Series key_series = series_new_named_str(key, index, *frame_column(frame, key));
  // The grouped values: the last column (a value column when there is one).
  const std::uint64_t width = frame_column_names_owned(frame).size();
  const Series values = series_new_named_str("v", index, *frame_column_at(frame, width - 1));
  const SeriesGrouping grouping = series_grouping(values, key_series);
  const std::uint64_t rows = rows_of(frame);
  std::uint64_t groups = 0;
  expect_returns_or_engine_error(what + " factorize", [&] {
    const SeriesGroupKeys keys = factorize_series_key(grouping);
    groups = keys.group_count();
    EXPECT_EQ(keys.labels.size(), groups) << what;
  });
  expect_returns_or_engine_error(what + " ids", [&] {
    const auto ids = series_key_group_ids(grouping);
    const auto& shared = series_grouping_ids(grouping);
    EXPECT_EQ(ids.has_value(), shared.has_value()) << what;
    if (ids) {
      EXPECT_EQ(ids->len, rows) << what;
      EXPECT_EQ(ids->groups, groups) << what;
      for (const auto id : *ids->ids) EXPECT_LT(id, ids->groups) << what;
      if (const auto labels = group_labels_from_ids(key_series, *ids->ids, ids->len, ids->groups)) {
        EXPECT_EQ(labels->size(), groups) << what;
      }
    }
  });
  expect_returns_or_engine_error(what + " ngroups", [&] { EXPECT_EQ(series_groupby_ngroups(grouping), groups) << what; });
  expect_returns_or_engine_error(what + " plots", [&] {
    EXPECT_EQ(series_group_plot_frames(grouping).size(), groups) << what;
    (void)series_groupby_hist_frames(grouping);
    (void)series_groupby_plot_frames(grouping);
  });
  expect_returns_or_engine_error(what + " monotonic", [&] {
    EXPECT_EQ(columnar::column_len(series_groupby_is_monotonic_increasing(grouping).values), groups) << what;
    EXPECT_EQ(columnar::column_len(series_groupby_is_monotonic_decreasing(grouping).values), groups) << what;
  });
  for (const bool asc : {true, false}) {
    expect_returns_or_engine_error(what + " ngroup/cumcount", [&] {
      EXPECT_EQ(columnar::column_len(series_groupby_ngroup(grouping, asc).values), rows) << what;
      EXPECT_EQ(columnar::column_len(series_groupby_cumcount(grouping, asc).values), rows) << what;
    });
  }
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{2}, std::int64_t{-2}, kInt64Min, kInt64Max}) {
    const std::string at = what + " n=" + std::to_string(n);
    expect_returns_or_engine_error(at + " nth", [&] {
      std::uint64_t with_row_n = 0;
      std::uint64_t kept = 0;
      for (const auto& [label, group_rows] : series_group_rows_by_label(grouping)) {
        const std::uint64_t size = group_rows.size();
        kept += kept_rows(size, n);
        // Row n exists for n < size, or for -n <= size counting from the end.
        const std::uint64_t magnitude = n >= 0 ? static_cast<std::uint64_t>(n) : 0 - static_cast<std::uint64_t>(n);
        if (n >= 0 ? magnitude < size : magnitude <= size) ++with_row_n;
      }
      EXPECT_EQ(columnar::column_len(series_groupby_nth(grouping, n).values), with_row_n) << at;
      EXPECT_EQ(columnar::column_len(series_groupby_head(grouping, n).values), kept) << at;
    });
    expect_returns_or_engine_error(at + " head/tail", [&] {
      const auto head = columnar::column_len(series_groupby_head(grouping, n).values);
      const auto tail = columnar::column_len(series_groupby_tail(grouping, n).values);
      EXPECT_EQ(head, tail) << at;
      EXPECT_LE(head, rows) << at;
      if (n == 0 || n == kInt64Min) {
        EXPECT_EQ(head, 0u) << at;
      }
    });
  }
  expect_returns_or_engine_error(what + " rows by label", [&] {
    const auto by_label = series_group_rows_by_label(grouping);
    EXPECT_EQ(by_label.size(), groups) << what;
    for (const auto& [label, group_rows] : by_label) {
      expect_returns_or_engine_error(what + " get_group", [&] {
        (void)series_groupby_get_group(grouping, types::label_to_string(label));
      });
      (void)series_take_rows(values, group_rows);
    }
  });
  expect_returns_or_engine_error(what + " get_group absent",
                                 [&] { (void)series_groupby_get_group(grouping, "no such group"); });
  // One key, groups in first-appearance order, missing keys out: the frame grouping
  // numbers the rows alike.
  expect_returns_or_engine_error(what + " against the frame", [&] {
    const FrameGrouping gb = frame_groupby(frame, {key}, true, false, true);
    EXPECT_EQ(column_text(series_groupby_ngroup(grouping, true).values), column_text(frame_groupby_ngroup(gb, true).values))
        << what;
    EXPECT_EQ(column_text(series_groupby_cumcount(grouping, false).values),
              column_text(frame_groupby_cumcount(gb, false).values))
        << what;
  });
  expect_returns_or_engine_error(what + " head and tail against the frame", [&] {
    const FrameGrouping gb = frame_groupby(frame, {key}, true, false, true);
    for (const std::int64_t n : {std::int64_t{2}, std::int64_t{-2}, kInt64Max}) {
      EXPECT_EQ(testing::labels_of(series_groupby_head(grouping, n)),
                testing::joined(testing::index_texts(frame_groupby_head(gb, n).index)))
          << what << " " << n;
      EXPECT_EQ(testing::labels_of(series_groupby_tail(grouping, n)),
                testing::joined(testing::index_texts(frame_groupby_tail(gb, n).index)))
          << what << " " << n;
    }
  });
  // Monotonic by hand over numeric values: no missing value, never falling (rising).
  const types::DTypeKind value_kind = values.values.dtype().kind();
  if (value_kind == types::DTypeKind::Int64 || value_kind == types::DTypeKind::Float64) {
    expect_returns_or_engine_error(what + " monotonic by hand", [&] {
      const auto cells = columnar::column_values(values.values);
      std::vector<std::string> up;
      std::vector<std::string> down;
      for (const auto& [label, group_rows] : series_group_rows_by_label(grouping)) {
        bool rising = true;
        bool falling = true;
        for (std::size_t i = 0; i < group_rows.size(); ++i) {
          const Scalar& v = cells[group_rows[i]];
          if (v.is_missing()) rising = falling = false;
          if (i == 0 || v.is_missing() || cells[group_rows[i - 1]].is_missing()) continue;
          const double a = cells[group_rows[i - 1]].is(types::ScalarTag::Int64)
                               ? static_cast<double>(cells[group_rows[i - 1]].as_int64())
                               : cells[group_rows[i - 1]].as_f64();
          const double b = v.is(types::ScalarTag::Int64) ? static_cast<double>(v.as_int64()) : v.as_f64();
          rising = rising && b >= a;
          falling = falling && b <= a;
        }
        up.push_back(rising ? "True" : "False");
        down.push_back(falling ? "True" : "False");
      }
      EXPECT_EQ(column_text(series_groupby_is_monotonic_increasing(grouping).values), testing::joined(up)) << what;
      EXPECT_EQ(column_text(series_groupby_is_monotonic_decreasing(grouping).values), testing::joined(down)) << what;
    });
  }
  expect_returns_or_engine_error(what + " timedeltas", [&] { (void)series_holds_timedeltas(key_series); });
  if (const auto slice = columnar::column_i64_slice(key_series.values)) {
    expect_returns_or_engine_error(what + " i64 ids", [&] {
      (void)series_i64_key_span(*slice, series_direct_table_limit(rows));
      if (const auto ids = i64_group_ids_open_addressing(*slice)) {
        EXPECT_EQ(ids->len, rows) << what;
      }
    });
  }
}

// (sort, as_index, dropna): the defaults, all off, and each flag on alone; every pair of
// flags meets in all four settings, at under two thirds of the cost of all eight. This
// sweep runs on one thread, so under the thread sanitizer the defaults alone keep it quick.
#ifdef __SANITIZE_THREAD__
const std::vector<std::tuple<bool, bool, bool>> kFlagSettings = {{true, true, true}};
#else
const std::vector<std::tuple<bool, bool, bool>> kFlagSettings = {
    {true, true, true}, {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
#endif

TEST(GroupbySweep, EveryEntryReturnsOrRefusesOverEveryFrameAndFlag) {
  const auto calls = frame_calls();
  for (const FrameCase& fc : frame_cases()) {
    for (const auto& [sort, as_index, dropna] : kFlagSettings) {
      const std::string at = fc.name + " sort=" + std::to_string(sort) + " as_index=" + std::to_string(as_index) +
                             " dropna=" + std::to_string(dropna);
      std::optional<FrameGrouping> gb;
      expect_returns_or_engine_error(at + " grouping", [&] { gb = frame_groupby(fc.frame, fc.keys, as_index, sort, dropna); });
      if (!gb) continue;
      std::uint64_t groups = 0;
      expect_returns_or_engine_error(at + " ngroups", [&] {
        groups = frame_groupby_ngroups(*gb);
        EXPECT_EQ(group_frame_by_keys(*gb).group_count(), groups) << at;
        EXPECT_EQ(group_frame_by_keys_general(*gb).group_count(), groups) << at;
      });
      for (const NamedCall& c : calls) {
        const std::string what = at + " " + c.name;
        expect_returns_or_engine_error(what, [&] { c.call(*gb, groups, what); });
      }
    }
    expect_returns_or_engine_error(fc.name + " series", [&] { sweep_series(fc.name + " series", fc.frame, fc.keys[0]); });
  }
}

}  // namespace
}  // namespace qv::frame

namespace qv::frame {
namespace {

Pairs sized_values(std::uint64_t n) {
  std::vector<double> f(n);
  std::vector<std::int64_t> i(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    f[r] = (r % 97 == 0) ? kNaN : static_cast<double>((r * 7919) % 1000) / 8.0 - 60.0;
    i[r] = static_cast<std::int64_t>((r * 104729) % 100003) - 50000;
  }
  return {{"f", floats(f)}, {"i", ints(i)}, {"nf", nullable_float_values(n)}, {"ni", nullable_int_values(n)}};
}

std::vector<std::pair<std::string, std::function<std::string(const FrameGrouping&)>>> invariance_calls() {
  std::vector<std::pair<std::string, std::function<std::string(const FrameGrouping&)>>> calls;
  for (const char* name : {"sum", "mean", "min", "max", "var", "std", "median", "first", "last", "count", "prod",
                           "nunique", "sem", "skew", "idxmax", "ohlc"}) {
    calls.emplace_back(name, [name](const FrameGrouping& gb) { return frame_text(groupby_aggregate_by_name(gb, name)); });
  }
  calls.emplace_back("quantile", [](const FrameGrouping& gb) { return frame_text(groupby_quantile(gb, 0.3)); });
  calls.emplace_back("cov", [](const FrameGrouping& gb) { return frame_text(groupby_cov(gb)); });
  calls.emplace_back("corr", [](const FrameGrouping& gb) { return frame_text(groupby_corr(gb)); });
  calls.emplace_back("pairs", [](const FrameGrouping& gb) {
    return frame_text(groupby_aggregate_pairs(gb, {{"f", "sum"}, {"i", "max"}, {"nf", "var"}, {"f", "count"}}));
  });
  return calls;
}

TEST(GroupbySweep, ResultsDoNotDependOnTheWorkerCount) {
  // 4 value columns of 4,096 rows: past the column fan-out gate of 16,384 cells.
  constexpr std::uint64_t n = 4096;
  std::vector<std::int64_t> dense(n);
  std::vector<std::int64_t> halves(n);
  std::vector<std::string> words(n);
  std::vector<std::int32_t> codes(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    dense[r] = static_cast<std::int64_t>((r * 31) % 53);
    halves[r] = static_cast<std::int64_t>(r % 2);
    words[r] = "w" + std::to_string((r * 13) % 41);
    codes[r] = static_cast<std::int32_t>((r * 7) % 5);
  }
  const std::vector<std::pair<std::string, Pairs>> key_kinds = {
      {"int key", {{"k", ints(dense)}}},
      {"text key", {{"k", text_buffer(words)}}},
      {"categorical key", {{"k", categorical(codes, {"a", "b", "c", "d", "e", "f"})}}},
      {"two keys", {{"k", ints(halves)}, {"k2", text_buffer(words)}}},
  };
  for (const auto& [label, key_pairs] : key_kinds) {
    columnar::testing::AnyParallelRun parallel_somewhere;
    Pairs pairs = key_pairs;
    std::vector<std::string> keys;
    for (const auto& p : key_pairs) keys.push_back(p.first);
    for (auto& p : sized_values(n)) pairs.push_back(std::move(p));
    const DataFrame frame = frame_of(std::move(pairs));
    for (const bool as_index : {true, false}) {
      const FrameGrouping gb = frame_groupby(frame, keys, as_index, true, true);
      for (const auto& [name, call] : invariance_calls()) {
        std::string serial;
        std::string parallel;
        std::string serial_error;
        std::string parallel_error;
        {
          columnar::testing::WorkerCountGuard one(1);
          serial_error = testing::error_of([&] { serial = call(gb); });
        }
        {
          columnar::testing::WorkerCountGuard four(4);
          parallel_error = testing::error_of([&] { parallel = call(gb); });
        }
        const std::string at = name + " " + label + (as_index ? "" : " as_index=false");
        EXPECT_EQ(serial_error, parallel_error) << at;
        EXPECT_EQ(serial, parallel) << at;
        if (serial_error == "no error") {
          EXPECT_FALSE(serial.empty()) << at;
        }
      }
    }
  }
}

// Each namesake column aggregates its own data: the same column as the frame that
// holds it alone.
TEST(GroupbySweep, NamesakeValueColumnsKeepTheirOwnData) {
  constexpr std::uint64_t n = 9;
  struct KeyKind {
    std::string label;
    Pairs keys;
  };
  // One key kind per road: dense Int64, text buffer, categorical, datetime, two keys.
  const std::vector<KeyKind> key_kinds = {
      {"int key", {{"k", ints(cycle<std::int64_t>({3, 1, 3, 2}, n))}}},
      {"text key", {{"k", text_buffer(cycle<std::string>({"b", "a", "b"}, n))}}},
      {"categorical key", {{"k", categorical(cycle<std::int32_t>({1, 0, 1, 2}, n), {"x", "y", "z"})}}},
      {"datetime key",
       {{"k", columnar::column_from_datetime_vec_with_validity(cycle<std::int64_t>({testing::ns_at(2020, 1, 1), 5}, n),
                                                                columnar::validity_new_all_valid(n))}}},
      {"two keys", {{"k", ints(cycle<std::int64_t>({1, 2}, n))}, {"k2", text_buffer(cycle<std::string>({"p", "q", "q"}, n))}}},
  };
  const Column first = ints(cycle<std::int64_t>({1, 20, 300, -4, 5}, n));
  const std::vector<Column> seconds = {floats(cycle<double>({0.5, kNaN, -8.0, 16.0}, n)),
                                       floats(cycle<double>({0.5, 2.25, -8.0, 16.0}, n))};
  for (const KeyKind& kk : key_kinds) {
    for (const Column& second : seconds) {
      const auto with = [&](std::vector<Column> values) {
        Pairs pairs = kk.keys;
        for (auto& v : values) pairs.emplace_back("v", std::move(v));
        return frame_of(std::move(pairs));
      };
      const DataFrame both = with({first, second});
      const DataFrame only_first = with({first});
      const DataFrame only_second = with({second});
      std::vector<std::string> keys;
      for (const auto& p : kk.keys) keys.push_back(p.first);
      for (const bool as_index : {true, false}) {
        const auto gb = frame_groupby(both, keys, as_index, true, true);
        const auto gb_first = frame_groupby(only_first, keys, as_index, true, true);
        const auto gb_second = frame_groupby(only_second, keys, as_index, true, true);
        const auto check = [&](const std::string& what, const std::function<DataFrame(const FrameGrouping&)>& f,
                               bool keys_in_columns = true) {
          const std::uint64_t lead = keys_in_columns && !as_index ? keys.size() : 0;
          const std::string at = what + " " + kk.label + (as_index ? "" : " as_index=false");
          std::string got_first;
          std::string got_second;
          std::string want_first;
          std::string want_second;
          const std::string error = testing::error_of([&] {
            const DataFrame r = f(gb);
            ASSERT_EQ(names_of(r).size(), lead + 2) << at;
            got_first = column_text(*frame_column_at(r, lead));
            got_second = column_text(*frame_column_at(r, lead + 1));
            want_first = column_text(*frame_column_at(f(gb_first), lead));
            want_second = column_text(*frame_column_at(f(gb_second), lead));
          });
          EXPECT_EQ(error, "no error") << at;
          EXPECT_EQ(got_first, want_first) << at;
          EXPECT_EQ(got_second, want_second) << at;
        };
        for (const char* name : {"sum", "mean", "min", "max", "var", "std", "median", "first", "last", "count", "prod",
                                 "nunique", "sem", "skew", "idxmax", "idxmin", "size"}) {
          check(std::string("by name ") + name,
                [name](const FrameGrouping& g) { return groupby_aggregate_by_name(g, name); });
        }
        check("quantile", [](const FrameGrouping& g) { return groupby_quantile(g, 0.75); });
        check("std ddof 0", [](const FrameGrouping& g) { return groupby_std(g, 0); });
        check("first keep missing", [](const FrameGrouping& g) { return groupby_first(g, false); });
        check("nunique with missing", [](const FrameGrouping& g) { return groupby_nunique(g, false); });
        check("skew", [](const FrameGrouping& g) { return groupby_skew(g, true); }, false);
        check("kurt", groupby_moment_kurt, false);
        if (as_index) {
          check("pairs", [](const FrameGrouping& g) { return groupby_aggregate_pairs(g, {{"v", "sum"}, {"v", "sum"}}); },
                false);
        }
      }
      // Plot data: one series per group and namesake column, each with its own values.
      const auto series = frame_group_plot_frames(frame_groupby(both, keys, true, true, true));
      const auto series_first = frame_group_plot_frames(frame_groupby(only_first, keys, true, true, true));
      const auto series_second = frame_group_plot_frames(frame_groupby(only_second, keys, true, true, true));
      ASSERT_EQ(series.size(), 2 * series_first.size()) << kk.label;
      for (std::size_t g = 0; g < series_first.size(); ++g) {
        ASSERT_EQ(series[2 * g].values.size(), series_first[g].values.size()) << kk.label;
        for (std::size_t r = 0; r < series_first[g].values.size(); ++r) {
          EXPECT_EQ(testing::cell_text(series[2 * g].values[r]), testing::cell_text(series_first[g].values[r]));
          EXPECT_EQ(testing::cell_text(series[2 * g + 1].values[r]), testing::cell_text(series_second[g].values[r]));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::frame
