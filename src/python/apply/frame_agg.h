// DataFrame.apply, map, applymap, agg, aggregate and pipe: the aggregation driver they share
// and the method bodies, defined in frame_apply_methods.cpp.
#pragma once

#include <span>
#include <string>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/index.h"

namespace qv::py {

namespace nb = nanobind;

// Aggregates the frame object by `func` (a method name, a callable, a list of them or a dict
// from column label to them) along `axis` (0 or 1). `args` is a tuple, `kwargs` a dict or an
// invalid handle. Errors are Python exceptions.
nb::object frame_agg(nb::handle frame_obj, nb::handle func, int axis, nb::handle args, nb::handle kwargs);
// A str's own text; else its __name__; else the name of its `func`; else str().
std::string callable_name(nb::handle obj);
// Iterable and neither str nor bytes (a 0-d array is a scalar).
bool is_list_like_result(nb::handle obj);
// A new unnamed Series over `labels` holding the results as cell values.
nb::object object_series_of_results(const index::Index& labels, std::span<const nb::object> results);
// The 2-D array as a new DataFrame object with the caller's row index and column labels.
nb::object frame_from_ndarray_result(nb::handle array, nb::handle caller_obj, const frame::DataFrame& caller);
// func(empty float64 Series, *args, **kwargs); the exception it raises stays pending.
nb::object probe_empty_apply(nb::handle func, nb::handle args, nb::handle kwargs);

// Shaping the per-item results of DataFrame.apply with a callable (no raw arrays, no
// broadcast): `labels` are the agg labels.
nb::object shape_apply_results(nb::handle caller_obj, const frame::DataFrame& caller, int axis,
                               const std::string& result_type, const index::Index& labels,
                               std::span<const nb::object> results);

// Method bodies.
nb::object frame_apply_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_map_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_applymap_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_agg_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_aggregate_method(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_pipe_method(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
