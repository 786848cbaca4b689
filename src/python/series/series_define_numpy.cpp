// Series values as numpy arrays and extension arrays: to_numpy, __array__, values, array.
#include <array>

#include "columnar/storage/column.h"
#include "python/args/signature.h"
#include "python/convert/array_objects.h"
#include "python/convert/to_numpy.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_ndarray.h"
#include "python/module/objects.h"
#include "types/dtype.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;

namespace {
namespace series_define_numpy_local {

// Masked columns and zone-aware datetimes keep what plain numpy cannot hold.
nb::object default_array(const Column& column) {
  if (std::optional<nb::object> masked = column_to_numpy_masked(column)) return std::move(*masked);
  return column_to_numpy(column);
}

nb::object series_to_numpy(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.to_numpy", {pos("dtype"), pos("copy"), pos("na_value")});
  BoundArgs a = sig.bind(args, kwargs);
  nb::handle dtype = a.present(0) ? a[0] : nb::handle();
  if (a.given(1)) arg_bool(a[1], "copy");
  auto series = extract_shared<PySeries>(self);
  const Column& column = series->value.values;
  if (a.present(2)) {
    const std::array<const Column*, 1> columns{&column};
    nb::object mask = missing_mask_ndarray(columns, columnar::column_len(column));
    return numpy_result_astype_array_mask(column_to_numpy(column), mask, dtype, a[2]);
  }
  if (dtype.is_valid()) return numpy_result_astype_array_mask(column_to_numpy(column), nb::handle(), dtype, nb::handle());
  return default_array(column);
}

nb::object series_array_protocol(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.__array__", {pos("dtype"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  auto series = extract_shared<PySeries>(self);
  const Column& column = series->value.values;
  if (a.present(0)) return numpy_result_astype_array_mask(column_to_numpy(column), nb::handle(), a[0], nb::handle());
  return default_array(column);
}

bool is_masked_or_string(const Column& column) {
  const DTypeKind k = column.dtype().kind();
  return k == DTypeKind::BoolNullable || k == DTypeKind::Int64Nullable || k == DTypeKind::Float64Nullable ||
         (k == DTypeKind::Utf8 && column.utf8_flag());
}

nb::object series_values(nb::handle self) {
  auto series = extract_shared<PySeries>(self);
  const frame::Series& s = series->value;
  if (s.values.categories() != nullptr || s.categorical) return new_object(PyCategorical{{}, frame::series_clone(s)});
  if (is_masked_or_string(s.values)) return column_to_extension_array(columnar::column_clone(s.values));
  return column_to_numpy(s.values);
}

nb::object series_array(nb::handle self) {
  auto series = extract_shared<PySeries>(self);
  return column_to_extension_array(columnar::column_clone(series->value.values));
}

}  // namespace series_define_numpy_local
}  // namespace

void define_series_numpy(SeriesClass& cls) {
  using namespace series_define_numpy_local;
  cls.def("to_numpy", &series_to_numpy, nb::sig("def to_numpy(self, dtype=None, copy=False, na_value=None)"));
  cls.def("__array__", &series_array_protocol, nb::sig("def __array__(self, dtype=None, copy=None)"));
  cls.def_prop_ro("values", &series_values);
  cls.def_prop_ro("array", &series_array);
}

}  // namespace qv::py
