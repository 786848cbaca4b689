// Series.quantile, the operand check that the quantile methods share, and the reading of
// their `q` argument.
#pragma once

#include <span>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"

namespace qv::py {

namespace nb = nanobind;

enum class QuantileOperandMode : bool { AllColumns, AnyColumn };

// TypeError for boolean columns (any one, or all of at least one) and for object columns
// whose first present value is a text: the subtraction the quantile needs would fail there.
void check_quantile_operands(std::span<const columnar::Column* const> columns, QuantileOperandMode mode);

// `q` as read by the quantile methods: one fraction (None or absent give 0.5), or a list.
struct QuantileFractions {
  bool is_list = false;
  std::vector<double> values;
};
// TypeError "q must be a float or sequence of floats" for a non-number that is not
// iterable; an item's conversion error is raised as Python raised it.
QuantileFractions read_quantile_fractions(nb::handle q);

// Series.quantile(q=None, interpolation="linear").
nb::object series_quantile_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
