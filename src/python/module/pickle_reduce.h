// The reduction tuples every picklable class's __reduce__ returns: quorvin._restore and
// (kind, payload).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// (quorvin._restore, (kind, payload)); the module is imported afresh on every call, so a
// replaced module is picked up.
nb::tuple restore_call(std::string_view kind, nb::object payload);
// ((args...), {keyword: value, ...}): the payload of classes rebuilt through their constructor.
nb::tuple args_kwargs_payload(std::vector<nb::object> args,
                              const std::vector<std::pair<std::string, nb::handle>>& kwargs);

// The __reduce__ bodies of the NA and NaT classes: (_restore, ("NA", None)) and
// (_restore, ("NaT", None)), so unpickling gives back the singletons.
nb::tuple na_reduce(nb::handle self);
nb::tuple nat_reduce(nb::handle self);

}  // namespace qv::py
