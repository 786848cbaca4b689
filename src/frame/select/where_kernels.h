// Typed shortcuts of where/mask over float64 and int64 frames. Each path either builds
// the whole result or declines (none), and then the general path runs; a path that
// answers gives the cells the general path would give.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/scalar.h"

namespace qv::frame {

// One optional source row per result row; a negative entry is absent.
using WherePositions = std::span<const std::int64_t>;

// Float64 column of n rows: a row whose condition position is absent or whose condition
// is `replace_when` takes the other column's value at its other position (missing
// without one); other rows keep the target. None when a view is missing or the lengths
// differ.
std::optional<Column> where_f64_kernel(const Column& target, const Column& condition, WherePositions cond_positions,
                                       const Column* other, WherePositions other_positions, bool replace_when);

// Runs `kernel` on columns 0..columns-1 of a frame of `rows` rows, column-parallel from
// 2 columns and 16,384 cells; results in column order, the first error thrown.
std::vector<std::optional<Column>> where_column_gate(
    std::uint64_t columns, std::uint64_t rows,
    const std::function<std::optional<Column>(std::uint64_t)>& kernel);

// Equal-index frame path; the caller has checked that the three indexes are equal,
// self's index is unique, and self has no row MultiIndex and no repeated name.
std::optional<DataFrame> where_frame_equal_index(const DataFrame& self, const DataFrame& cond,
                                                 const DataFrame& other, bool replace_when);

// Every column of self is Float64 with a view, cond has a plain boolean column of each
// name, and other's column of that name (when it has one) is Float64 with a view.
bool where_frame_columns_eligible(const DataFrame& self, const DataFrame& cond, const DataFrame& other);

// Aligned frame path over the right position vectors of the two alignments; the
// caller has checked where_frame_columns_eligible.
DataFrame where_frame_aligned(const DataFrame& self, const DataFrame& cond, WherePositions cond_positions,
                              const DataFrame& other, WherePositions other_positions, bool replace_when);

std::optional<DataFrame> where_float_scalar_fast(const DataFrame& self, const DataFrame& cond,
                                                 const std::optional<types::Scalar>& other, bool replace_when);
std::optional<DataFrame> where_int_scalar_fast(const DataFrame& self, const DataFrame& cond,
                                               const std::optional<types::Scalar>& other, bool replace_when);

}  // namespace qv::frame
