// The six comparison kernels of Series with any Python operand, and the operand rules
// other comparisons of the Python layer share (clip bounds, between).
#pragma once

#include <optional>

#include <nanobind/nanobind.h>

#include "columnar/compare/scalar_compare.h"
#include "frame/model/series.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// self <op> other as a boolean Series, or a raised Python error. Serves the comparison
// operators (operand untouched) and the flexible methods (after their alignment).
frame::Series series_compare_kernel(const frame::Series& self, nb::handle other, columnar::CompareOp op);

frame::Series series_richcmp_eq(const frame::Series& self, nb::handle other);
frame::Series series_richcmp_ne(const frame::Series& self, nb::handle other);
frame::Series series_richcmp_lt(const frame::Series& self, nb::handle other);
frame::Series series_richcmp_le(const frame::Series& self, nb::handle other);
frame::Series series_richcmp_gt(const frame::Series& self, nb::handle other);
frame::Series series_richcmp_ge(const frame::Series& self, nb::handle other);

// A Series operand must carry the labels of `self` in the same order; ValueError "Can only
// compare identically-labeled Series objects" otherwise. Other operands pass.
void check_identically_labeled(const frame::Series& self, nb::handle other);

// A scalar operand as a value of `dtype`'s kind: texts read as durations or instants for
// those dtypes (none when the text does not read); everything else as its cell value.
std::optional<types::Scalar> comparison_scalar_for_dtype(nb::handle operand, const types::DType& dtype);

}  // namespace qv::py
