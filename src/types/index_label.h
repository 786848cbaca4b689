// IndexLabel: one row or column label of an index, with its equality, total order,
// hash, display and debug texts. Int64 and integral Float64 labels are one label
// (equal, same hash, order 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "types/scalar.h"

namespace qv::types {

// The float of a Float64 label: every NaN is one value and -0.0 equals 0.0.
struct OrderedF64 {
  double value;
};

enum class IndexLabelKind : std::uint8_t {
  Int64 = 0,
  Utf8 = 1,
  Timedelta64 = 2,
  Datetime64 = 3,
  Float64 = 4,
  Bool = 5,
  Object = 6,
  Period = 7,
  Interval = 8,
  Null = 9,
};

// Alternatives in kind order: the variant index is the kind number.
using IndexLabelStorage = std::variant<std::int64_t, std::string, Timedelta64, Datetime64, OrderedF64, bool,
                                       ObjectValue, PeriodValue, IntervalValue, NullKind>;

class IndexLabel {
 public:
  IndexLabel() : v_(std::in_place_index<9>, NullKind::Null) {}

  static IndexLabel int64(std::int64_t v) { return IndexLabel(std::in_place_index<0>, v); }
  static IndexLabel utf8(std::string s) { return IndexLabel(std::in_place_index<1>, std::move(s)); }
  static IndexLabel timedelta64(std::int64_t ns) { return IndexLabel(std::in_place_index<2>, Timedelta64{ns}); }
  static IndexLabel datetime64(std::int64_t ns) { return IndexLabel(std::in_place_index<3>, Datetime64{ns}); }
  static IndexLabel float64(double x) { return IndexLabel(std::in_place_index<4>, OrderedF64{x}); }
  static IndexLabel boolean(bool b) { return IndexLabel(std::in_place_index<5>, b); }
  static IndexLabel object(ObjectValue o) { return IndexLabel(std::in_place_index<6>, std::move(o)); }
  static IndexLabel period(PeriodValue p) { return IndexLabel(std::in_place_index<7>, p); }
  static IndexLabel interval(IntervalValue i) { return IndexLabel(std::in_place_index<8>, i); }
  static IndexLabel null(NullKind kind = NullKind::Null) { return IndexLabel(std::in_place_index<9>, kind); }

  IndexLabelKind kind() const { return static_cast<IndexLabelKind>(v_.index()); }
  bool is(IndexLabelKind k) const { return kind() == k; }

  // Accessors: the caller has checked the kind.
  std::int64_t as_int64() const { return std::get<0>(v_); }
  const std::string& as_utf8() const { return std::get<1>(v_); }
  std::int64_t as_timedelta_ns() const { return std::get<2>(v_).ns; }
  std::int64_t as_datetime_ns() const { return std::get<3>(v_).ns; }
  double as_f64() const { return std::get<4>(v_).value; }
  bool as_bool() const { return std::get<5>(v_); }
  const ObjectValue& as_object() const { return std::get<6>(v_); }
  const PeriodValue& as_period() const { return std::get<7>(v_); }
  const IntervalValue& as_interval() const { return std::get<8>(v_); }
  NullKind null_kind() const { return std::get<9>(v_); }

  const IndexLabelStorage& storage() const { return v_; }

 private:
  template <std::size_t I, class... A>
  explicit IndexLabel(std::in_place_index_t<I> i, A&&... a) : v_(i, std::forward<A>(a)...) {}
  IndexLabelStorage v_;
};

// The running state of the label hasher: feeding w sets state = (state + w) * K.
struct LabelHasher {
  static constexpr std::uint64_t kMultiplier = 0xf1357aea2e62a9c5ULL;
  std::uint64_t state = 0;
  void feed(std::uint64_t w) { state = (state + w) * kMultiplier; }
  // A text: its byte hash, then 0xff.
  void feed_text(std::string_view bytes);
};

// The fixed two-lane hash of a byte string.
std::uint64_t label_byte_hash(std::string_view bytes);

// The integer equal to x, if any: x is integral and -2^63 <= x < 2^63 (-0.0 gives 0).
std::optional<std::int64_t> float_to_exact_i64(double x);

// The integer an Int64 label holds, or that an integral Float64 label equals.
std::optional<std::int64_t> label_as_exact_i64(const IndexLabel& label);

// Missing: Null, a Float64 NaN, or a Timedelta64, Datetime64 or Period holding NaT.
bool label_is_missing(const IndexLabel& label);

bool label_eq(const IndexLabel& a, const IndexLabel& b);
// Total order over every label: -1, 0 or 1. Numbers (Int64 and Float64 compared
// exactly, NaN last) come first, then texts, durations, instants, booleans, objects,
// periods, intervals and Null labels. Not a strict weak order over object cells
// and NaN interval bounds: sort positions with the project's stable merge sort.
int label_cmp(const IndexLabel& a, const IndexLabel& b);
// The same order under the name the argmin/argmax code uses.
inline int label_cmp_forward(const IndexLabel& a, const IndexLabel& b) { return label_cmp(a, b); }
// Feeds the label into the state; labels equal by label_eq feed equal words.
void label_hash(const IndexLabel& label, LabelHasher& state);
// "Int64(3)", "Utf8(\"a\")", "Float64(OrderedF64(1.0))", "Null(NaN)".
std::string index_label_debug_fmt(const IndexLabel& label);

// The text form: "-5", "a", "1.0", "-0.0", "NaN", "2024-01-02 03:04:05.5", "None".
void label_display(const IndexLabel& label, std::string& out);
std::string label_to_string(const IndexLabel& label);
// A Utf8 label holding a copy of the text.
inline IndexLabel label_from_str(std::string_view text) { return IndexLabel::utf8(std::string(text)); }

// "YYYY-MM-DD HH:MM:SS" plus the sub-second fraction without trailing zeros; "NaT".
std::string format_datetime_ns(std::int64_t ns);

// Hash-map adaptors for label keys.
struct IndexLabelHash {
  std::size_t operator()(const IndexLabel& label) const;
};
struct IndexLabelEq {
  bool operator()(const IndexLabel& a, const IndexLabel& b) const { return label_eq(a, b); }
};

// Missing values cannot become labels: throws qv::CompatibilityRejected.
IndexLabel scalar_to_index_label(const Scalar& value);

}  // namespace qv::types
