// to_datetime and to_timedelta over a Series.
#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/datetime/series_to_datetime.h"
#include "frame/datetime/series_to_timedelta.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/readers/json_read_steps.h"

namespace qv::py {

namespace {
namespace datetime_tools_local {

// "raise" or "coerce"; the result says whether to coerce.
bool coerce_from_errors(const BoundArgs& a, std::size_t i) {
  if (!a.given(i)) return false;
  const std::string_view errors = arg_str(a[i], "errors");
  if (errors == "raise") return false;
  if (errors == "coerce") return true;
  raise_value_error(fmt::format("errors must be one of 'raise' or 'coerce', got '{}'", errors));
}

std::optional<std::string> opt_text(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (!a.given(i)) return std::nullopt;
  const std::optional<std::string_view> t = arg_opt_str(a[i], name);
  if (!t) return std::nullopt;
  return std::string(*t);
}

const PySeries& series_arg(nb::handle arg, std::string_view function) {
  const PySeries* s = downcast<PySeries>(arg);
  if (s == nullptr) raise_not_supported(fmt::format("{}(<{}>)", function, nb::type_name(arg.type()).c_str()));
  return *s;
}

}  // namespace datetime_tools_local
}  // namespace

nb::object to_datetime_impl(nb::handle args, nb::handle kwargs) {
  using namespace datetime_tools_local;
  static const Signature sig("to_datetime", {pos_required("arg"), pos("errors"), pos("dayfirst"), pos("yearfirst"),
                                             pos("utc"), pos("format"), pos("unit"), pos("origin")});
  const BoundArgs a = sig.bind(args, kwargs);
  frame::DatetimeConvertOptions options;
  options.coerce = coerce_from_errors(a, 1);
  options.dayfirst = arg_flag(a, 2, "dayfirst", false);
  const bool yearfirst = arg_flag(a, 3, "yearfirst", false);
  options.utc = arg_flag(a, 4, "utc", false);
  options.format = opt_text(a, 5, "format");
  options.unit = opt_text(a, 6, "unit");
  const std::string origin = a.given(7) ? std::string(arg_str(a[7], "origin")) : std::string("unix");
  reject_unsupported_kwargs("to_datetime", {{"yearfirst", !yearfirst}, {"origin", origin == "unix"}});
  // These two name the inferred reading, not a strptime pattern.
  if (options.format && (*options.format == "ISO8601" || *options.format == "mixed")) options.format.reset();
  if (options.format && options.unit) raise_value_error("cannot specify both format and unit");
  if (a[0].is_none()) return nb::none();
  const PySeries& series = series_arg(a[0], "to_datetime");
  frame::Series converted = [&] {
    const SharedRef<PySeries> ref = borrow_shared(series, nb::borrow(a[0]));
    return frame::series_to_datetime(ref->value, options);
  }();
  return new_series_object(std::move(converted));
}

nb::object to_timedelta_impl(nb::handle args, nb::handle kwargs) {
  using namespace datetime_tools_local;
  static const Signature sig("to_timedelta", {pos_required("arg"), pos("unit"), pos("errors")});
  const BoundArgs a = sig.bind(args, kwargs);
  frame::TimedeltaConvertOptions options;
  options.unit = opt_text(a, 1, "unit");
  options.coerce = coerce_from_errors(a, 2);
  if (a[0].is_none()) return nb::none();
  const PySeries& series = series_arg(a[0], "to_timedelta");
  frame::Series converted = [&] {
    const SharedRef<PySeries> ref = borrow_shared(series, nb::borrow(a[0]));
    return frame::series_to_timedelta(ref->value, options);
  }();
  return new_series_object(std::move(converted));
}

}  // namespace qv::py
