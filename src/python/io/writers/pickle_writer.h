// to_pickle of DataFrame, Series and the module: the interpreter's pickle of the object,
// optionally compressed, stored at a path or given to a file object.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// `compression` none means None; `protocol` none means 5.
void pickle_object_to_target(nb::handle object, nb::handle path, std::optional<std::string_view> compression,
                             std::optional<int> protocol, nb::handle storage_options);
// Bind the method's arguments (path positional, the rest keyword-only) and pickle a copy.
nb::object frame_to_pickle(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs);
nb::object series_to_pickle(const frame::Series& series, nb::handle args, nb::handle kwargs);

}  // namespace qv::py
