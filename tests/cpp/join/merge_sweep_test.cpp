// A robustness sweep of every frame-level merge entry over a table of awkward frame
// pairs: each call either returns or refuses with an engine error, and the results
// keep the invariants that catch silent faults: row counts, the row pairs of a
// brute-force join, equal frames with and without an indicator and from both entries,
// key dtypes and order, storage codes, the as-of partners of a brute-force match under
// the left row index, and equal results serial and on workers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "columnar/storage/validity.h"
#include "index/index_meta.h"
#include "join/asof_merge.h"
#include "join/join_driver.h"
#include "join/merge_frames.h"
#include "join/ordered_merge.h"
#include "join_test_support.h"
#include "types/error.h"
#include "types/host_object.h"

namespace qv::join {
namespace {
namespace merge_sweep_test_local {

using namespace testing;
using columnar::NarrowWidth;
using frame::DataFrame;
using types::DTypeKind;
using types::NullKind;
using Names = std::vector<std::string>;
using Picks = std::vector<int>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t k53 = std::int64_t{1} << 53;

Column coded(Column c, NarrowWidth code) {
  columnar::ColumnParts parts = std::move(c).into_parts();
  parts.narrow_width = code;
  return Column(std::move(parts));
}
Column zoned(Column c, std::string zone) {
  columnar::ColumnParts parts = std::move(c).into_parts();
  parts.dtype = types::DType::datetime64(std::move(zone));
  return Column(std::move(parts));
}
template <class T>
std::vector<T> pick(const std::vector<T>& pool, const Picks& p) {
  std::vector<T> out;
  for (int i : p) out.push_back(pool[static_cast<std::size_t>(i) % pool.size()]);
  return out;
}
columnar::ValidityMask valid_unless(const std::vector<std::int64_t>& v, std::int64_t missing) {
  columnar::ValidityMask m = columnar::validity_new_all_valid(v.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i] == missing) columnar::validity_set(m, i, false);
  return m;
}
Column i64_pool(const std::vector<std::int64_t>& pool, const Picks& p) { return ints(pick(pool, p)); }
Column scalar_pool(DTypeKind kind, const std::vector<Scalar>& pool, const Picks& p) { return of(kind, pick(pool, p)); }
Column stamps_of(const Picks& p) {
  auto v = pick<std::int64_t>({-5, 0, 7, 1'000'000'007, types::kNaT}, p);
  return stamps(std::move(v));
}
Column durations_of(const Picks& p) {
  auto v = pick<std::int64_t>({-k53 - 1, -1, 0, k53, k53 + 1, types::kNaT}, p);
  auto m = valid_unless(v, types::kNaT);
  return columnar::column_from_timedelta_vec_with_validity(std::move(v), std::move(m));
}
Column periods_of(types::PeriodFreqKind kind, const Picks& p) {
  const types::PeriodFreq f{kind, 0};
  return scalar_pool(DTypeKind::Period,
                     {Scalar::period(-3, f), Scalar::period(0, f), Scalar::period(5, f), Scalar::null(NullKind::NaT)},
                     p);
}
Column intervals_of(const Picks& p) {
  using types::IntervalClosed;
  return scalar_pool(DTypeKind::Interval,
                     {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Left),
                      Scalar::interval(-0.0, 2, IntervalClosed::Both), Scalar::null()},
                     p);
}
Column categories_of(const Picks& p) {
  columnar::CategoricalMeta meta;
  meta.categories = {Scalar::utf8("b"), Scalar::utf8("a"), Scalar::utf8("c")};
  std::vector<std::int32_t> codes;
  for (int i : p) codes.push_back(static_cast<std::int32_t>(i % 4) - 1);
  return columnar::column_from_codes_and_categories(std::move(codes), meta);
}
Column bytes_of(const Picks& p) {
  return columnar::column_object_from_scalars(
      pick<Scalar>({Scalar::object(types::ObjectValue::bytes("a")), Scalar::object(types::ObjectValue::bytes("")),
                    Scalar::object(types::ObjectValue::bytes("\xff")), Scalar::null()},
                   p));
}

// One key kind: how to build the left and right key column from row picks; `ordered`
// says whether the sorted output's key order can be checked with the scalar order.
struct KeyKind {
  const char* name;
  std::function<Column(const Picks&)> left, right;
  bool ordered = true;
  bool one_dtype = true;  // false: equal DTypes that still differ (Period frequencies)
  bool exact = false;     // numeric keys the brute-force as-of can read
};

Column mixed_objects(const Picks& p) {
  return columnar::column_object_from_scalars(
      pick<Scalar>({Scalar::int64(1), Scalar::utf8("1"), Scalar::null(), Scalar::float64(1.0)}, p));
}

std::vector<KeyKind> key_kinds() {
  const std::vector<std::int64_t> wide{kMin, -1, 0, k53, k53 + 1, kMax};
  auto i64 = [wide](const Picks& p) { return i64_pool(wide, p); };
  auto f64 = [](const Picks& p) { return floats(pick<double>({-kInf, -0.0, 0.0, 1.5, kInf, kNaN}, p)); };
  // Floats at the edges of the integers: 2^53, 2^63 (one past INT64_MAX) and -2^63.
  auto wide_f64 = [](const Picks& p) {
    return floats(pick<double>({-9223372036854775808.0, 0.5, 9007199254740992.0, 9223372036854775808.0, kNaN}, p));
  };
  auto nullable = [](const Picks& p) {
    return scalar_pool(DTypeKind::Int64Nullable,
                       {Scalar::int64(-1), Scalar::int64(k53), Scalar::int64(k53 + 1), Scalar::null()}, p);
  };
  auto text = [](const Picks& p) {
    return scalar_pool(DTypeKind::Utf8, {Scalar::utf8(""), Scalar::utf8("a"), Scalar::utf8("b"), Scalar::null()}, p);
  };
  auto boolean = [](const Picks& p) { return columnar::column_from_bool_vec(pick<std::uint8_t>({0, 1}, p)); };
  auto bool_nullable = [](const Picks& p) {
    return scalar_pool(DTypeKind::BoolNullable, {Scalar::boolean(false), Scalar::boolean(true), Scalar::null()}, p);
  };
  auto narrow = [](NarrowWidth w) {
    return [w](const Picks& p) { return coded(i64_pool({0, 1, 7, 100}, p), w); };
  };
  auto f32 = [](const Picks& p) { return coded(floats(pick<double>({-0.5, 0.0, 2.0, kNaN}, p)), NarrowWidth::Float32); };
  using types::PeriodFreqKind;
  return {
      {"int64", i64, i64, true, true, true},
      {"float64", f64, f64, true, true, true},
      {"int64_vs_float64", i64, f64, true, true, true},
      {"int64_vs_wide_float64", i64, wide_f64, false, true, true},  // the float key column rounds INT64_MAX
      {"nullable_int64", nullable, nullable, true, true, true},
      {"nullable_vs_int64", nullable, i64, true, true, true},
      {"text", text, text, true, true, true},
      {"bool", boolean, boolean, true, true, true},
      {"bool_nullable", bool_nullable, bool_nullable, true, true, true},
      {"datetime", stamps_of, stamps_of, true, true, true},
      {"datetime_utc", [](const Picks& p) { return zoned(stamps_of(p), "UTC"); },
       [](const Picks& p) { return zoned(stamps_of(p), "UTC"); }, true, true, true},
      {"datetime_two_zones", [](const Picks& p) { return zoned(stamps_of(p), "UTC"); },
       [](const Picks& p) { return zoned(stamps_of(p), "Asia/Tokyo"); }},
      {"datetime_naive_vs_zoned", stamps_of, [](const Picks& p) { return zoned(stamps_of(p), "UTC"); }},
      {"timedelta", durations_of, durations_of, true, true, true},
      {"period", [](const Picks& p) { return periods_of(PeriodFreqKind::Daily, p); },
       [](const Picks& p) { return periods_of(PeriodFreqKind::Daily, p); }},
      {"period_two_freqs", [](const Picks& p) { return periods_of(PeriodFreqKind::Daily, p); },
       [](const Picks& p) { return periods_of(PeriodFreqKind::Monthly, p); }, false, false},
      {"interval", intervals_of, intervals_of, false},
      {"categorical", categories_of, categories_of, false},
      {"categorical_vs_text", categories_of, text, false},
      {"bytes", bytes_of, bytes_of, false},
      {"int64_vs_text", i64, text, false},
      {"int8", narrow(NarrowWidth::Int8), narrow(NarrowWidth::Int8), true, true, true},
      {"mixed_objects", mixed_objects, mixed_objects, false},
      {"int32_vs_uint16", narrow(NarrowWidth::Int32), narrow(NarrowWidth::UInt16), true, true, true},
      {"float32_vs_int8", f32, narrow(NarrowWidth::Int8)},
  };
}

// Row picks of one frame pair; the kinds index their pools with them.
struct Shape {
  const char* name;
  Picks left, right;
  bool values = true;    // value columns beside the keys
  bool repeated = false; // both frames repeat a non-key label
};

std::vector<Shape> shapes() {
  return {
      {"empty", {}, {}},
      {"empty_left", {}, {0, 1, 2}},
      {"empty_right", {0, 1}, {}},
      {"one_row", {2}, {2}},
      {"duplicates", {0, 2, 2, 5, 1, 3}, {2, 2, 3, 0, 4}},
      // Unique keys, sorted and not: the single-key builders take these.
      {"sorted_unique", {0, 1, 2, 3}, {1, 2, 4}},
      {"unique", {3, 0, 2, 1}, {2, 4, 0}},
      {"key_only", {1, 3, 3, 0}, {3, 1, 1}, false},
      {"repeated_labels", {0, 1, 1, 4}, {1, 4, 2}, true, true},
  };
}

DataFrame side_frame(const KeyKind& kind, const Shape& shape, bool left, bool two_keys) {
  const Picks& p = left ? shape.left : shape.right;
  std::vector<std::pair<std::string, Column>> cols{{"k", left ? kind.left(p) : kind.right(p)}};
  if (two_keys) {
    std::vector<Scalar> pool{Scalar::utf8("x"), Scalar::utf8("y"), Scalar::null()};
    cols.emplace_back("k2", scalar_pool(DTypeKind::Utf8, pool, p));
  }
  if (shape.values) {
    std::vector<std::int64_t> seq;
    for (std::size_t i = 0; i < p.size(); ++i) seq.push_back(static_cast<std::int64_t>(i) + (left ? 0 : 100));
    cols.emplace_back("v", ints(seq));
    if (left) {
      cols.emplace_back("a", coded(ints(seq), NarrowWidth::Int8));
      if (shape.repeated) cols.emplace_back("v", floats(std::vector<double>(p.size(), 0.25)));
    } else {
      cols.emplace_back("b", coded(floats(std::vector<double>(p.size(), 1.5)), NarrowWidth::Float32));
      cols.emplace_back("c", columnar::column_from_bool_vec(std::vector<std::uint8_t>(p.size(), 1)));
      std::vector<std::int64_t> ids;
      for (std::size_t i = 0; i < p.size(); ++i) ids.push_back(static_cast<std::int64_t>(i));
      cols.emplace_back("rid", ints(ids));
      if (shape.repeated) cols.emplace_back("b", ints(seq));
    }
  }
  return frame_of(std::move(cols));
}

std::uint64_t rows_of(const DataFrame& f) { return index::index_len(f.index); }

// Returns the result, or none for an engine refusal; anything else fails the case.
template <class F>
std::optional<DataFrame> outcome(const std::string& where, F&& f) {
  try {
    return f();
  } catch (const qv::Error&) {
    return std::nullopt;
  } catch (const qv::Panic& p) {
    ADD_FAILURE() << where << ": panic: " << p.message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << where << ": foreign exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << where << ": unknown exception";
  }
  return std::nullopt;
}

// Column names and cells, one line a column, skipping `drop`.
std::string frame_text(const DataFrame& f, const std::optional<std::string>& drop = std::nullopt) {
  std::string out;
  const Names names = frame::frame_column_names_owned(f);
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    if (drop && names[j] == *drop) continue;
    const Column* c = frame::frame_column_at(f, j);
    out += names[j] + "[" + std::to_string(static_cast<int>(c->dtype().kind())) + "]: " + cells(*c) + "\n";
  }
  return out;
}

// Keys ascending row by row, missing last, compared key by key.
void expect_sorted(const DataFrame& f, const Names& keys, const std::string& where) {
  std::vector<std::span<const Scalar>> cols;
  for (const auto& k : keys) {
    const Column* c = frame::frame_column(f, k);
    if (!c) return;  // suffixed keys: nothing to check by name
    cols.push_back(columnar::column_values(*c));
  }
  for (std::uint64_t r = 1; r < rows_of(f); ++r) {
    for (const auto& c : cols) {
      const Scalar &a = c[r - 1], &b = c[r];
      if (a.is_missing() && b.is_missing()) continue;
      if (a.is_missing()) {
        ADD_FAILURE() << where << ": missing key before a present one at row " << r << "\n" << frame_text(f);
        return;
      }
      if (b.is_missing()) break;
      // Integers exactly: the scalar order compares them as floats.
      const auto o = a.is(types::ScalarTag::Int64) && b.is(types::ScalarTag::Int64)
                         ? std::partial_ordering(a.as_int64() <=> b.as_int64())
                         : types::scalar_partial_order(a, b);
      if (o == std::partial_ordering::greater) {
        ADD_FAILURE() << where << ": keys out of order at row " << r;
        return;
      }
      if (o != std::partial_ordering::equivalent) break;
    }
  }
}

struct Pair {
  std::string name;
  DataFrame left, right;
  Names on;
  bool ordered;
  bool one_dtype;
};

// Equal keys as the merge matches them: missing with missing, -0.0 with 0.0, NaN with
// NaN, integers exactly.
bool same_key(const Scalar& a, const Scalar& b) {
  if (a.is_missing() || b.is_missing()) return a.is_missing() && b.is_missing();
  if (a.is(types::ScalarTag::Int64) && b.is(types::ScalarTag::Int64)) return a.as_int64() == b.as_int64();
  if (a.is(types::ScalarTag::Float64) && b.is(types::ScalarTag::Float64)) return a.as_f64() == b.as_f64();
  // An integer and a float are equal only when the float is that integer exactly.
  if (a.is(types::ScalarTag::Float64) && b.is(types::ScalarTag::Int64)) return same_key(b, a);
  if (a.is(types::ScalarTag::Int64) && b.is(types::ScalarTag::Float64)) {
    const double f = b.as_f64();
    if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0) || f != std::trunc(f)) return false;
    return static_cast<std::int64_t>(f) == a.as_int64();
  }
  return types::scalar_eq(a, b);
}

std::int64_t id_of(const Scalar& v) {
  if (v.is_missing()) return -1;
  return v.is(types::ScalarTag::Int64) ? v.as_int64() : static_cast<std::int64_t>(v.as_f64());
}

// The (left row, right row) pairs of the output against a brute-force join; -1 marks
// an absent side.
void expect_pairs(const Pair& p, const DataFrame& out, MergeHow how, const std::string& where) {
  const Column* a = frame::frame_column(out, "a");
  const Column* rid = frame::frame_column(out, "rid");
  if (!a || !rid) return;
  std::vector<std::pair<std::int64_t, std::int64_t>> got, want;
  const auto av = columnar::column_values(*a), rv = columnar::column_values(*rid);
  for (std::uint64_t r = 0; r < rows_of(out); ++r) got.emplace_back(id_of(av[r]), id_of(rv[r]));
  const std::uint64_t lr = rows_of(p.left), rr = rows_of(p.right);
  std::vector<bool> right_hit(rr, false);
  std::vector<std::pair<std::span<const Scalar>, std::span<const Scalar>>> keys;
  for (const auto& k : p.on)
    keys.emplace_back(columnar::column_values(*frame::frame_column(p.left, k)),
                      columnar::column_values(*frame::frame_column(p.right, k)));
  for (std::uint64_t i = 0; i < lr; ++i) {
    bool hit = false;
    for (std::uint64_t j = 0; j < rr; ++j) {
      bool eq = how != MergeHow::Cross;
      for (const auto& [l, r] : keys) {
        if (!eq) break;
        eq = same_key(l[i], r[j]);
      }
      if (how == MergeHow::Cross || eq) {
        want.emplace_back(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j));
        hit = true;
        right_hit[j] = true;
      }
    }
    if (!hit && (how == MergeHow::Left || how == MergeHow::Outer)) want.emplace_back(static_cast<std::int64_t>(i), -1);
  }
  for (std::uint64_t j = 0; j < rr; ++j)
    if (!right_hit[j] && (how == MergeHow::Right || how == MergeHow::Outer))
      want.emplace_back(-1, static_cast<std::int64_t>(j));
  // Left and right joins keep their driving side's row order.
  if (how == MergeHow::Left || how == MergeHow::Inner) {
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto x, auto y) { return x.first < y.first; })) << where;
  }
  if (how == MergeHow::Right) {
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto x, auto y) { return x.second < y.second; })) << where;
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << where;
}

// A key whose two sides share a dtype keeps it in the output.
void expect_key_dtypes_kept(const Pair& p, const DataFrame& out, const std::string& where) {
  for (const auto& k : p.on) {
    const Column *l = frame::frame_column(p.left, k), *r = frame::frame_column(p.right, k);
    const Column* o = frame::frame_column(out, k);
    if (!l || !r || !o || !(l->dtype() == r->dtype()) || (k == "k" && !p.one_dtype)) continue;
    EXPECT_TRUE(o->dtype() == l->dtype()) << where << " key " << k << ": " << types::dtype_debug(l->dtype())
                                          << " became " << types::dtype_debug(o->dtype());
  }
}

std::vector<Pair> frame_pairs() {
  std::vector<Pair> out;
  for (const auto& kind : key_kinds()) {
    for (const auto& shape : shapes()) {
      for (bool two : {false, true}) {
        if (two && std::string(shape.name) != "duplicates") continue;
        out.push_back({std::string(kind.name) + "/" + shape.name + (two ? "/two_keys" : ""),
                       side_frame(kind, shape, true, two), side_frame(kind, shape, false, two),
                       two ? Names{"k", "k2"} : Names{"k"}, kind.ordered, kind.one_dtype});
      }
    }
  }
  return out;
}

constexpr MergeHow kHows[] = {MergeHow::Inner, MergeHow::Left, MergeHow::Right, MergeHow::Outer, MergeHow::Cross};

// The indicator says which sides each row has.
void expect_indicator(const DataFrame& out, const std::string& where) {
  const Column *m = frame::frame_column(out, "_merge"), *a = frame::frame_column(out, "a"),
               *rid = frame::frame_column(out, "rid");
  if (!m || !a || !rid) return;
  const auto mv = columnar::column_values(*m), av = columnar::column_values(*a), rv = columnar::column_values(*rid);
  for (std::uint64_t r = 0; r < rows_of(out); ++r) {
    const std::string want = av[r].is_missing() ? "right_only" : rv[r].is_missing() ? "left_only" : "both";
    EXPECT_EQ(mv[r].is(types::ScalarTag::Utf8) ? mv[r].as_utf8() : "?", want) << where << " row " << r;
  }
}

// The text of each plain result (or none for a refusal), by kind and sort flag.
std::vector<std::optional<std::string>> check_merge(
    const Pair& p, const std::string& entry,
    const std::function<DataFrame(const DataFrame&, const DataFrame&, const MergeRequest&)>& merge) {
  std::vector<std::optional<std::string>> texts;
  const std::uint64_t lr = rows_of(p.left), rr = rows_of(p.right);
  for (MergeHow how : kHows) {
    MergeRequest base;
    base.how = how;
    if (how != MergeHow::Cross) base.left_on = base.right_on = p.on;
    for (bool sort : {false, true}) {
      base.sort = sort;
      const std::string where = p.name + " " + entry + " how=" + std::to_string(static_cast<int>(how)) +
                                " sort=" + std::to_string(sort);
      const auto plain = outcome(where, [&] { return merge(p.left, p.right, base); });
      MergeRequest flagged = base;
      flagged.indicator = "_merge";
      const auto marked = outcome(where + " indicator", [&] { return merge(p.left, p.right, flagged); });
      EXPECT_EQ(plain.has_value(), marked.has_value()) << where;
      texts.push_back(plain ? std::optional<std::string>(frame_text(*plain)) : std::nullopt);
      if (!plain) continue;
      // A narrow left column keeps its storage code wherever every row has a left partner.
      if (const Column* a = frame::frame_column(*plain, "a");
          a && (how == MergeHow::Inner || how == MergeHow::Left || how == MergeHow::Cross)) {
        EXPECT_TRUE(a->narrow_width().has_value()) << where;
      }
      const std::uint64_t n = rows_of(*plain);
      if (how == MergeHow::Left) {
        EXPECT_GE(n, lr) << where;
      }
      if (how == MergeHow::Right) {
        EXPECT_GE(n, rr) << where;
      }
      if (how == MergeHow::Outer) {
        EXPECT_GE(n, std::max(lr, rr)) << where;
      }
      if (how == MergeHow::Inner) {
        EXPECT_LE(n, lr * rr) << where;
      }
      if (how == MergeHow::Cross) {
        EXPECT_EQ(n, lr * rr) << where;
      }
      if (marked) {
        EXPECT_EQ(rows_of(*marked), n) << where;
        EXPECT_EQ(frame_text(*marked, "_merge"), frame_text(*plain)) << where;
        expect_indicator(*marked, where);
      }
      // A narrow right column keeps its code wherever every row has a right partner.
      if (const Column* b = frame::frame_column(*plain, "b");
          b && b->dtype().is(DTypeKind::Float64) && (how == MergeHow::Inner || how == MergeHow::Right)) {
        EXPECT_TRUE(b->narrow_width().has_value()) << where;
      }
      if (how != MergeHow::Cross) expect_key_dtypes_kept(p, *plain, where);
      if (!sort) expect_pairs(p, *plain, how, where);
      if ((sort || how == MergeHow::Outer) && how != MergeHow::Cross && p.ordered) expect_sorted(*plain, p.on, where);
    }
  }
  // Validation and suffixes over the shapes where they have something to decide.
  if (p.name.find("/duplicates") == std::string::npos && p.name.find("/repeated") == std::string::npos &&
      p.name.find("/empty_left") == std::string::npos)
    return texts;
  for (MergeValidate v : {MergeValidate::OneToOne, MergeValidate::OneToMany, MergeValidate::ManyToOne,
                          MergeValidate::ManyToMany}) {
    for (MergeHow how : {MergeHow::Inner, MergeHow::Left, MergeHow::Cross}) {
      MergeRequest r;
      r.how = how;
      if (how != MergeHow::Cross) r.left_on = r.right_on = p.on;
      r.validate = v;
      outcome(p.name + " " + entry + " validate=" + merge_validate_name(v), [&] { return merge(p.left, p.right, r); });
    }
  }
  const std::vector<SuffixPair> suffixes{default_suffixes(),
                                         {std::nullopt, std::string("_r")},
                                         {std::string("_l"), std::nullopt},
                                         {std::nullopt, std::nullopt},
                                         {std::string(""), std::string("")}};
  for (const auto& s : suffixes) {
    for (MergeHow how : {MergeHow::Outer, MergeHow::Cross}) {
      MergeRequest r;
      r.how = how;
      if (how != MergeHow::Cross) r.left_on = r.right_on = p.on;
      r.suffixes = s;
      outcome(p.name + " " + entry + " suffixes", [&] { return merge(p.left, p.right, r); });
    }
  }
  return texts;
}

TEST(MergeSweep, MergeFramesAndHashMerge) {
  for (const auto& p : frame_pairs()) {
    const auto framed =
        check_merge(p, "merge_frames", [](const auto& l, const auto& r, const auto& q) { return merge_frames(l, r, q); });
    const auto hashed =
        check_merge(p, "hash_merge", [](const auto& l, const auto& r, const auto& q) { return hash_merge(l, r, q); });
    // Storage codes aside, both entries give the same frames.
    ASSERT_EQ(framed.size(), hashed.size());
    for (std::size_t i = 0; i < framed.size(); ++i) {
      if (framed[i] && hashed[i]) {
        EXPECT_EQ(*framed[i], *hashed[i]) << p.name << " case " << i;
      }
    }
  }
}

TEST(MergeSweep, OrderedMerge) {
  for (const auto& p : frame_pairs()) {
    for (const std::optional<std::string>& fill : {std::optional<std::string>(), std::optional<std::string>("ffill")}) {
      const std::string where = p.name + " ordered fill=" + fill.value_or("none");
      const auto out = outcome(where, [&] { return merge_ordered_frames(p.left, p.right, p.on, fill); });
      if (!out) continue;
      EXPECT_GE(rows_of(*out), std::max(rows_of(p.left), rows_of(p.right))) << where;
      if (!fill && p.ordered) expect_sorted(*out, p.on, where);
      if (!fill) {
        // Without a fill it is the sorted outer merge.
        MergeRequest q;
        q.how = MergeHow::Outer;
        q.left_on = q.right_on = p.on;
        q.sort = true;
        const auto outer = outcome(where, [&] { return merge_frames(p.left, p.right, q); });
        if (outer) {
          EXPECT_EQ(frame_text(*out), frame_text(*outer)) << where;
        }
        continue;
      }
      // After an unlimited fill no gap follows a present value.
      for (std::uint64_t j = 0; j < frame::frame_column_names_owned(*out).size(); ++j) {
        bool seen = false;
        for (const Scalar& v : columnar::column_values(*frame::frame_column_at(*out, j))) {
          EXPECT_FALSE(seen && v.is_missing()) << where << " column " << j;
          if (seen && v.is_missing()) break;
          seen |= !v.is_missing();
        }
      }
    }
  }
}

// Sorted left and right frames for the as-of merge, the left under a shifted index.
std::pair<DataFrame, DataFrame> asof_frames(const KeyKind& kind, const Shape& shape) {
  auto side = [&](bool left) {
    Picks p = left ? shape.left : shape.right;
    std::sort(p.begin(), p.end());
    std::vector<std::pair<std::string, Column>> cols{{"k", left ? kind.left(p) : kind.right(p)}};
    std::vector<std::int64_t> groups;
    for (std::size_t i = 0; i < p.size(); ++i) groups.push_back(static_cast<std::int64_t>(i % 2));
    cols.emplace_back("g", ints(groups));
    cols.emplace_back("g2", texts(std::vector<std::string>(p.size(), "s")));
    if (shape.values) cols.emplace_back(left ? "a" : "b", coded(ints(groups), NarrowWidth::UInt16));
    if (!left) {
      std::vector<std::int64_t> ids;
      for (std::size_t i = 0; i < p.size(); ++i) ids.push_back(static_cast<std::int64_t>(i));
      cols.emplace_back("rid", ints(ids));
    }
    DataFrame f = frame_of(std::move(cols));
    if (left) f.index = index::index_from_unit_range(7, static_cast<std::int64_t>(p.size()));
    return f;
  };
  return {side(true), side(false)};
}

// A key as the brute-force as-of compares it: integers (and instants) exactly, floats
// as floats; none for a missing key or NaN.
template <class T>
std::vector<std::optional<T>> asof_keys_of(const Column& c) {
  std::vector<std::optional<T>> out;
  for (const Scalar& v : columnar::column_values(c)) {
    if (v.is_missing()) out.emplace_back();
    else if (v.is(types::ScalarTag::Float64)) out.emplace_back(static_cast<T>(v.as_f64()));
    else if (v.is(types::ScalarTag::Bool)) out.emplace_back(static_cast<T>(v.as_bool()));
    else if (v.is(types::ScalarTag::Datetime64)) out.emplace_back(static_cast<T>(v.as_datetime_ns()));
    else if (v.is(types::ScalarTag::Timedelta64)) out.emplace_back(static_cast<T>(v.as_timedelta_ns()));
    else out.emplace_back(static_cast<T>(v.as_int64()));
  }
  return out;
}

// The right row each left row should take, by the rules of the as-of match.
template <class T>
std::vector<std::int64_t> brute_asof(const DataFrame& left, const DataFrame& right, AsofDirection d,
                                     const AsofOptions& o) {
  const auto lk = asof_keys_of<T>(*frame::frame_column(left, "k"));
  const auto rk = asof_keys_of<T>(*frame::frame_column(right, "k"));
  const auto lg = columnar::column_values(*frame::frame_column(left, "g"));
  const auto rg = columnar::column_values(*frame::frame_column(right, "g"));
  auto distance = [](T a, T b) { return static_cast<double>(a > b ? a - b : b - a); };
  auto within = [&](T a, T b) { return !o.tolerance_present || distance(a, b) <= o.tolerance; };
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < lk.size(); ++i) {
    std::optional<std::size_t> back, fwd;
    if (lk[i]) {
      const T l = *lk[i];
      for (std::size_t j = 0; j < rk.size(); ++j) {
        if (!rk[j] || (o.by && lg[i].as_int64() != rg[j].as_int64())) continue;
        const T r = *rk[j];
        if (r < l || (o.allow_exact_matches && r == l)) back = j;  // the last such row
        if ((r > l || (o.allow_exact_matches && r == l)) && !fwd) fwd = j;
      }
    }
    std::optional<std::size_t> pick = d == AsofDirection::Backward ? back : fwd;
    if (d == AsofDirection::Nearest) {
      pick = back;
      const T l = lk[i] ? *lk[i] : T{};
      auto gap = [&](std::size_t j) { return *rk[j] > l ? *rk[j] - l : l - *rk[j]; };
      if (fwd && (!back || gap(*fwd) < gap(*back))) pick = fwd;
    }
    out.push_back(pick && within(*lk[i], *rk[*pick]) ? static_cast<std::int64_t>(*pick) : -1);
  }
  return out;
}

TEST(MergeSweep, AsofMerge) {
  const std::vector<std::pair<bool, double>> tolerances{{false, 0.0}, {true, 0.0}, {true, 2.0}, {true, kNaN},
                                                        {true, kInf}};
  const std::vector<std::optional<Names>> bys{std::nullopt, Names{"g"}, Names{"g", "g2"}};
  for (const auto& kind : key_kinds()) {
    for (const auto& shape : shapes()) {
      if (shape.repeated) continue;
      const auto [left, right] = asof_frames(kind, shape);
      for (AsofDirection d : {AsofDirection::Backward, AsofDirection::Forward, AsofDirection::Nearest}) {
        for (const auto& [present, tol] : tolerances) {
          for (bool exact : {true, false}) {
            for (const auto& by : bys) {
              AsofOptions o;
              o.tolerance_present = present;
              o.tolerance = tol;
              o.allow_exact_matches = exact;
              o.by = by;
              const std::string where = std::string(kind.name) + "/" + shape.name + " asof dir=" +
                                        std::to_string(static_cast<int>(d)) + " tol=" + std::to_string(tol) +
                                        " exact=" + std::to_string(exact) + " by=" + std::to_string(by ? by->size() : 0);
              const auto out = outcome(where, [&] { return merge_asof_frames(left, right, "k", d, o); });
              if (!out) continue;
              EXPECT_EQ(rows_of(*out), rows_of(left)) << where;
              EXPECT_TRUE(index::index_equals(out->index, left.index)) << where;
              const Column* rid = frame::frame_column(*out, "rid");
              if (!kind.exact || !rid || rows_of(*out) != rows_of(left)) continue;
              std::vector<std::int64_t> got;
              for (const Scalar& v : columnar::column_values(*rid)) got.push_back(id_of(v));
              const bool floating = frame::frame_column(left, "k")->dtype().is(DTypeKind::Float64);
              EXPECT_EQ(got, floating ? brute_asof<double>(left, right, d, o) : brute_asof<__int128>(left, right, d, o))
                  << where;
            }
          }
        }
      }
    }
  }
}

// Holding one live host cell with the host flag set switches parallel work to serial.
class Held final : public types::HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "held"; }
  std::string host_str() const override { return "held"; }
  std::string host_display() const override { return "held"; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.Held"; }
};

TEST(MergeSweep, SerialEqualsDefaultWorkers) {
  const std::int64_t n = 3000;
  std::vector<std::pair<std::string, Column>> lc, rc;
  std::vector<std::int64_t> lk, rk;
  for (std::int64_t i = 0; i < n; ++i) {
    lk.push_back((i * 7919) % 1200);
    rk.push_back((i * 104729) % 1500);
  }
  lc.emplace_back("k", ints(lk));
  rc.emplace_back("k", ints(rk));
  for (int j = 0; j < 5; ++j) {
    std::vector<double> v(static_cast<std::size_t>(n), j * 0.5);
    lc.emplace_back("v" + std::to_string(j), floats(v));
    rc.emplace_back(j % 2 ? "v" + std::to_string(j) : "w" + std::to_string(j), coded(ints(lk), NarrowWidth::Int32));
  }
  const DataFrame l = frame_of(std::move(lc)), r = frame_of(std::move(rc));
  auto run_all = [&] {
    std::vector<std::string> out;
    for (MergeHow how : {MergeHow::Inner, MergeHow::Left, MergeHow::Right, MergeHow::Outer}) {
      for (bool sort : {false, true}) {
        MergeRequest q;
        q.how = how;
        q.left_on = q.right_on = {"k"};
        q.sort = sort;
        q.indicator = "_m";
        out.push_back(frame_text(merge_frames(l, r, q)));
      }
    }
    out.push_back(frame_text(merge_ordered_frames(l, r, {"k"}, std::string("ffill"))));
    return out;
  };
  const auto parallel = run_all();
  std::vector<std::string> serial;
  {
    types::set_host_flag();
    const Scalar held = Scalar::object(types::wrap_host_object(std::make_unique<Held>()));
    ASSERT_TRUE(types::serial_mode_active());
    serial = run_all();
  }
  ASSERT_FALSE(types::serial_mode_active());
  ASSERT_EQ(parallel.size(), serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_TRUE(parallel[i] == serial[i]) << i;
}

}  // namespace merge_sweep_test_local
}  // namespace
}  // namespace qv::join
