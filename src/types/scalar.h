// Scalar: the one engine value, used at API edges and on slow paths.
//
// Hot loops never go through Scalar; they run on typed spans of columns.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "types/host_object.h"
#include "types/period_freq.h"

namespace qv::types {

// Not-a-time: the payload of a missing Timedelta64, Datetime64 or Period ordinal.
inline constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

enum class NullKind : std::uint8_t { Null = 0, NaN = 1, NaT = 2 };
enum class IntervalClosed : std::uint8_t { Left = 0, Right = 1, Both = 2, Neither = 3 };
// Whether interval bounds came from integers; bounds are always stored as f64.
enum class IntervalSubtype : std::uint8_t { Float64 = 0, Int64 = 1 };

struct Timedelta64 {
  std::int64_t ns;
};
struct Datetime64 {
  std::int64_t ns;
};
struct PeriodValue {
  std::int64_t ordinal;
  PeriodFreq freq;
};
struct IntervalValue {
  double left;
  double right;
  IntervalClosed closed;
  IntervalSubtype subtype;
};

class Scalar;

// Payload of an Object scalar: one share of an immutable, reference-counted block.
class ObjectValue {
 public:
  enum class Kind : std::uint8_t { List = 0, Bytes = 1, Host = 2 };

  static ObjectValue list(std::vector<Scalar> items);
  static ObjectValue bytes(std::string bytes);

  Kind kind() const;
  const std::vector<Scalar>& list_items() const;  // Kind::List only
  const std::string& bytes_value() const;         // Kind::Bytes only
  const HostObject& host() const;                 // Kind::Host only
  // Identity of the shared block, stable for the life of the block.
  const void* block_identity() const { return block_.get(); }
  bool same_block(const ObjectValue& other) const { return block_ == other.block_; }

 private:
  struct Block;
  explicit ObjectValue(std::shared_ptr<const Block> block) : block_(std::move(block)) {}
  friend ObjectValue wrap_host_object(std::unique_ptr<HostObject> cell);
  std::shared_ptr<const Block> block_;
};

// The only way a Host payload is made; the cell is released with its last share.
ObjectValue wrap_host_object(std::unique_ptr<HostObject> cell);

enum class ScalarTag : std::uint8_t {
  Null = 0,
  Bool = 1,
  Int64 = 2,
  Float64 = 3,
  Utf8 = 4,
  Timedelta64 = 5,
  Datetime64 = 6,
  Period = 7,
  Interval = 8,
  Object = 9,
};

// Alternatives in tag order: the variant index is the tag.
using ScalarStorage = std::variant<NullKind, bool, std::int64_t, double, std::string, Timedelta64,
                                   Datetime64, PeriodValue, IntervalValue, ObjectValue>;

class Scalar {
 public:
  Scalar() : v_(std::in_place_index<0>, NullKind::Null) {}

  static Scalar null(NullKind kind = NullKind::Null) { return Scalar(std::in_place_index<0>, kind); }
  static Scalar boolean(bool b) { return Scalar(std::in_place_index<1>, b); }
  static Scalar int64(std::int64_t v) { return Scalar(std::in_place_index<2>, v); }
  static Scalar float64(double x) { return Scalar(std::in_place_index<3>, x); }
  static Scalar utf8(std::string s) { return Scalar(std::in_place_index<4>, std::move(s)); }
  static Scalar timedelta64(std::int64_t ns) { return Scalar(std::in_place_index<5>, Timedelta64{ns}); }
  static Scalar datetime64(std::int64_t ns) { return Scalar(std::in_place_index<6>, Datetime64{ns}); }
  static Scalar period(std::int64_t ordinal, PeriodFreq freq) {
    return Scalar(std::in_place_index<7>, PeriodValue{ordinal, freq});
  }
  static Scalar period(PeriodValue p) { return Scalar(std::in_place_index<7>, p); }
  static Scalar interval(IntervalValue i) { return Scalar(std::in_place_index<8>, i); }
  static Scalar interval(double left, double right, IntervalClosed closed,
                         IntervalSubtype subtype = IntervalSubtype::Float64) {
    return Scalar(std::in_place_index<8>, IntervalValue{left, right, closed, subtype});
  }
  static Scalar object(ObjectValue o) { return Scalar(std::in_place_index<9>, std::move(o)); }

  ScalarTag tag() const { return static_cast<ScalarTag>(v_.index()); }
  bool is(ScalarTag t) const { return tag() == t; }

  // Accessors: the caller has checked the tag.
  NullKind null_kind() const { return std::get<0>(v_); }
  bool as_bool() const { return std::get<1>(v_); }
  std::int64_t as_int64() const { return std::get<2>(v_); }
  double as_f64() const { return std::get<3>(v_); }
  const std::string& as_utf8() const { return std::get<4>(v_); }
  std::int64_t as_timedelta_ns() const { return std::get<5>(v_).ns; }
  std::int64_t as_datetime_ns() const { return std::get<6>(v_).ns; }
  const PeriodValue& as_period() const { return std::get<7>(v_); }
  const IntervalValue& as_interval() const { return std::get<8>(v_); }
  const ObjectValue& as_object() const { return std::get<9>(v_); }

  const ScalarStorage& storage() const { return v_; }

  // Missing: Null of any kind, a NaN float, or a NaT duration, instant or period.
  bool is_missing() const;

 private:
  template <std::size_t I, class... A>
  explicit Scalar(std::in_place_index_t<I> i, A&&... a) : v_(i, std::forward<A>(a)...) {}
  ScalarStorage v_;
};

// Hashable borrowed key of a Scalar; see scalar_keys_canonical.
struct ScalarKey {
  ScalarTag tag = ScalarTag::Null;
  std::uint8_t byte = 0;     // Null kind, Bool value, Interval closed
  std::uint64_t word = 0;    // integers, float bits, period ordinal, interval left bits
  std::uint64_t word2 = 0;   // interval right bits; period frequency (kind and anchor)
  std::string_view text;     // Utf8
  const ObjectValue* object = nullptr;

  friend bool operator==(const ScalarKey& a, const ScalarKey& b);
};

// Hash of a key; equal keys hash equal.
std::uint64_t hash_label(const ScalarKey& key);

struct ScalarKeyHash {
  std::size_t operator()(const ScalarKey& k) const { return static_cast<std::size_t>(hash_label(k)); }
};

// ---- constructors and copies ----
inline Scalar scalar_datetime64(std::int64_t ns) { return Scalar::datetime64(ns); }
inline Scalar scalar_timedelta64(std::int64_t ns) { return Scalar::timedelta64(ns); }
inline Scalar scalar_clone(const Scalar& v) { return v; }
std::vector<Scalar> f64s_to_scalars(std::vector<double> values);
std::vector<const Scalar*> non_missing_scalar_refs(const std::vector<Scalar>& values);
std::vector<PeriodValue> period_sequence(PeriodValue start, std::uint64_t count);
std::optional<std::uint32_t> days_in_month(std::int64_t year, std::uint32_t month);

// ---- equality and order ----
bool scalar_eq(const Scalar& a, const Scalar& b);
bool scalar_equal_values(const Scalar& a, const Scalar& b);
// Not a strict weak order: never hand it to std::sort or an ordered container.
std::weak_ordering scalar_total_cmp(const Scalar& a, const Scalar& b);
inline bool scalar_ge(const Scalar& a, const Scalar& b) { return scalar_total_cmp(a, b) >= 0; }
inline bool scalar_le(const Scalar& a, const Scalar& b) { return scalar_total_cmp(a, b) <= 0; }
std::partial_ordering scalar_partial_order(const Scalar& a, const Scalar& b);
bool object_value_eq(const ObjectValue& a, const ObjectValue& b);
std::partial_ordering object_value_partial_cmp(const ObjectValue& a, const ObjectValue& b);
std::weak_ordering object_value_cmp(const ObjectValue& a, const ObjectValue& b);
bool object_value_eq_scalar(const ObjectValue& payload, const Scalar& value);
std::weak_ordering interval_label_cmp(double a_left, double a_right, IntervalClosed a_closed,
                                      double b_left, double b_right, IntervalClosed b_closed);

// The canonical key of one value (all NaNs one key, NaT as Null(NaT), -0.0 as 0.0).
ScalarKey scalar_key(const Scalar& value);

// ---- debug texts ----
std::string scalar_debug(const Scalar& value);
const char* null_kind_name(NullKind kind);
const char* interval_closed_debug(IntervalClosed closed);
const char* interval_subtype_debug(IntervalSubtype subtype);

}  // namespace qv::types
