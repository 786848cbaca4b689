// numpy's ufunc protocol of Series and DataFrame: one routine behind both
// `__array_ufunc__` methods, and the conversions it wraps numpy's answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/label_name.h"

namespace qv::py {

namespace nb = nanobind;

// One byte per row: 1 where a nullable Series input was missing. Empty until the first
// nullable Series input sizes it.
using UfuncMask = std::vector<std::uint8_t>;

// numpy's __array_ufunc__ for a Series or DataFrame `self`; `kwargs` may be invalid (none given).
nb::object array_ufunc(nb::handle self, nb::handle ufunc, std::string_view method, nb::handle inputs,
                       nb::handle kwargs);

// The float-valued unary ufuncs numpy may write into the array made for the call.
bool is_float_unary_ufunc(std::string_view name);
// The numpy array standing for a Series input; nullable values are filled and marked in `mask`.
nb::object series_to_ufunc_array(const frame::Series& series, std::string_view ufunc_name, UfuncMask& mask);
// A read-only array over a Float64 Series' own values (all valid, no narrow width), kept
// alive by the array; none when the values are not held as one typed run.
std::optional<nb::object> series_f64_readonly_view(const frame::Series& series);
// A numpy ufunc of one float64 input, written straight into a new column's buffer; none
// when numpy kept a reference to the buffer it was given (the caller then converts `view`'s
// result as usual).
std::optional<columnar::Column> unary_ufunc_into_column(nb::handle ufunc, nb::handle view, std::uint64_t rows);
// A 1-D result array as a column; rows marked in `mask` become missing.
columnar::Column ufunc_array_to_column(nb::handle array, const UfuncMask& mask);
// A Series-template result: 1-D arrays become Series under the template's labels.
nb::object wrap_series_ufunc_result(nb::handle result, std::string_view method, const UfuncMask& mask,
                                    const index::LabelName& name, const frame::Series& tmpl);
// A result shaped like the template becomes a Series / DataFrame with its labels.
nb::object wrap_ufunc_result_like(nb::handle result, const UfuncMask& mask, const frame::Series& tmpl);
nb::object wrap_ufunc_result_like(nb::handle result, const UfuncMask& mask, const frame::DataFrame& tmpl);

}  // namespace qv::py
