// Python operands of the Series operators turned into engine Series and scalars.
#pragma once

#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Any operand as an engine Series: a Series as a copy of itself (a busy one raises
// RuntimeError "Already mutably borrowed"), a list-like laid on the rows of `self`, a
// scalar (0-d arrays unwrapped) repeated over the index and name of `self`.
frame::Series series_from_operand(nb::handle other, const frame::Series& self);

// A plain float or int against Float64 / Int64 values, converted without the full scalar
// conversion; none for anything else (bool, out-of-range ints, other dtypes). Never raises.
std::optional<types::Scalar> numeric_scalar_probe(const frame::Series& self, nb::handle other);

// `a` with `fill` where `a` is missing and `b` at that position is not; `a`'s name, index
// and narrow width.
frame::Series fill_missing_against(const frame::Series& a, const frame::Series& b, const types::Scalar& fill);

// `other` reindexed to `labels` (one per row of `self`) on the index of `self`.
frame::Series broadcast_series_to_level(const frame::Series& other, std::vector<types::IndexLabel> labels,
                                        const frame::Series& self);

}  // namespace qv::py
