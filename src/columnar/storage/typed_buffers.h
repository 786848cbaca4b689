// Typed value buffers made from Scalars, the float64 views arithmetic reads of a
// column, and the builders of Float64 results.
//
// Arithmetic runs on plain arrays; these are the conversions between a column's
// Scalars or backings and those arrays. None of them fails on user input: a value
// that does not fit a dtype gets that dtype's placeholder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/shared_buf.h"
#include "columnar/storage/validity.h"
#include "types/dtype.h"
#include "types/period_freq.h"
#include "types/scalar.h"

namespace qv::columnar {

// ---- typed value buffers ----

struct TypedFloat64 {
  SharedBuf<double> values;
};
struct TypedInt64 {
  SharedBuf<std::int64_t> values;
};
struct TypedBool {
  SharedBuf<std::uint8_t> values;  // 0 or 1
};
struct TypedTexts {
  std::vector<std::string> values;
};
struct TypedTimedelta {
  SharedBuf<std::int64_t> nanos;  // NaT for missing
};
struct TypedDatetime {
  SharedBuf<std::int64_t> nanos;  // since the Unix epoch, NaT for missing
};
struct TypedPeriod {
  SharedBuf<std::int64_t> ordinals;  // NaT for missing
  types::PeriodFreq freq;
};
struct TypedIntervals {
  std::vector<types::IntervalValue> values;
};

// One buffer per dtype kind; it carries no validity (callers keep a mask of their own).
using TypedBuffer = std::variant<TypedFloat64, TypedInt64, TypedBool, TypedTexts, TypedTimedelta, TypedDatetime,
                                 TypedPeriod, TypedIntervals>;

std::uint64_t typed_buffer_len(const TypedBuffer& buffer);

// Element i is converted from values[i] for `dtype`; a Scalar of another kind
// (missing ones included) becomes 0, 0.0, false, -1 (Categorical codes), NaT, the
// empty text, or the interval (0, 0] of the first subtype. A Period buffer takes the
// frequency of its first present Period, Daily when there is none.
TypedBuffer scalars_to_typed_buffer(std::span<const types::Scalar> values, const types::DType& dtype);
// The Utf8 texts of the values; non-text values give the empty text.
std::vector<std::string> scalars_to_texts(std::span<const types::Scalar> values);
std::vector<std::string> repeated_empty_texts(std::uint64_t n);

// ---- float64 views of a column ----

// Float64 values either borrowed from a column (valid while the column lives) or owned.
class F64View {
 public:
  F64View() = default;
  static F64View borrowed(std::span<const double> values);
  static F64View owned(std::vector<double> values);

  std::span<const double> span() const { return owned_ ? std::span<const double>(*owned_) : borrowed_; }
  std::uint64_t size() const { return span().size(); }
  bool is_owned() const { return owned_.has_value(); }
  // The values as an owned vector (a copy when borrowed).
  std::vector<double> into_vec() &&;

 private:
  std::span<const double> borrowed_;
  std::optional<std::vector<double>> owned_;
};

struct F64MaskedView {
  F64View values;
  ValidityMask validity;
};

// The column's own float64 values, one per row, from its dense cache or a float64
// backing (lazy backings are computed once here); none otherwise. Materialises no Scalars.
std::optional<std::span<const double>> column_f64_backing(const Column& column);
// column_f64_backing, else the Scalars converted as scalars_to_typed_buffer does for
// Float64 (placeholders 0.0), copied into an owned vector.
F64View column_f64_values(const Column& column);
// The column's mask with every NaN value also marked missing.
ValidityMask column_validity_nan_missing(const Column& column);
// Float64 values with a NaN-aware mask, or an Int64 column's typed values widened to
// float64 (rounding to nearest) with a copy of its mask; none for anything else.
std::optional<F64MaskedView> column_f64_with_validity_widened(const Column& column);

// ---- float64 result builders ----

// A Float64 column over the vector sharing `validity`; nothing is scanned, NaN values
// stay stored and count as missing when read, rows past the mask are missing.
Column column_from_f64_vec_and_mask(std::vector<double> values, ValidityMask validity);
// A Float64 column whose rows are all valid (the shared all-valid mask); not scanned.
Column column_from_f64_vec_dense(std::vector<double> values);

}  // namespace qv::columnar
