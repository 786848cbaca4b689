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

// A `protocol` argument that is not None: an int that fits 32 bits, else the argument
// TypeError naming `protocol`.
int pickle_protocol_arg(nb::handle value);

// `compression` none means None; `protocol` none means 5; `storage_options` invalid or None
// is absent (anything else is refused before pickling).
void pickle_object_to_target(nb::handle object, nb::handle path, std::optional<std::string_view> compression,
                             std::optional<int> protocol, nb::handle storage_options);
// The same routine under the name the DataFrame class core calls it by.
inline void write_pickle(nb::handle object, nb::handle path, std::optional<std::string_view> compression,
                         std::optional<int> protocol, nb::handle storage_options) {
  pickle_object_to_target(object, path, compression, protocol, storage_options);
}
// Pickle a new object of the same class holding a copy of the value.
void frame_to_pickle(const frame::DataFrame& frame, nb::handle path, std::optional<std::string_view> compression,
                     std::optional<int> protocol, nb::handle storage_options);
void series_to_pickle(const frame::Series& series, nb::handle path, std::optional<std::string_view> compression,
                      std::optional<int> protocol, nb::handle storage_options);

// The to_pickle methods: path positional, the rest keyword-only; return None.
nb::object frame_to_pickle_method(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs);
nb::object series_to_pickle_method(const frame::Series& series, nb::handle args, nb::handle kwargs);

}  // namespace qv::py
