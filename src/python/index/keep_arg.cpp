#include "python/index/keep_arg.h"

#include <string_view>

#include "python/errors/py_errors.h"
#include "python/convert/to_scalar.h"

namespace qv::py {

index::DuplicateKeep parse_keep(nb::handle keep) {
  if (!keep.is_valid() || keep.is_none()) return index::DuplicateKeep::First;
  if (PyUnicode_Check(keep.ptr())) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(keep.ptr(), &n);
    if (!s) throw nb::python_error();
    const std::string_view t(s, static_cast<std::size_t>(n));
    if (t == "first") return index::DuplicateKeep::First;
    if (t == "last") return index::DuplicateKeep::Last;
  } else if (keep.ptr() == Py_False) {
    return index::DuplicateKeep::Neither;
  } else if (auto b = try_numpy_bool(keep); b && !*b) {
    return index::DuplicateKeep::Neither;
  }
  raise_value_error("keep must be either \"first\", \"last\" or False");
}

}  // namespace qv::py
