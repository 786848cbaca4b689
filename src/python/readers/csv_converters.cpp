// read_csv converters and the rule that names a column by label or position.
#include "python/readers/csv_read_plan.h"

#include <fmt/format.h>

#include <Python.h>

#include <nanobind/stl/string.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_views.h"
#include "frame/model/set_columns.h"
#include "io/io_error.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace csv_converters_local {

struct KeptConverter {
  std::string name;
  nb::object callable;  // owned: a converter may change the dict it came from
};

// The list of texts a converter sees: a missing field arrives as the empty string.
nb::list converted_values(const columnar::Column& column, nb::handle callable) {
  nb::list out;
  auto call = [&](std::string_view text) {
    nb::object arg = nb::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!arg.is_valid()) throw nb::python_error();
    nb::object value = nb::steal(PyObject_CallOneArg(callable.ptr(), arg.ptr()));
    if (!value.is_valid()) throw nb::python_error();
    out.append(value);
  };
  if (auto view = columnar::column_utf8_view(column)) {
    for (std::uint64_t i = 0; i < view->rows(); ++i) {
      const std::uint64_t a = view->offsets[i];
      const std::uint64_t b = view->offsets[i + 1];
      call(std::string_view(view->bytes.data() + a, b - a));
    }
    return out;
  }
  for (const types::Scalar& value : columnar::column_values(column)) {
    call(value.is(types::ScalarTag::Utf8) ? std::string_view(value.as_utf8()) : std::string_view());
  }
  return out;
}

std::optional<std::uint64_t> first_position_of(const frame::DataFrame& frame, std::string_view name) {
  const std::vector<std::string_view> names = frame::frame_column_names(frame);
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace csv_converters_local
}  // namespace

std::string resolve_column_key(const frame::DataFrame& frame, nb::handle key) {
  if (PyIndex_Check(key.ptr())) {
    nb::object index = nb::steal(PyNumber_Index(key.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    const int negative = PyObject_RichCompareBool(index.ptr(), nb::int_(0).ptr(), Py_LT);
    if (negative < 0) throw nb::python_error();
    if (negative == 0) {
      const std::uint64_t count = frame::frame_shape(frame).second;
      const unsigned long long p = PyLong_AsUnsignedLongLong(index.ptr());
      const bool beyond = p == static_cast<unsigned long long>(-1) && PyErr_Occurred();
      if (beyond) PyErr_Clear();
      if (beyond || p >= count) {
        raise_index_error(fmt::format("column position {} is out of range", py_str_text(index)));
      }
      if (auto name = frame::column_name_at(frame, p)) return *name;
      raise_index_error(fmt::format("column position {} is out of range", p));
    }
  }
  if (!PyUnicode_Check(key.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", type_name_of(key)));
  }
  return std::string(str_utf8_view(key));
}

frame::DataFrame apply_converters(frame::DataFrame frame, std::string_view text, const io::CsvReadOptions& options,
                                  nb::handle converters) {
  using namespace csv_converters_local;
  if (!PyDict_Check(converters.ptr())) raise_type_error("Type converters must be a dict or subclass");

  std::vector<KeptConverter> kept;
  {
    // Keys that name no column are skipped, as are keys that cannot name one.
    nb::dict dict = nb::borrow<nb::dict>(converters);
    nb::list items = dict.items();
    for (nb::handle item : items) {
      nb::handle key = item[0];
      nb::object callable = nb::borrow(PyTuple_GET_ITEM(item.ptr(), 1));
      std::string name;
      try {
        name = resolve_column_key(frame, key);
      } catch (nb::python_error&) {
        continue;
      }
      if (frame::frame_column(frame, name) == nullptr) continue;
      kept.push_back({std::move(name), std::move(callable)});
    }
  }

  io::CsvReadOptions raw = options;
  if (!raw.dtype) raw.dtype.emplace();
  for (const KeptConverter& k : kept) (*raw.dtype)[k.name] = types::DTypeKind::Utf8;
  frame::DataFrame texts = with_io_errors([&] { return io::read_csv_frame(text, raw); });

  nb::object series_class = nb::module_::import_("quorvin").attr("Series");
  for (const KeptConverter& k : kept) {
    const columnar::Column* column = frame::frame_column(texts, k.name);
    if (column == nullptr) raise_key_error(k.name);
    nb::list values = converted_values(*column, k.callable);
    nb::object series = series_class(values);
    columnar::Column converted = [&] {
      SharedRef<PySeries> ref = extract_shared<PySeries>(series);
      return columnar::column_clone(ref->value.values);
    }();
    const std::optional<std::uint64_t> position = first_position_of(frame, k.name);
    if (!position) raise_key_error(k.name);
    frame = with_engine_errors([&] { return frame::frame_isetitem(frame, *position, std::move(converted)); });
  }
  return frame;
}

}  // namespace qv::py
