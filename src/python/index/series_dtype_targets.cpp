#include "python/index/series_dtype_targets.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "columnar/storage/column_build.h"
#include "frame/elementwise/series_astype_width.h"
#include "frame/model/frame_astype.h"
#include "frame/model/series_utils.h"
#include "python/args/dtype_args.h"
#include "python/args/tz_args.h"
#include "python/convert/astype.h"
#include "python/convert/py_datetime.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/scalar.h"

namespace qv::py {

using frame::Series;
using types::Scalar;

bool is_tz_aware_datetime(nb::handle obj) {
  if (PyTimestamp* ts = downcast<PyTimestamp>(obj)) {
    if (!ts->borrow_flag.try_shared()) return false;
    SharedRef<PyTimestamp> ref(*ts);
    return ts->zone.has_value() && ts->value != types::kNaT;
  }
  if (!is_datetime(obj)) return false;
  try {
    return tzinfo_zone_name(obj).has_value();
  } catch (nb::python_error&) {
    return false;
  }
}

Series series_to_object(const Series& series) {
  const Series plain = series.categorical ? frame::series_decode_categories(series) : series;
  std::span<const Scalar> values = columnar::column_values(plain.values);
  std::vector<Scalar> cells(values.begin(), values.end());
  try {
    return frame::series_from_parts(series.name, frame::index_clone(series.index),
                                    columnar::column_object_from_scalars(std::move(cells)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<Series> series_to_categorical_dtype(const Series& series, nb::handle dtype) {
  PyCategoricalDtype* cd = downcast<PyCategoricalDtype>(dtype);
  if (!cd) return std::nullopt;
  std::optional<std::vector<Scalar>> categories;
  bool ordered = false;
  {
    SharedRef<PyCategoricalDtype> ref = borrow_shared(*cd);
    categories = cd->categories;
    ordered = cd->ordered;
  }
  try {
    if (!categories) {
      Series out = frame::series_cast_to_dtype(series, types::DType(types::DTypeKind::Categorical));
      columnar::CategoricalMeta meta = out.categorical.value_or(columnar::CategoricalMeta{});
      meta.ordered = ordered;
      return frame::series_apply_categorical_meta(std::move(out), std::move(meta));
    }
    const Series plain = series.categorical ? frame::series_decode_categories(series) : series;
    absl::flat_hash_map<types::ScalarKey, std::int32_t, types::ScalarKeyHash> position;
    for (std::size_t i = 0; i < categories->size(); ++i) {
      position.try_emplace(types::scalar_key((*categories)[i]), static_cast<std::int32_t>(i));
    }
    std::span<const Scalar> values = columnar::column_values(plain.values);
    std::vector<std::int32_t> codes;
    codes.reserve(values.size());
    for (const Scalar& v : values) {
      auto it = v.is_missing() ? position.end() : position.find(types::scalar_key(v));
      codes.push_back(it == position.end() ? -1 : it->second);
    }
    columnar::CategoricalMeta meta{std::move(*categories), ordered};
    Series out = frame::series_from_parts(series.name, frame::index_clone(series.index),
                                          columnar::column_from_codes_and_categories(std::move(codes), meta));
    out.categorical = std::move(meta);
    return out;
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<Series> series_to_string_dtype(const Series& series, nb::handle dtype) {
  if (!is_string_dtype_arg(dtype)) return std::nullopt;
  const Series plain = series.categorical ? frame::series_decode_categories(series) : series;
  columnar::Column text = column_to_string_dtype(plain.values);
  try {
    return frame::series_from_parts(series.name, frame::index_clone(series.index), std::move(text));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

Series series_astype_dtype_arg(const Series& series, nb::handle dtype) {
  const NarrowArg width = dtype_arg_width(dtype);
  if (width.flavour < 2) {
    return frame::series_astype_width(series, static_cast<types::NarrowWidth>(width.code), width.flavour == 1);
  }
  return frame::series_cast_to_dtype(series, py_to_dtype(dtype));
}

}  // namespace qv::py
