// The reduction tuples of picklable classes.
#include "python/module/pickle_reduce.h"

namespace qv::py {

nb::tuple restore_call(std::string_view kind, nb::object payload) {
  // Looked up afresh each time: a re-imported module's function is the one pickles must name.
  nb::object restore = nb::module_::import_("quorvin").attr("_restore");
  nb::str kind_text(kind.data(), kind.size());
  return nb::make_tuple(restore, nb::make_tuple(kind_text, std::move(payload)));
}

nb::tuple args_kwargs_payload(std::vector<nb::object> args,
                              const std::vector<std::pair<std::string, nb::handle>>& kwargs) {
  nb::dict kw;
  for (const auto& [key, value] : kwargs) kw[nb::str(key.data(), key.size())] = value;
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(args.size()));
  if (!t) throw nb::python_error();
  nb::tuple positional = nb::steal<nb::tuple>(t);
  for (std::size_t i = 0; i < args.size(); ++i) {
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), args[i].release().ptr());
  }
  return nb::make_tuple(positional, kw);
}

nb::tuple na_reduce(nb::handle) { return restore_call("NA", nb::none()); }
nb::tuple nat_reduce(nb::handle) { return restore_call("NaT", nb::none()); }

}  // namespace qv::py
