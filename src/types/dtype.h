// DType: the engine type of a column and of the values it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::types {

class Scalar;

enum class DTypeKind : std::uint8_t {
  Null = 0,
  Bool = 1,
  BoolNullable = 2,
  Int64 = 3,
  Int64Nullable = 4,
  Float64 = 5,
  Float64Nullable = 6,
  Utf8 = 7,
  Categorical = 8,
  Timedelta64 = 9,
  Datetime64 = 10,
  Period = 11,
  Interval = 12,
  Sparse = 13,
};

// Only Datetime64 carries a payload: its optional zone text.
class DType {
 public:
  DType(DTypeKind kind = DTypeKind::Null) : kind_(kind) {}  // NOLINT: implicit by design
  static DType datetime64(std::optional<std::string> tz = std::nullopt) {
    DType d(DTypeKind::Datetime64);
    d.tz_ = std::move(tz);
    return d;
  }

  DTypeKind kind() const { return kind_; }
  bool is(DTypeKind k) const { return kind_ == k; }
  const std::optional<std::string>& tz() const { return tz_; }

  // Equal variants, and for Datetime64 byte-equal zones.
  friend bool operator==(const DType& a, const DType& b) {
    return a.kind_ == b.kind_ && a.tz_ == b.tz_;
  }

 private:
  DTypeKind kind_;
  std::optional<std::string> tz_;
};

// The nullable forms of Bool, Int64 and Float64 ("boolean", "Int64", "Float64").
inline bool dtype_is_nullable(const DType& d) {
  return d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64Nullable);
}
// Bool, Int64 and Float64, plain or nullable.
inline bool is_numeric_kind(DTypeKind k) {
  return k == DTypeKind::Bool || k == DTypeKind::BoolNullable || k == DTypeKind::Int64 ||
         k == DTypeKind::Int64Nullable || k == DTypeKind::Float64 || k == DTypeKind::Float64Nullable;
}
// Bool and Int64, plain or nullable: the kinds integer arithmetic runs on.
inline bool dtype_is_int_like(const DType& d) {
  return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable) || d.is(DTypeKind::Int64) ||
         d.is(DTypeKind::Int64Nullable);
}

// "object", "bool", "boolean", "int64", … (the zone is not shown).
std::string_view dtype_name(const DType& dtype);
// The variant name; "Datetime64 { tz: None }" / "Datetime64 { tz: Some(\"UTC\") }".
std::string dtype_debug(const DType& dtype);
// A text in debug form: double quotes; quote, backslash, \t \r \n \0 escaped, and characters a
// reader could not see (controls, invisible format characters, invalid bytes) as \u{hex}.
std::string debug_quoted_text(std::string_view s);
// The dtype a value's variant stands for (Object → Utf8).
DType scalar_natural_dtype(const Scalar& value);

}  // namespace qv::types
