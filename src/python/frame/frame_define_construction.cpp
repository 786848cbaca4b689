// The DataFrame constructor and DataFrame.from_dict.
#include <fmt/format.h>

#include "python/convert/py_str.h"
#include "frame/model/row_ops.h"
#include "python/args/signature.h"
#include "python/convert/value_builders.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_define_construction_local {

nb::handle present_or_null(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

nb::object dataframe_new(nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.__new__", {pos("data"), pos("index"), pos("columns"), pos("dtype")});
  BoundArgs a = sig.bind(args, kwargs);
  frame::DataFrame frame =
      py_dataframe_new(present_or_null(a, 0), present_or_null(a, 1), present_or_null(a, 2), present_or_null(a, 3));
  return new_object(PyDataFrame{{}, std::move(frame)});
}

// "index_names" / "column_names" of the tight layout: a sequence of names (str or None).
std::vector<nb::object> tight_names(nb::handle record, const char* key) {
  PyObject* found = PyDict_GetItemString(record.ptr(), key);
  if (!found) return {};
  nb::handle value(found);
  if (PyUnicode_Check(value.ptr()))
    raise_type_error(fmt::format("argument '{}': a str is not a sequence of names", key));
  nb::object fast = nb::steal(PySequence_Fast(value.ptr(), "a sequence of names is required"));
  if (!fast.is_valid()) throw nb::python_error();
  std::vector<nb::object> names;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast.ptr()); ++i) {
    nb::handle item = PySequence_Fast_GET_ITEM(fast.ptr(), i);
    if (!item.is_none() && !PyUnicode_Check(item.ptr()))
      raise_type_error(fmt::format("argument '{}': each name must be a str or None", key));
    names.push_back(nb::borrow(item));
  }
  if (names.size() > 1)
    raise_not_implemented("DataFrame.from_dict(orient='tight') of a MultiIndex is not supported by quorvin yet");
  return names;
}

nb::handle tight_required(nb::handle record, const char* key) {
  PyObject* found = PyDict_GetItemString(record.ptr(), key);
  if (!found) raise_key_error(key);
  return found;
}

nb::object from_dict(nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.from_dict",
                             {pos_required("data"), pos("orient"), pos("dtype"), pos("columns")});
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle data = a[0];
  if (!PyDict_Check(data.ptr())) raise_arg_error("data", "'" + std::string(Py_TYPE(data.ptr())->tp_name) +
                                                             "' object cannot be converted to 'PyDict'");
  std::string orient = "columns";
  if (a.present(1)) orient = std::string(arg_str(a[1], "orient"));
  nb::handle dtype = present_or_null(a, 2), columns = present_or_null(a, 3);
  if (orient == "columns") return new_object(PyDataFrame{{}, py_dataframe_new(data, nb::handle(), columns, dtype)});
  if (orient == "index") {
    nb::object values = nb::steal(PyDict_Values(data.ptr()));
    nb::object keys = nb::steal(PyDict_Keys(data.ptr()));
    return new_object(PyDataFrame{{}, py_dataframe_new(values, keys, columns, dtype)});
  }
  if (orient == "tight") {
    std::vector<nb::object> index_names = tight_names(data, "index_names");
    tight_names(data, "column_names");
    nb::handle rows = tight_required(data, "data");
    nb::handle index = tight_required(data, "index");
    nb::handle cols = tight_required(data, "columns");
    frame::DataFrame frame = py_dataframe_new(rows, index, cols, dtype);
    if (index_names.size() == 1 && !index_names[0].is_none()) {
      index::Index named = index_with_name_str(frame.index, py_str_text(index_names[0]));
      try {
        frame = frame::frame_set_row_index(frame, std::move(named));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
    return new_object(PyDataFrame{{}, std::move(frame)});
  }
  raise_value_error(
      fmt::format("Expected 'index', 'columns' or 'tight' for orient parameter. Got '{}' instead", orient));
}

}  // namespace frame_define_construction_local
}  // namespace

void define_frame_construction(FrameClass& cls) {
  using namespace frame_define_construction_local;
  cls.def(nb::new_(&dataframe_new));
  cls.def_static("from_dict", &from_dict);
}

}  // namespace qv::py
