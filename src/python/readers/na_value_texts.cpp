// The texts under which an na_values entry may appear in a file: a number can be written
// as 3, 3.0 or in its float form, so each number yields every one of those texts.
#include "python/readers/csv_read_plan.h"

#include <cmath>
#include <string>
#include <vector>

#include <nanobind/stl/string.h>

#include "types/float_text.h"

namespace qv::py {

namespace {
namespace na_value_texts_local {

bool is_list_like(nb::handle value) {
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) return false;
  return PyObject_HasAttrString(value.ptr(), "__iter__") == 1 || PyObject_HasAttrString(value.ptr(), "__len__") == 1;
}

std::string str_text(nb::handle item) {
  nb::object text = nb::steal(PyObject_Str(item.ptr()));
  if (!text.is_valid()) throw nb::python_error();
  return nb::cast<std::string>(text);
}

}  // namespace na_value_texts_local
}  // namespace

void item_na_texts(nb::handle item, std::vector<std::string>& out) {
  using namespace na_value_texts_local;
  out.push_back(str_text(item));
  const bool number = (PyLong_Check(item.ptr()) || PyFloat_Check(item.ptr())) && !PyBool_Check(item.ptr());
  if (!number) return;
  const double x = PyFloat_AsDouble(item.ptr());
  if (x == -1.0 && PyErr_Occurred()) throw nb::python_error();
  std::string float_text = types::float_display_text(x);
  const bool whole = std::isfinite(x) && std::trunc(x) == x;
  // The engine writes whole floats below 1e16 with one decimal.
  if (whole && std::fabs(x) < 1e16) float_text += ".0";
  out.push_back(std::move(float_text));
  if (whole) out.push_back(types::float_display_text(x));
}

std::vector<std::string> na_value_texts(nb::handle value) {
  using namespace na_value_texts_local;
  std::vector<std::string> texts;
  if (is_list_like(value)) {
    nb::object iterator = nb::steal(PyObject_GetIter(value.ptr()));
    if (!iterator.is_valid()) throw nb::python_error();
    while (true) {
      nb::object item = nb::steal(PyIter_Next(iterator.ptr()));
      if (!item.is_valid()) {
        if (PyErr_Occurred()) throw nb::python_error();
        break;
      }
      item_na_texts(item, texts);
    }
  } else {
    item_na_texts(value, texts);
  }
  // Only neighbours collapse: a later repeat stays, in the order the texts were made.
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (std::string& text : texts) {
    if (out.empty() || out.back() != text) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace qv::py
