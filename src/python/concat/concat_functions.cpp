// The concat module function.
#include <array>

#include "python/args/signature.h"
#include "python/concat/concat_api.h"
#include "python/module/combine_functions.h"
#include "python/module/module_add.h"

namespace qv::py {

namespace {
namespace concat_functions_local {

nb::object concat_entry(nb::handle args, nb::handle kwargs) {
  static const Signature sig("concat",
                             {pos_required("objs"), kw_only("axis"), kw_only("join"), kw_only("ignore_index"),
                              kw_only("keys"), kw_only("sort"), kw_only("copy")},
                             /*var_args=*/false, /*var_kwargs=*/true);
  BoundArgs a = sig.bind(args, kwargs);
  // None stands for the default, as for every optional argument.
  const std::string_view join = a.present(2) ? arg_str(a[2], "join") : std::string_view("outer");
  const bool ignore_index = a.present(3) && arg_bool(a[3], "ignore_index");
  const bool sort = a.present(5) && arg_bool(a[5], "sort");
  // `copy` is taken and has no effect.
  nb::handle axis = a.present(1) ? a[1] : nb::handle();
  nb::handle keys = a.present(4) ? a[4] : nb::handle();
  return concat_kept_dtypes(a[0], axis, join, ignore_index, keys, sort, a.extra_kwargs);
}

}  // namespace concat_functions_local
}  // namespace

std::span<const PyMethodDef> concat_function_defs() {
  static const std::array<PyMethodDef, 1> table{{
      function_record<concat_functions_local::concat_entry>(
          "concat",
          "concat(objs, *, axis=None, join=\"outer\", ignore_index=False, keys=None, sort=False, copy=None, **kwargs)\n"
          "--\n\n"
          "Joins tables or one-dimensional arrays end to end (axis 0) or side by side (axis 1)."),
  }};
  return table;
}

}  // namespace qv::py
