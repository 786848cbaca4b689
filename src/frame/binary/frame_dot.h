// The matrix product of two frames: self (n x m) times other (m x p).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_buffers.h"
#include "frame/model/data_frame.h"

namespace qv::frame {

// How self's columns meet other's rows.
enum class DotPairing : std::uint8_t {
  // Equal label lists pair by position; the same labels in another order reorder
  // other's rows; other label sets are "matrices are not aligned".
  ByLabel = 0,
  // By position, labels unread: for operands that carry no labels of their own (an
  // array given as a frame over a default range index).
  ByPosition = 1,
};

// An n x p Float64 frame over a copy of self's row index, named by other's columns.
// Cell (i, j) = sum over k of self[i, k] * other[k, j], accumulated from 0.0 in
// increasing k, each product rounded before it is added, on every path: when every
// column is finite Float64 or Int64 without missing rows, on the job pool; otherwise
// a packed fallback that reads a missing or non-numeric value as NaN.
// CompatibilityRejected "dot: self has {} columns but other has {} rows", or
// "matrices are not aligned" (ByLabel only).
DataFrame frame_dot(const DataFrame& self, const DataFrame& other, DotPairing pairing = DotPairing::ByLabel);

// ---- pieces of the product ----

// Column j of the left operand as floats: its own buffer when it is Float64 without
// missing rows, else every value converted (a number keeps its value, anything else,
// missing values included, is NaN).
columnar::F64View dot_left_as_f64(const DataFrame& self, std::uint64_t position);
// The buffer of an all-valid Float64 column of `len` rows whose values are all finite.
std::optional<columnar::SharedF64Start> column_finite_f64_buffer(const columnar::Column& column, std::uint64_t len);

namespace dot_test_hooks {
// Sends every product to the fallback (true), or lets the pooled path back in.
void force_fallback(bool on);
}  // namespace dot_test_hooks

}  // namespace qv::frame
