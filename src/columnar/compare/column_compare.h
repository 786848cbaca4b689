// Comparison of columns: two columns row by row, or every row against one Scalar,
// under one of six operators, into a new boolean column.
//
// Each operation tries typed paths in a fixed order and falls back to the
// materialised Scalars; every path gives the same answers. Missing rows answer false
// (true under Ne) in a Bool result with every row valid, or stay missing in a
// BoolNullable result when an input dtype is nullable. Inputs are never changed and
// nothing runs off the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "columnar/compare/scalar_compare.h"
#include "columnar/storage/shared_buf.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "types/scalar.h"

namespace qv::columnar {

// "__gt__", "__lt__", "__eq__", "__ne__", "__ge__", "__le__".
std::string_view compare_op_method_name(CompareOp op);

// left op right per row. Throws ColumnError LengthMismatch when the row counts differ,
// and the TypesError of the first row whose values cannot be ordered under Gt, Lt, Ge
// or Le; equality never fails (unlike kinds are unequal).
Column column_compare(const Column& left, const Column& right, CompareOp op);

// row op value per row; fails like column_compare. A missing value makes every row
// missing.
Column column_compare_scalar(const Column& column, const types::Scalar& value, CompareOp op);

// ---- kernels (AVX2 when the processor has it, the same bits otherwise) ----

// a[i] op b[i] over the shorter length, IEEE rules (a NaN answers only Ne).
SharedBuf<std::uint8_t> compare_f64_pairs_arc(std::span<const double> a, std::span<const double> b, CompareOp op);
// a[i] op x, IEEE rules.
SharedBuf<std::uint8_t> compare_f64_scalar_arc(std::span<const double> a, double x, CompareOp op);
// a[i] op x, signed.
std::vector<std::uint8_t> compare_i64_scalar(std::span<const std::int64_t> a, std::int64_t x, CompareOp op);

// ---- elementwise loops over rows [start, end) of two arrays ----
// A range past either array is a broken invariant (a qv::Panic).

// false < true.
std::vector<std::uint8_t> bool_pairs_compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                             std::uint64_t start, std::uint64_t end, CompareOp op);
std::vector<std::uint8_t> f64_pairs_compare(std::span<const double> a, std::span<const double> b,
                                            std::uint64_t start, std::uint64_t end, CompareOp op);
std::vector<std::uint8_t> i64_pairs_compare(std::span<const std::int64_t> a, std::span<const std::int64_t> b,
                                            std::uint64_t start, std::uint64_t end, CompareOp op);
// Texts by unsigned bytes, a common prefix ranking the shorter text first. Offsets
// that decrease or pass the end of their bytes are a broken invariant (a qv::Panic).
std::vector<std::uint8_t> utf8_pairs_compare(const Utf8View& a, const Utf8View& b, std::uint64_t start,
                                             std::uint64_t end, CompareOp op);

// ---- pieces shared by both comparisons ----

// A Bool column over the array (not copied), every row valid.
Column column_from_shared_bools(SharedBuf<std::uint8_t> values);

// The column with every missing row set to `fill` and every row valid; returned as it
// is when no row is missing.
Column bool_column_fill_missing(Column column, bool fill);

// Raw nanoseconds (NaT included) of a Timedelta64 or Datetime64 column with the mask
// that goes with them: the column's, or the backing's own for the nullable vectors.
struct NanosWithValidity {
  std::span<const std::int64_t> values;
  const ValidityMask* validity;
  std::int64_t nat;
};
std::optional<NanosWithValidity> column_datetime_ns_with_validity(const Column& column);

// The text of a Utf8 column as bytes and offsets with the mask that goes with them.
struct Utf8WithValidity {
  Utf8View text;
  const ValidityMask* validity;
};
std::optional<Utf8WithValidity> column_utf8_view_with_validity(const Column& column);

// Float64 values (borrowed) or typed Int64 values converted to the nearest float64
// (owned), with the column's mask.
struct NumericWithValidity {
  F64View values;
  const ValidityMask* validity;
};
std::optional<NumericWithValidity> column_numeric_f64_with_validity(const Column& column);

}  // namespace qv::columnar
