// Time-zone conversion of the datetime accessor.
#include <optional>
#include <string>
#include <string_view>

#include <nanobind/stl/string.h>

#include "frame/datetime/series_tz_convert.h"
#include "python/accessors/datetime_properties.h"
#include "python/args/signature.h"
#include "python/args/tz_args.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace datetime_properties_tz_local {

nb::object tz_convert(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("tz_convert", {pos_required("tz")});
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PyDatetimeProperties> ref = extract_shared<PyDatetimeProperties>(self);
  // The name is validated here so an unknown zone raises the time-zone error of the argument.
  std::optional<std::string> zone;
  if (!a[0].is_none()) zone = py_to_tz_name(a[0]);
  const std::optional<std::string_view> zone_view =
      zone ? std::optional<std::string_view>(*zone) : std::nullopt;
  return new_series_object(with_engine_errors([&] { return frame::series_tz_convert(ref->value, zone_view); }));
}

}  // namespace datetime_properties_tz_local
}  // namespace

void define_datetime_properties(nb::class_<PyDatetimeProperties>& cls) {
  using namespace datetime_properties_tz_local;
  cls.def("tz_convert", &tz_convert, nb::sig("def tz_convert(self, tz)"),
          "The same instants shown in `tz`; None removes the zone, leaving UTC wall times.");
}

}  // namespace qv::py
