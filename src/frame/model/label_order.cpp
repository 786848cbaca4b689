#include "frame/model/label_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qv::frame {

using types::Scalar;
using types::ScalarKey;
using types::ScalarTag;

namespace {

template <class T>
int cmp3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int ordering_to_int(std::weak_ordering c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Signed key whose order is the IEEE total order of the float bits.
std::int64_t total_order_key(std::uint64_t bits) {
  const auto b = static_cast<std::int64_t>(bits);
  return b ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(b >> 63) >> 1);
}

int f64_total_cmp(double x, double y) {
  return cmp3(total_order_key(std::bit_cast<std::uint64_t>(x)), total_order_key(std::bit_cast<std::uint64_t>(y)));
}

int bytes_cmp(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n != 0) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return cmp3(a.size(), b.size());
}

bool is_number(ScalarTag t) { return t == ScalarTag::Bool || t == ScalarTag::Int64 || t == ScalarTag::Float64; }

int key_group_rank(ScalarTag t) {
  switch (t) {
    case ScalarTag::Bool:
    case ScalarTag::Int64:
    case ScalarTag::Float64: return 0;
    case ScalarTag::Utf8: return 1;
    case ScalarTag::Period: return 2;
    case ScalarTag::Datetime64: return 3;
    case ScalarTag::Timedelta64: return 4;
    case ScalarTag::Interval: return 5;
    case ScalarTag::Object: return 6;
    case ScalarTag::Null: return 7;
  }
  return 7;
}

// Bool 0/1, Int64 as itself; only called on those two kinds.
std::int64_t key_integer(const ScalarKey& k) {
  return k.tag == ScalarTag::Bool ? static_cast<std::int64_t>(k.byte) : static_cast<std::int64_t>(k.word);
}

int number_key_cmp(const ScalarKey& a, const ScalarKey& b) {
  const bool af = a.tag == ScalarTag::Float64;
  const bool bf = b.tag == ScalarTag::Float64;
  int c;
  if (af && bf) {
    c = cmp3(total_order_key(a.word), total_order_key(b.word));
  } else if (!af && !bf) {
    c = cmp3(key_integer(a), key_integer(b));
  } else {
    // Integers beyond 2^53 compare by their nearest float.
    const double x = af ? std::bit_cast<double>(a.word) : static_cast<double>(key_integer(a));
    const double y = bf ? std::bit_cast<double>(b.word) : static_cast<double>(key_integer(b));
    c = f64_total_cmp(x, y);
  }
  if (c != 0) return c;
  // Tag numbers already run Bool < Int64 < Float64.
  return cmp3(static_cast<int>(a.tag), static_cast<int>(b.tag));
}

int sort_rank(ScalarTag t) {
  switch (t) {
    case ScalarTag::Null: return 0;
    case ScalarTag::Bool: return 1;
    case ScalarTag::Int64: return 3;
    case ScalarTag::Float64: return 5;
    case ScalarTag::Utf8:
    case ScalarTag::Object: return 7;
    case ScalarTag::Timedelta64: return 9;
    case ScalarTag::Datetime64: return 10;
    case ScalarTag::Period: return 11;
    case ScalarTag::Interval: return 12;
  }
  return 12;
}

}  // namespace

int scalar_key_cmp(const ScalarKey& a, const ScalarKey& b) {
  if (is_number(a.tag) && is_number(b.tag)) return number_key_cmp(a, b);
  if (a.tag != b.tag) return cmp3(key_group_rank(a.tag), key_group_rank(b.tag));
  switch (a.tag) {
    case ScalarTag::Utf8: return bytes_cmp(a.text, b.text);
    case ScalarTag::Period:
    case ScalarTag::Datetime64:
    case ScalarTag::Timedelta64: return cmp3(static_cast<std::int64_t>(a.word), static_cast<std::int64_t>(b.word));
    case ScalarTag::Interval:
      if (int c = cmp3(total_order_key(a.word), total_order_key(b.word)); c != 0) return c;
      if (int c = cmp3(total_order_key(a.word2), total_order_key(b.word2)); c != 0) return c;
      return cmp3(a.byte, b.byte);
    case ScalarTag::Object: return ordering_to_int(types::object_value_cmp(*a.object, *b.object));
    case ScalarTag::Null: return cmp3(a.byte, b.byte);
    default: return 0;  // numbers are handled above
  }
}

int scalar_sort_cmp(const Scalar& a, const Scalar& b) {
  if (a.tag() != b.tag()) return cmp3(sort_rank(a.tag()), sort_rank(b.tag()));
  switch (a.tag()) {
    case ScalarTag::Null:
    case ScalarTag::Interval: return 0;
    case ScalarTag::Bool: return cmp3(a.as_bool(), b.as_bool());
    case ScalarTag::Int64: return cmp3(a.as_int64(), b.as_int64());
    case ScalarTag::Timedelta64: return cmp3(a.as_timedelta_ns(), b.as_timedelta_ns());
    case ScalarTag::Datetime64: return cmp3(a.as_datetime_ns(), b.as_datetime_ns());
    case ScalarTag::Period: return cmp3(a.as_period().ordinal, b.as_period().ordinal);
    case ScalarTag::Float64: return cmp3(a.as_f64(), b.as_f64());  // NaN: neither less, so equal
    case ScalarTag::Utf8: return bytes_cmp(a.as_utf8(), b.as_utf8());
    case ScalarTag::Object: return ordering_to_int(types::object_value_cmp(a.as_object(), b.as_object()));
  }
  return 0;
}

}  // namespace qv::frame
