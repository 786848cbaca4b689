// Python values to index labels and label names.
#include "python/convert/to_label.h"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "python/module/objects.h"
#include "python/convert/py_datetime.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/convert/py_str.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {


// Every test before item() unwrapping, in order; none when no test takes the object.
std::optional<IndexLabel> label_without_item(nb::handle obj) {
  PyObject* p = obj.ptr();
  if (p == Py_None) return IndexLabel::null(NullKind::Null);
  if (is_instance_of(obj, ClassId::NAType)) return IndexLabel::null(NullKind::Null);
  if (is_instance_of(obj, ClassId::NaTType)) return IndexLabel::null(NullKind::NaT);
  if (auto ns = try_read_shared<PyTimestamp>(obj, [](const PyTimestamp& t) { return t.value; })) {
    return IndexLabel::datetime64(*ns);
  }
  if (auto ns = try_read_shared<PyTimedelta>(obj, [](const PyTimedelta& t) { return t.value; })) {
    return IndexLabel::timedelta64(*ns);
  }
  if (auto pv = try_read_shared<PyPeriod>(obj, [](const PyPeriod& v) { return types::PeriodValue{v.ordinal, v.freq}; })) {
    return IndexLabel::period(*pv);
  }
  if (auto iv = try_read_shared<PyInterval>(obj, [](const PyInterval& v) { return v; })) {
    if (std::isnan(iv->left) && std::isnan(iv->right)) return IndexLabel::null(NullKind::NaN);
    return IndexLabel::interval(interval_to_scalar(*iv));
  }
  if (is_datetime(obj)) {
    const DateTimeFields f = datetime_fields(obj);
    if (!f.tzinfo.is_valid() || f.tzinfo.is_none()) return IndexLabel::datetime64(datetime_to_epoch_ns(obj));
  } else if (is_timedelta(obj)) {
    return IndexLabel::timedelta64(py_timedelta_to_ns(obj));
  }
  // numpy's datetime64 and timedelta64 convert to numbers: read them as instants and spans first.
  const std::string_view type_name = Py_TYPE(p)->tp_name;
  if (type_name == "numpy.datetime64") {
    auto ns = numpy_datetime_like_to_ns(obj, "datetime64[ns]");
    return ns ? IndexLabel::datetime64(*ns) : IndexLabel::null(NullKind::NaT);
  }
  if (type_name == "numpy.timedelta64") {
    auto ns = numpy_datetime_like_to_ns(obj, "timedelta64[ns]");
    return ns ? IndexLabel::timedelta64(*ns) : IndexLabel::null(NullKind::NaT);
  }
  if (auto b = try_numpy_bool(obj)) return IndexLabel::boolean(*b);
  if (auto v = try_index_int64(obj)) return IndexLabel::int64(*v);
  if (auto x = try_float(obj)) {
    return std::isnan(*x) ? IndexLabel::null(NullKind::NaN) : IndexLabel::float64(*x);
  }
  if (auto s = try_utf8(obj)) return IndexLabel::utf8(std::move(*s));
  return std::nullopt;
}

bool has_attr(nb::handle obj, const char* name) {
  const int r = PyObject_HasAttrString(obj.ptr(), name);  // clears any lookup error
  return r == 1;
}

}  // namespace

IndexLabel py_to_index_label(nb::handle obj) {
  nb::object cur = nb::borrow(obj);
  for (int round = 0;; ++round) {
    if (auto l = label_without_item(cur)) return std::move(*l);
    if (!has_attr(cur, "item")) break;
    nb::object next = round < kMaxItemRounds ? try_call_item(cur) : nb::object();
    if (!next.is_valid()) {
      raise_type_error(fmt::format("Cannot convert {} to IndexLabel", py_type_name(cur)));
    }
    cur = std::move(next);
  }
  Scalar cell = py_to_cell_value(cur);
  if (cell.is(ScalarTag::Object)) return IndexLabel::object(cell.as_object());
  return py::scalar_to_index_label(cell);
}

IndexLabel scalar_to_index_label(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null: return IndexLabel::null(value.null_kind());
    case ScalarTag::Bool: return IndexLabel::boolean(value.as_bool());
    case ScalarTag::Int64: return IndexLabel::int64(value.as_int64());
    case ScalarTag::Float64: return IndexLabel::float64(value.as_f64());
    case ScalarTag::Utf8: return IndexLabel::utf8(value.as_utf8());
    case ScalarTag::Timedelta64: return IndexLabel::timedelta64(value.as_timedelta_ns());
    case ScalarTag::Datetime64: return IndexLabel::datetime64(value.as_datetime_ns());
    case ScalarTag::Period: return IndexLabel::period(value.as_period());
    case ScalarTag::Interval: return IndexLabel::interval(value.as_interval());
    case ScalarTag::Object: return IndexLabel::object(value.as_object());
  }
  QV_PANIC("scalar tag");
}

index::LabelName py_to_label_name(nb::handle obj) {
  if (obj.is_none()) return index::LabelName{};
  try {
    return index::label_name_from_label(py_to_index_label(obj));
  } catch (nb::python_error&) {
    // A value that is no label is named by its text.
  }
  return index::label_name_from_str(py_str_text(obj));
}

std::vector<std::optional<index::LabelName>> py_names_to_label_names(nb::handle iterable) {
  nb::object it = nb::steal(PyObject_GetIter(iterable.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  std::vector<std::optional<index::LabelName>> out;
  while (PyObject* item = PyIter_Next(it.ptr())) {
    nb::object owned = nb::steal(item);
    if (owned.is_none()) {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(py_to_label_name(owned));
    }
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

std::vector<std::optional<index::LabelName>> map_label_names(
    std::span<const std::optional<index::LabelName>> names, nb::handle mapper) {
  std::vector<std::optional<index::LabelName>> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    nb::object arg = name ? label_to_py(index::name_to_label(*name)) : nb::none();
    nb::object r = nb::borrow(mapper)(arg);
    if (r.is_none()) {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(py_to_label_name(r));
    }
  }
  return out;
}

std::vector<LevelKey> tuple_key_to_level_keys(nb::handle tuple) {
  nb::object seq = nb::steal(PySequence_Tuple(tuple.ptr()));
  if (!seq.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PyTuple_GET_SIZE(seq.ptr());
  std::vector<LevelKey> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle item = PyTuple_GET_ITEM(seq.ptr(), i);
    if (PySlice_Check(item.ptr())) {
      LabelRange range;
      nb::object start = item.attr("start");
      if (!start.is_none()) range.start = py_to_index_label(start);
      nb::object stop = item.attr("stop");
      if (!stop.is_none()) range.stop = py_to_index_label(stop);
      out.emplace_back(std::move(range));
    } else if (PyList_Check(item.ptr())) {
      // Strong references: a conversion can run code that edits the list.
      nb::object snap = nb::steal(PyList_GetSlice(item.ptr(), 0, PyList_GET_SIZE(item.ptr())));
      if (!snap.is_valid()) throw nb::python_error();
      std::vector<IndexLabel> labels;
      const Py_ssize_t m = PyList_GET_SIZE(snap.ptr());
      labels.reserve(static_cast<std::size_t>(m));
      for (Py_ssize_t j = 0; j < m; ++j) labels.push_back(py_to_index_label(PyList_GET_ITEM(snap.ptr(), j)));
      out.emplace_back(std::move(labels));
    } else {
      out.emplace_back(py_to_index_label(item));
    }
  }
  return out;
}

void index_label_debug(const IndexLabel& label, std::string& out) { out += types::index_label_debug_fmt(label); }
std::string index_label_debug(const IndexLabel& label) { return types::index_label_debug_fmt(label); }

}  // namespace qv::py
