// The DataFrame constructor after argument parsing: convert the data, then carry the index
// argument's name, zone, frequency, categories and range form over to the row index, repair
// datetime columns of dict data, fix the column labels and apply the dtype.
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "python/convert/py_str.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_astype.h"
#include "frame/model/frame_error.h"
#include "frame/model/column_convert.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "frame/model/set_columns.h"
#include "index/index_meta.h"
#include "python/args/dtype_args.h"
#include "python/args/freq_args.h"
#include "python/args/tz_args.h"
#include "python/convert/astype.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using types::DTypeKind;

namespace {
namespace frame_new_local {

bool given(nb::handle h) { return h.is_valid() && !h.is_none(); }

// The bounds of the masked integer dtypes by name; none for other names.
struct MaskedIntRange {
  const char* width;
  bool is_unsigned;
  std::int64_t lo;
  std::int64_t hi;  // signed widths and the unsigned ones below 64 bits
};

std::optional<MaskedIntRange> masked_int_range(std::string_view name) {
  if (name == "Int8") return MaskedIntRange{"int8", false, INT8_MIN, INT8_MAX};
  if (name == "Int16") return MaskedIntRange{"int16", false, INT16_MIN, INT16_MAX};
  if (name == "Int32") return MaskedIntRange{"int32", false, INT32_MIN, INT32_MAX};
  if (name == "Int64") return MaskedIntRange{"int64", false, INT64_MIN, INT64_MAX};
  if (name == "UInt8") return MaskedIntRange{"uint8", true, 0, UINT8_MAX};
  if (name == "UInt16") return MaskedIntRange{"uint16", true, 0, UINT16_MAX};
  if (name == "UInt32") return MaskedIntRange{"uint32", true, 0, UINT32_MAX};
  if (name == "UInt64") return MaskedIntRange{"uint64", true, 0, INT64_MAX};
  return std::nullopt;
}

bool int_fits(PyObject* o, const MaskedIntRange& r) {
  if (r.is_unsigned && std::string_view(r.width) == "uint64") {
    const unsigned long long v = PyLong_AsUnsignedLongLong(o);
    const bool ok = !(v == static_cast<unsigned long long>(-1) && PyErr_Occurred());
    PyErr_Clear();
    return ok;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
  const bool ok = overflow == 0 && !(v == -1 && PyErr_Occurred());
  PyErr_Clear();
  return ok && v >= r.lo && v <= r.hi;
}

// A list or tuple value of a dict against a masked integer dtype: Python integers must fit.
void check_dict_value_dtype(nb::handle value, nb::handle dtype) {
  if (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr())) return;
  if (!is_masked_int_dtype_arg(dtype)) return;
  std::optional<MaskedIntRange> range = masked_int_range(dtype_arg_name(dtype));
  if (!range) return;
  nb::tuple items = owned_tuple(PySequence_Tuple(value.ptr()));
  for (nb::handle item : items) {
    if (!PyLong_Check(item.ptr()) || PyBool_Check(item.ptr())) continue;
    if (int_fits(item.ptr(), *range)) continue;
    raise_overflow_error(fmt::format("Python integer {} out of bounds for {}", nb::str(item).c_str(), range->width));
  }
}

// A column against a narrow width before the cast: a value out of the width's range is an
// OverflowError for the masked widths too; the other refusals are the width checks' own.
void check_column_fits_width(const Column& c, const NarrowArg& w) {
  if (w.flavour == 1 && w.code < 7) {
    const auto width = static_cast<types::NarrowWidth>(w.code);
    const IntBounds b = narrow_int_bounds(width);
    auto fits = [&](const types::Scalar& v) {
      if (v.is(types::ScalarTag::Int64)) return v.as_int64() >= b.lo && v.as_int64() <= b.hi;
      if (!v.is(types::ScalarTag::Float64) || v.is_missing()) return true;
      const double f = v.as_f64();
      // A fraction is refused by the width check in its own words.
      if (std::isfinite(f) && f != std::trunc(f)) return true;
      return f >= static_cast<double>(b.lo) && f <= static_cast<double>(b.hi);
    };
    for (const types::Scalar& v : columnar::column_values(c)) {
      if (!fits(v))
        raise_overflow_error(fmt::format("The elements provided in the data cannot all be casted to the dtype {}",
                                         narrow_width_name(width)));
    }
  }
  narrow_int_values_check(c, w.code, w.flavour, false);
}

DataFrame set_row_index(const DataFrame& frame, index::Index ix) {
  try {
    return frame::frame_set_row_index(frame, std::move(ix));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

DataFrame set_column(const DataFrame& frame, const std::string& name, Column column) {
  try {
    return frame::frame_set_column(frame, name, std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Dtypes whose values were never datetimes: the repair of step 6 cannot touch them.
bool cannot_hold_datetimes(const Column& c) {
  switch (c.dtype().kind()) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
    case DTypeKind::Timedelta64:
    case DTypeKind::Period:
    case DTypeKind::Interval: return true;
    default: return false;
  }
}

// Datetime values of dict data: mixed zones kept as objects, one zone found among the values
// put on a naive datetime column.
DataFrame repair_dict_datetime_columns(DataFrame frame, nb::handle data) {
  nb::list items = owned_list(PyDict_Items(data.ptr()));
  for (nb::handle kv : items) {
    nb::handle key = PyTuple_GET_ITEM(kv.ptr(), 0), value = PyTuple_GET_ITEM(kv.ptr(), 1);
    const std::string name = dict_key_text(key);
    const Column* existing = frame::frame_column(frame, name);
    if (!existing || cannot_hold_datetimes(*existing)) continue;
    if (std::optional<Column> dt = try_datetime_data_column(value)) {
      if (columnar::column_len(*dt) == columnar::column_len(*existing)) frame = set_column(frame, name, std::move(*dt));
      continue;
    }
    // Only a naive datetime column can take a zone: other columns' values are not walked.
    const types::DType& d = existing->dtype();
    if (!d.is(DTypeKind::Datetime64) || d.tz()) continue;
    std::optional<std::string> zone = infer_tz_of_values(value);
    if (!zone) continue;
    frame = set_column(frame, name, columnar::column_with_dtype(*existing, types::DType::datetime64(*zone)));
  }
  return frame;
}

DataFrame apply_index_arg_metadata(DataFrame frame, nb::handle index_arg) {
  if (std::optional<std::string> tz = py_object_tz(index_arg)) {
    index::Index ix = [&] {
      try {
        return index::index_with_tz(index::index_clone(frame.index), *tz);
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
    }();
    frame = set_row_index(frame, std::move(ix));
  }
  if (std::optional<std::string> freq = index_arg_freq(index_arg))
    frame = set_row_index(frame, index::index_with_freq(index::index_clone(frame.index), std::move(freq)));
  if (std::optional<index::IndexCategories> cats = categorical_index_categories(index_arg)) {
    index::Index ix = [&] {
      try {
        return index::index_with_categories(index::index_clone(frame.index), std::move(cats));
      } catch (const qv::Error& e) {
        throw index_error_to_pyerr(e);
      }
    }();
    frame = set_row_index(frame, std::move(ix));
  }
  if (const index::DtypeHint hint = plain_index_tag(index_arg); hint != index::DtypeHint::None) {
    index::Index ix = index::index_clone(frame.index);
    ix.set_dtype_hint(hint);
    frame = set_row_index(frame, std::move(ix));
  }
  return frame;
}

DataFrame apply_dtype(DataFrame frame, nb::handle data, nb::handle dtype) {
  if (is_object_dtype_arg(dtype)) return frame_columns_to_object(frame);
  if (is_string_dtype_arg(dtype)) {
    const frame::NameList names = frame::frame_column_names_owned(frame);
    // Positions, not names: namesakes each keep their own values.
    for (std::uint64_t i = 0; i < names.size(); ++i) {
      const Column* c = frame::frame_column_at(frame, i);
      if (!c) continue;
      Column converted = column_to_string_dtype(*c);
      try {
        frame = frame::frame_isetitem(frame, i, std::move(converted));
      } catch (const qv::Error& e) {
        throw engine_error_to_pyerr(e);
      }
    }
    return frame;
  }
  if (const NarrowArg w = dtype_arg_width(dtype); w.flavour < 2) {
    const bool data_is_frame = [&] {
      PyDataFrame* f = downcast<PyDataFrame>(data);
      if (!f || !f->borrow_flag.try_shared()) return false;
      f->borrow_flag.release_shared();
      return true;
    }();
    if (given(data) && !data_is_frame) {
      const std::uint64_t n = frame::frame_shape(frame).second;
      for (std::uint64_t i = 0; i < n; ++i) {
        if (const Column* c = frame::frame_column_at(frame, i)) check_column_fits_width(*c, w);
      }
    }
    try {
      return frame::frame_columns_to_array_kind(frame, w.code, w.flavour);
    } catch (const qv::Error& e) {
      throw frame_error_as_value_error(e);
    }
  }
  const types::DType target = py_to_dtype(dtype);
  try {
    return frame::frame_astype_all(frame, target);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace frame_new_local
}  // namespace

std::optional<std::string> py_object_tz(nb::handle obj) {
  if (!obj.is_valid()) return std::nullopt;
  if (PyDatetimeIndex* di = downcast<PyDatetimeIndex>(obj); di && di->borrow_flag.try_shared()) {
    SharedRef<PyDatetimeIndex> ref(*di);
    if (std::optional<std::string> tz = index::index_tz(ref->typed)) return tz;
    return index::index_tz(ref->value);
  }
  if (PySeries* s = downcast<PySeries>(obj); s && s->borrow_flag.try_shared()) {
    SharedRef<PySeries> ref(*s);
    const types::DType d = frame::series_dtype(ref->value);
    if (d.is(DTypeKind::Datetime64)) return d.tz();
  }
  return std::nullopt;
}

DataFrame py_dataframe_new(nb::handle data, nb::handle index, nb::handle columns, nb::handle dtype) {
  using namespace frame_new_local;
  const bool has_data = given(data), has_index = given(index), has_dtype = given(dtype);
  const bool data_is_dict = has_data && PyDict_Check(data.ptr());
  if (data_is_dict && has_dtype) {
    nb::list values = owned_list(PyDict_Values(data.ptr()));
    for (nb::handle v : values) check_dict_value_dtype(v, dtype);
  }

  // A one-pass iterator as `columns` is read once: the names and the labels both need its items.
  nb::object columns_items;
  if (given(columns) && PyIter_Check(columns.ptr())) {
    columns_items = nb::steal(PySequence_List(columns.ptr()));
    if (!columns_items.is_valid()) throw nb::python_error();
    columns = columns_items;
  }

  FrameDataRequest request;
  request.data = has_data ? data : nb::handle();
  request.index = has_index ? index : nb::handle();
  request.columns = given(columns) ? columns : nb::handle();
  request.dtype = has_dtype ? dtype : nb::handle();
  request.dtype_is_object = has_dtype && is_object_dtype_arg(dtype);
  request.dtype_is_object_or_masked_int = request.dtype_is_object || (has_dtype && is_masked_int_dtype_arg(dtype));
  DataFrame frame = frame_from_python_data(request);

  if (has_index) {
    std::optional<index::LabelName> name = name_of_index_or_series(index);
    if (name) frame = set_row_index(frame, frame::index_with_name(frame.index, name));
    const bool index_is_multi = is_instance_of(index, ClassId::MultiIndex);
    if (frame::row_index_is_empty(frame) && !index_is_multi) {
      index::Index ix = frame::index_with_name(index_arg_to_index(index), frame.index.name());
      frame = set_row_index(frame, std::move(ix));
    }
    if (index_is_multi) {
      PyMultiIndex* mi = downcast<PyMultiIndex>(index);
      if (mi && mi->borrow_flag.try_shared()) {
        index::MultiIndex record;
        {
          SharedRef<PyMultiIndex> ref(*mi);
          record = index::multiindex_clone(ref->multi);
        }
        if (index::multiindex_height(record) != frame::frame_row_count(frame))
          throw engine_error_to_pyerr(
              frame::FrameError::length_mismatch(index::multiindex_height(record), frame::frame_row_count(frame)));
        frame = frame::frame_with_row_multiindex(std::move(frame), std::move(record));
      }
    }
  }
  if (data_is_dict) frame = repair_dict_datetime_columns(std::move(frame), data);
  if (has_index) frame = apply_index_arg_metadata(std::move(frame), index);
  if (std::optional<index::RangeSpan> span =
          constructed_row_range_span(request.data, request.index, true, frame.index);
      span && frame::frame_row_multiindex(frame) == nullptr) {
    frame.index.set_range_span(*span);
  }
  frame = frame_final_column_labels(std::move(frame), request.data, request.columns);
  if (has_dtype) frame = apply_dtype(std::move(frame), request.data, dtype);
  return frame;
}

}  // namespace qv::py
