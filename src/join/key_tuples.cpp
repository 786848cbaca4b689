#include "join/key_tuples.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>

#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "types/error.h"

namespace qv::join {
namespace {
namespace key_tuples_local {

using types::Scalar;
using types::ScalarTag;

KeyPart int_part(std::int64_t v) { return {static_cast<std::uint64_t>(v), 0, KeyPartKind::Int, 0}; }

KeyPart view_part(std::string_view t, KeyPartKind kind) {
  return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t.data())), t.size(), kind, 0};
}

// Canonical bits: -0.0 as 0.0 and one NaN, so bit equality is value equality.
std::uint64_t canonical_bits(double d) {
  if (d == 0.0) d = 0.0;
  if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
  return std::bit_cast<std::uint64_t>(d);
}

KeyPart float_part(double d) {
  if (std::isnan(d)) return {};
  // Range check before the cast: only then is it defined.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && std::trunc(d) == d) {
    return int_part(static_cast<std::int64_t>(d));
  }
  return {canonical_bits(d), 0, KeyPartKind::FloatBits, 0};
}

[[noreturn]] void refuse_object_key() {
  throw frame::FrameError::compatibility_rejected(
      "list and host object join keys are unsupported; bytes keys are supported");
}

KeyPart scalar_part(const Scalar& v) {
  if (v.is_missing()) return {};
  switch (v.tag()) {
    case ScalarTag::Bool:
      return int_part(v.as_bool() ? 1 : 0);
    case ScalarTag::Int64:
      return int_part(v.as_int64());
    case ScalarTag::Float64:
      return float_part(v.as_f64());
    case ScalarTag::Utf8:
      return view_part(v.as_utf8(), KeyPartKind::Text);
    case ScalarTag::Timedelta64:
      return {static_cast<std::uint64_t>(v.as_timedelta_ns()), 0, KeyPartKind::Duration, 0};
    case ScalarTag::Datetime64:
      return {static_cast<std::uint64_t>(v.as_datetime_ns()), 0, KeyPartKind::Instant, 0};
    case ScalarTag::Period: {
      const auto& p = v.as_period();
      // The anchor only tells frequencies apart for the kinds that use one.
      const std::uint64_t anchor = p.freq.uses_anchor() ? p.freq.anchor : 0;
      const std::uint64_t freq = (static_cast<std::uint64_t>(p.freq.kind) << 8) | anchor;
      return {static_cast<std::uint64_t>(p.ordinal), freq, KeyPartKind::Period, 0};
    }
    case ScalarTag::Interval: {
      const auto& i = v.as_interval();
      return {canonical_bits(i.left), canonical_bits(i.right), KeyPartKind::Interval,
              static_cast<std::uint8_t>(i.closed)};
    }
    case ScalarTag::Object:
      if (v.as_object().kind() != types::ObjectValue::Kind::Bytes) refuse_object_key();
      return view_part(v.as_object().bytes_value(), KeyPartKind::Bytes);
    default:
      return {};
  }
}

int sign(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

int cmp_double(std::uint64_t a, std::uint64_t b) {
  return sign(std::strong_order(std::bit_cast<double>(a), std::bit_cast<double>(b)));
}

// An integer against a float that is not an integer in the signed 64-bit range, exactly.
int cmp_int_float(std::int64_t i, double d) {
  if (d < -9223372036854775808.0) return 1;
  if (d >= 9223372036854775808.0) return -1;
  const auto floor = static_cast<std::int64_t>(std::floor(d));
  return i <= floor ? -1 : 1;
}

bool is_number(KeyPartKind k) { return k == KeyPartKind::Int || k == KeyPartKind::FloatBits; }

// Typed nanoseconds of an all-valid Datetime64 or Timedelta64 column.
std::optional<std::span<const std::int64_t>> typed_nanos(const Column& col) {
  if (columnar::column_has_nulls(col)) return std::nullopt;
  if (col.dtype().is(types::DTypeKind::Datetime64)) return columnar::column_datetime_i64_slice(col);
  if (col.dtype().is(types::DTypeKind::Timedelta64)) return columnar::column_timedelta_i64_slice(col);
  return std::nullopt;
}

struct TupleRef {
  const KeyPart* parts;
};

struct TupleHash {
  std::uint64_t width;
  std::size_t operator()(const TupleRef& t) const { return key_tuple_hash({t.parts, width}); }
};
struct TupleEq {
  std::uint64_t width;
  bool operator()(const TupleRef& a, const TupleRef& b) const {
    return key_tuple_eq({a.parts, width}, {b.parts, width});
  }
};

}  // namespace key_tuples_local
}  // namespace

bool key_part_eq(const KeyPart& a, const KeyPart& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == KeyPartKind::Text || a.kind == KeyPartKind::Bytes) return a.text() == b.text();
  if (a.kind == KeyPartKind::Missing) return true;
  return a.payload == b.payload && a.extra == b.extra && a.flag == b.flag;
}

int key_part_cmp(const KeyPart& a, const KeyPart& b) {
  using namespace key_tuples_local;
  if (is_number(a.kind) && is_number(b.kind)) {
    const bool ai = a.kind == KeyPartKind::Int;
    const bool bi = b.kind == KeyPartKind::Int;
    if (ai && bi) return sign(static_cast<std::int64_t>(a.payload) <=> static_cast<std::int64_t>(b.payload));
    if (!ai && !bi) return cmp_double(a.payload, b.payload);
    if (ai) return cmp_int_float(static_cast<std::int64_t>(a.payload), std::bit_cast<double>(b.payload));
    return -cmp_int_float(static_cast<std::int64_t>(b.payload), std::bit_cast<double>(a.payload));
  }
  if (a.kind != b.kind) {
    const auto ka = is_number(a.kind) ? 0 : static_cast<int>(a.kind);
    const auto kb = is_number(b.kind) ? 0 : static_cast<int>(b.kind);
    return ka < kb ? -1 : 1;
  }
  switch (a.kind) {
    case KeyPartKind::Text:
    case KeyPartKind::Bytes: {
      const int c = a.text().compare(b.text());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case KeyPartKind::Duration:
    case KeyPartKind::Instant:
      return sign(static_cast<std::int64_t>(a.payload) <=> static_cast<std::int64_t>(b.payload));
    case KeyPartKind::Period:
      if (a.extra != b.extra) return a.extra < b.extra ? -1 : 1;
      return sign(static_cast<std::int64_t>(a.payload) <=> static_cast<std::int64_t>(b.payload));
    case KeyPartKind::Interval: {
      if (int c = cmp_double(a.payload, b.payload)) return c;
      if (int c = cmp_double(a.extra, b.extra)) return c;
      return a.flag == b.flag ? 0 : (a.flag < b.flag ? -1 : 1);
    }
    default:
      return 0;
  }
}

bool key_tuple_eq(std::span<const KeyPart> a, std::span<const KeyPart> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!key_part_eq(a[i], b[i])) return false;
  }
  return true;
}

int key_tuple_cmp(std::span<const KeyPart> a, std::span<const KeyPart> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = key_part_cmp(a[i], b[i])) return c;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::uint64_t key_tuple_hash(std::span<const KeyPart> tuple) {
  std::size_t h = absl::HashOf(tuple.size());
  for (const auto& p : tuple) {
    switch (p.kind) {
      case KeyPartKind::Text:
      case KeyPartKind::Bytes:
        h = absl::HashOf(h, static_cast<std::uint8_t>(p.kind), p.text());
        break;
      case KeyPartKind::Missing:
        h = absl::HashOf(h, static_cast<std::uint8_t>(p.kind));
        break;
      default:
        h = absl::HashOf(h, static_cast<std::uint8_t>(p.kind), p.payload, p.extra, p.flag);
    }
  }
  return h;
}

KeyTuples build_key_tuples(std::span<const Column> keys) {
  using namespace key_tuples_local;
  const std::uint64_t width = keys.size();
  const std::uint64_t rows = keys.empty() ? 0 : columnar::column_len(keys[0]);
  std::vector<KeyPart> parts(rows * width);
  std::vector<Column> keep(keys.begin(), keys.end());
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column& col = keep[j];
    QV_CHECK(columnar::column_len(col) == rows, "key columns have equal lengths");
    if (auto ints = columnar::column_i64_slice(col)) {
      for (std::uint64_t i = 0; i < rows; ++i) parts[i * width + j] = int_part((*ints)[i]);
    } else if (auto floats = columnar::column_f64_slice(col)) {
      for (std::uint64_t i = 0; i < rows; ++i) parts[i * width + j] = float_part((*floats)[i]);
    } else if (auto text = columnar::column_utf8_view(col)) {
      // Views straight into the text buffer; no values are materialised.
      for (std::uint64_t i = 0; i < rows; ++i) {
        const auto begin = text->offsets[i];
        const std::string_view t(text->bytes.data() + begin, text->offsets[i + 1] - begin);
        parts[i * width + j] = view_part(t, KeyPartKind::Text);
      }
    } else if (auto nanos = typed_nanos(col)) {
      const KeyPartKind kind = col.dtype().is(types::DTypeKind::Datetime64) ? KeyPartKind::Instant : KeyPartKind::Duration;
      for (std::uint64_t i = 0; i < rows; ++i) {
        const std::int64_t v = (*nanos)[i];
        parts[i * width + j] = v == types::kNaT ? KeyPart{} : KeyPart{static_cast<std::uint64_t>(v), 0, kind, 0};
      }
    } else {
      const auto values = columnar::column_values(col);
      for (std::uint64_t i = 0; i < rows; ++i) parts[i * width + j] = scalar_part(values[i]);
    }
  }
  return KeyTuples(rows, width, std::move(parts), std::move(keep));
}

void sort_pairs_by_key(const KeyTuples& left, const KeyTuples& right, JoinPairs& pairs) {
  using namespace key_tuples_local;
  const std::uint64_t n = pairs.size();
  if (n < 2) return;
  const std::uint64_t width = left.width();
  QV_CHECK(right.width() == width, "both sides have the same key count");
  auto tuple_of = [&](std::uint64_t k) -> const KeyPart* {
    if (pairs.left[k]) {
      QV_CHECK(*pairs.left[k] < left.rows(), "pos in bounds");
      return left.row(*pairs.left[k]).data();
    }
    QV_CHECK(pairs.right[k] && *pairs.right[k] < right.rows(), "pos in bounds");
    return right.row(*pairs.right[k]).data();
  };
  // Number the distinct keys of the output rows, then rank them.
  absl::flat_hash_map<TupleRef, std::uint64_t, TupleHash, TupleEq> ids(0, TupleHash{width}, TupleEq{width});
  std::vector<TupleRef> distinct;
  std::vector<std::uint64_t> id_of(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    auto [it, fresh] = ids.try_emplace(TupleRef{tuple_of(k)}, distinct.size());
    if (fresh) distinct.push_back(it->first);
    id_of[k] = it->second;
  }
  std::vector<std::uint64_t> order(distinct.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return key_tuple_cmp({distinct[a].parts, width}, {distinct[b].parts, width}) < 0;
  });
  std::vector<std::uint64_t> rank(distinct.size());
  for (std::uint64_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
  // Counting pass: stable within one key.
  std::vector<std::uint64_t> start(distinct.size() + 1, 0);
  for (std::uint64_t k = 0; k < n; ++k) ++start[rank[id_of[k]] + 1];
  for (std::uint64_t r = 0; r < distinct.size(); ++r) start[r + 1] += start[r];
  JoinPairs out;
  out.left.resize(n);
  out.right.resize(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t at = start[rank[id_of[k]]]++;
    out.left[at] = pairs.left[k];
    out.right[at] = pairs.right[k];
  }
  pairs = std::move(out);
}

}  // namespace qv::join
