// quorvin._restore: rebuilds pickled objects from (kind, payload).
#include "python/module/restore.h"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_numpy_members.h"
#include "python/series/series_pickle.h"
#include "python/module/singletons.h"
#include "python/convert/to_scalar.h"
#include "types/zone.h"

namespace qv::py {

namespace {

// The kinds rebuilt by calling their class with the payload's (args, kwargs). Only these
// names are callable through a pickle: a kind never reaches an arbitrary module attribute.
constexpr std::array<std::pair<std::string_view, ClassId>, 24> kConstructorKinds = {{
    {"Period", ClassId::Period},
    {"PeriodIndex", ClassId::PeriodIndex},
    {"CategoricalIndex", ClassId::CategoricalIndex},
    {"IntervalIndex", ClassId::IntervalIndex},
    {"Interval", ClassId::Interval},
    {"Categorical", ClassId::Categorical},
    {"BooleanDtype", ClassId::BooleanDtype},
    {"Int8Dtype", ClassId::Int8Dtype},
    {"Int16Dtype", ClassId::Int16Dtype},
    {"Int32Dtype", ClassId::Int32Dtype},
    {"Int64Dtype", ClassId::Int64Dtype},
    {"UInt8Dtype", ClassId::UInt8Dtype},
    {"UInt16Dtype", ClassId::UInt16Dtype},
    {"UInt32Dtype", ClassId::UInt32Dtype},
    {"UInt64Dtype", ClassId::UInt64Dtype},
    {"Float32Dtype", ClassId::Float32Dtype},
    {"Float64Dtype", ClassId::Float64Dtype},
    {"DatetimeTZDtype", ClassId::DatetimeTZDtype},
    {"StringDtype", ClassId::StringDtype},
    {"CategoricalDtype", ClassId::CategoricalDtype},
    {"PeriodDtype", ClassId::PeriodDtype},
    {"SparseDtype", ClassId::SparseDtype},
    {"ArrowDtype", ClassId::ArrowDtype},
    {"IntervalDtype", ClassId::IntervalDtype},
}};

std::int64_t int64_of(nb::handle v, const char* what) {
  if (auto n = try_index_int64(v)) return *n;
  raise_type_error(fmt::format("_restore: {} must be an integer", what));
}

StampUnit stamp_unit_of(nb::handle v) {
  if (v.is_none()) return StampUnit::ns;
  if (auto text = try_utf8(v)) {
    if (*text == "s") return StampUnit::s;
    if (*text == "ms") return StampUnit::ms;
    if (*text == "us") return StampUnit::us;
    if (*text == "ns") return StampUnit::ns;
  } else if (auto code = try_index_int64(v); code && *code >= 0 && *code <= 3) {
    return static_cast<StampUnit>(*code);
  }
  raise_value_error("_restore: invalid Timestamp unit");
}

nb::tuple payload_tuple(nb::handle payload, std::size_t n, std::string_view kind) {
  if (!PyTuple_Check(payload.ptr()) || static_cast<std::size_t>(PyTuple_GET_SIZE(payload.ptr())) != n) {
    raise_type_error(fmt::format("_restore: the payload of {} must be a tuple of {} items", kind, n));
  }
  return nb::borrow<nb::tuple>(payload);
}

}  // namespace

nb::object restore_object(nb::handle kind_obj, nb::handle payload) {
  auto kind_text = try_utf8(kind_obj);
  if (!kind_text) raise_type_error("_restore: kind must be a str");
  const std::string& kind = *kind_text;
  if (kind == "NA") return na_singleton();
  if (kind == "NaT") return nat_singleton();
  if (kind == "Timestamp") {
    nb::tuple t = payload_tuple(payload, 3, kind);
    PyTimestamp v;
    v.value = int64_of(t[0], "the Timestamp value");
    if (!t[1].is_none()) {
      auto zone = try_utf8(t[1]);
      if (!zone) raise_type_error("_restore: the Timestamp zone must be a str or None");
      // A pickle is outside input: a zone name is checked against the zone list here, not
      // first met by whatever later reads the Timestamp.
      if (!types::zone_spec_of_text(*zone)) {
        raise_value_error(fmt::format("_restore: unknown time zone '{}'", *zone));
      }
      v.zone = std::move(*zone);
    }
    v.unit = stamp_unit_of(t[2]);
    return new_object(std::move(v));
  }
  if (kind == "DataFrame") return restore_dataframe(payload);
  if (kind == "Series") return restore_series(payload);
  if (kind == "Timedelta") {
    PyTimedelta v;
    v.value = int64_of(payload, "the Timedelta value");
    return new_object(std::move(v));
  }
  for (const auto& [name, id] : kConstructorKinds) {
    if (name != kind) continue;
    nb::tuple t = payload_tuple(payload, 2, kind);
    if (!PyTuple_Check(t[0].ptr()) || !PyDict_Check(t[1].ptr())) {
      raise_type_error(fmt::format("_restore: the payload of {} must be (tuple, dict)", kind));
    }
    PyObject* r = PyObject_Call(type_object(id).ptr(), t[0].ptr(), t[1].ptr());
    if (!r) throw nb::python_error();
    return nb::steal(r);
  }
  raise_value_error(fmt::format("_restore: cannot restore objects of kind '{}'", kind));
}

nb::object make_restore_function(nb::handle module) {
  return nb::cpp_function(&restore_object, nb::scope(module), nb::name("_restore"), nb::arg("kind"),
                          nb::arg("payload"));
}

}  // namespace qv::py
