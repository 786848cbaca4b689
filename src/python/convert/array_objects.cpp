// Index class tests, extension array objects of columns and the Index of categories.
#include "python/convert/array_objects.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "frame/model/series.h"
#include "index/index_build.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_label.h"
#include "types/scalar_display.h"

namespace qv::py {

namespace {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool instance_of_any(nb::handle obj, std::initializer_list<ClassId> ids) {
  for (ClassId id : ids)
    if (is_instance_of(obj, id)) return true;
  return false;
}

template <class Value>
nb::object array_object(frame::Series series) {
  if constexpr (std::is_same_v<Value, PyCategorical>) return new_object(PyCategorical{{}, std::move(series)});
  else return new_object(Value{PyExtensionArray{{}, std::move(series)}});
}

}  // namespace

bool is_index_object(nb::handle obj) {
  return instance_of_any(obj, {ClassId::Index, ClassId::DatetimeIndex, ClassId::TimedeltaIndex, ClassId::PeriodIndex,
                               ClassId::IntervalIndex, ClassId::CategoricalIndex, ClassId::MultiIndex});
}

bool is_typed_index(nb::handle obj) {
  return instance_of_any(obj, {ClassId::DatetimeIndex, ClassId::TimedeltaIndex, ClassId::PeriodIndex,
                               ClassId::CategoricalIndex, ClassId::MultiIndex});
}

nb::object column_to_extension_array(Column column) {
  const types::DType dtype = column.dtype();
  const bool text_flag = column.utf8_flag();
  const bool categorical = column.categories() != nullptr;
  const std::uint64_t n = columnar::column_len(column);
  const auto stop = static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
  frame::Series series = [&] {
    try {
      return frame::series_new(index::LabelName{}, index::range_index_from_parts(0, stop, 1), std::move(column));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  if (categorical) return array_object<PyCategorical>(std::move(series));
  switch (dtype.kind()) {
    case DTypeKind::BoolNullable: return array_object<PyBooleanArray>(std::move(series));
    case DTypeKind::Int64Nullable: return array_object<PyIntegerArray>(std::move(series));
    case DTypeKind::Float64Nullable: return array_object<PyFloatingArray>(std::move(series));
    case DTypeKind::Utf8:
      if (text_flag) return array_object<PyStringArray>(std::move(series));
      break;
    case DTypeKind::Timedelta64: return array_object<PyTimedeltaArray>(std::move(series));
    case DTypeKind::Datetime64: return array_object<PyDatetimeArray>(std::move(series));
    case DTypeKind::Period: return array_object<PyPeriodArray>(std::move(series));
    case DTypeKind::Interval: return array_object<PyIntervalArray>(std::move(series));
    default: break;
  }
  return array_object<PyNumpyExtensionArray>(std::move(series));
}

nb::object categories_to_py_index(std::span<const Scalar> categories) {
  bool all_intervals = !categories.empty();
  for (const Scalar& c : categories) all_intervals = all_intervals && c.is(ScalarTag::Interval);
  std::vector<types::IndexLabel> labels;
  labels.reserve(categories.size());
  if (all_intervals) {
    for (const Scalar& c : categories) labels.push_back(types::IndexLabel::interval(c.as_interval()));
    return new_object(PyIntervalIndex{PyIndex{{}, index::index_new(std::move(labels))},
                                      types::interval_closed_name(categories.front().as_interval().closed)});
  }
  for (const Scalar& c : categories) labels.push_back(py::scalar_to_index_label(c));
  return new_object(PyIndex{{}, index::index_new(std::move(labels))});
}

}  // namespace qv::py
