// DataFrame.select_dtypes: selector texts to the engine selection, and the engine's
// refusals reshaped into the exceptions and texts users know.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "frame/select/select_dtypes.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_dtype_methods.h"
#include "python/indexing/select_dtype_args.h"

namespace qv::py {

namespace {
namespace frame_select_dtypes_local {

constexpr std::string_view kCategoricalOverlap =
    "frozenset({<class 'dizuro.core.dtypes.dtypes.CategoricalDtypeType'>})";

// The Python object a selector text stands for in the overlap message.
nb::object overlap_selector_object(const std::string& text) {
  if (text == "string") return nb::borrow(reinterpret_cast<PyObject*>(&PyUnicode_Type));
  nb::object numpy = nb::module_::import_("numpy");
  const char* attr = text == "object" ? "object_" : text == "bool" ? "bool_" : text.c_str();
  nb::object found = nb::steal(PyObject_GetAttrString(numpy.ptr(), attr));
  if (!found.is_valid()) throw nb::python_error();
  return found;
}

// "include and exclude overlap on {}": the include texts also given in exclude.
[[noreturn]] void raise_overlap(const std::vector<std::string>& include, const std::vector<std::string>& exclude) {
  std::vector<const std::string*> shared;
  for (const std::string& t : include)
    for (const std::string& e : exclude)
      if (t == e) {
        shared.push_back(&t);
        break;
      }
  std::string placeholder;
  bool categorical = false;
  for (const std::string* t : shared) categorical = categorical || *t == "category";
  if (categorical) {
    placeholder = std::string(kCategoricalOverlap);
  } else {
    nb::object items = nb::steal(PyList_New(0));
    if (!items.is_valid()) throw nb::python_error();
    for (const std::string* t : shared)
      if (PyList_Append(items.ptr(), overlap_selector_object(*t).ptr()) != 0) throw nb::python_error();
    nb::object set = nb::steal(PyFrozenSet_New(items.ptr()));
    if (!set.is_valid()) throw nb::python_error();
    nb::object repr = nb::steal(PyObject_Repr(set.ptr()));
    if (!repr.is_valid()) throw nb::python_error();
    placeholder = py_str_text(repr);
  }
  raise_value_error(fmt::format("include and exclude overlap on {}", placeholder));
}

}  // namespace frame_select_dtypes_local
}  // namespace

frame::DataFrame py_frame_select_dtypes(const frame::DataFrame& frame, nb::handle include, nb::handle exclude) {
  using namespace frame_select_dtypes_local;
  const std::vector<std::string> inc = select_dtype_names(include);
  const std::vector<std::string> exc = select_dtype_names(exclude);
  if (inc.empty() && exc.empty()) raise_value_error("at least one of include or exclude must be nonempty");
  try {
    return frame::frame_select_dtypes(frame, inc, exc);
  } catch (const frame::FrameError& e) {
    const std::string& text = e.text();
    auto starts = [&](std::string_view head) { return text.compare(0, head.size(), head) == 0; };
    if (starts("data type") || starts("string dtypes")) raise_type_error(text);
    if (starts("include and exclude overlap")) raise_overlap(inc, exc);
    throw engine_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
