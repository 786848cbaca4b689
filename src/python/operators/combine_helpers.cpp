#include "python/operators/combine_helpers.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "frame/binary/frame_align.h"
#include "frame/model/column_labels.h"
#include "frame/select/series_reindex_select.h"
#include "index/alignment.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using frame::DataFrame;
using frame::Series;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;
using index::Index;
using index::LabelName;

namespace {
namespace combine_helpers_local {

// A number as a double; none for anything else (missing values included).
std::optional<double> number_of(const Scalar& v) {
  if (v.is(ScalarTag::Int64)) return static_cast<double>(v.as_int64());
  if (v.is(ScalarTag::Float64) && !std::isnan(v.as_f64())) return v.as_f64();
  return std::nullopt;
}

bool numeric_result(const Column& c) {
  return c.dtype().is(DTypeKind::Int64) || c.dtype().is(DTypeKind::Float64);
}

std::optional<Column> restore_bool(const Column& result) {
  if (!numeric_result(result)) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (const Scalar& v : columnar::column_values(result)) {
    auto x = number_of(v);
    if (!x || !(*x == 0.0 || std::fabs(*x - 1.0) <= 1e-8)) return std::nullopt;
    out.push_back(*x != 0.0 ? 1 : 0);
  }
  return columnar::column_from_bool_vec(std::move(out));
}

std::optional<Column> restore_int(const Column& result, const Column& source) {
  if (result.dtype().is(DTypeKind::Int64)) return columnar::column_inherit_flags(result, source);
  if (!result.dtype().is(DTypeKind::Float64)) return std::nullopt;
  std::vector<std::int64_t> out;
  for (const Scalar& v : columnar::column_values(result)) {
    if (!v.is(ScalarTag::Float64) && !v.is(ScalarTag::Int64)) return std::nullopt;
    if (v.is(ScalarTag::Int64)) {
      out.push_back(v.as_int64());
      continue;
    }
    const double x = v.as_f64();
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    // Out of the int64 range the cast below would be undefined.
    if (std::fabs(x - t) > 1e-8 || !(std::fabs(t) < 9.2e18)) return std::nullopt;
    out.push_back(static_cast<std::int64_t>(t));
  }
  return columnar::column_inherit_flags(columnar::column_from_i64_vec(std::move(out)), source);
}

std::optional<Column> restore_float(const Column& result, const Column& source) {
  if (!numeric_result(result)) return std::nullopt;
  Column converted = columnar::column_astype(result, types::DType(DTypeKind::Float64));
  if (!source.narrow_width()) return columnar::column_inherit_flags(std::move(converted), source);
  for (const Scalar& v : columnar::column_values(converted)) {
    if (v.is(ScalarTag::Null)) return converted;
    if (!v.is(ScalarTag::Float64)) return converted;
    const double x = v.as_f64();
    if (std::isnan(x)) continue;
    if (std::fabs(x - static_cast<double>(static_cast<float>(x))) > 5e-4) return converted;
  }
  return columnar::column_inherit_flags(std::move(converted), source);
}

std::optional<Column> restore_nullable(const Column& result, const Column& source) {
  const bool ints = source.dtype().is(DTypeKind::Int64Nullable);
  std::vector<Scalar> out;
  for (const Scalar& v : columnar::column_values(result)) {
    if (v.is(ScalarTag::Null) || (v.is(ScalarTag::Float64) && std::isnan(v.as_f64()))) {
      out.push_back(Scalar::null());
    } else if (v.is(ScalarTag::Int64)) {
      out.push_back(ints ? v : Scalar::float64(static_cast<double>(v.as_int64())));
    } else if (v.is(ScalarTag::Float64)) {
      const double x = v.as_f64();
      if (!ints) {
        out.push_back(v);
      } else if (std::trunc(x) == x && std::fabs(x) < 9.2e18) {
        out.push_back(Scalar::int64(static_cast<std::int64_t>(x)));
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return columnar::column_inherit_flags(columnar::column_new(source.dtype(), std::move(out)), source);
}

nb::object call_func(nb::handle func, nb::handle a, nb::handle b) {
  PyObject* r = PyObject_CallFunctionObjArgs(func.ptr(), a.ptr(), b.ptr(), nullptr);
  if (r == nullptr) throw nb::python_error();
  return nb::steal(r);
}

Column restored(Column built, const Column& source) { return combine_restore_dtype(std::move(built), source); }

LabelName common_name(const Series& a, const Series& b) {
  if (index::label_name_eq(a.name, b.name)) return index::label_name_clone(a.name);
  return LabelName{};
}

bool is_missing_column(const Column& c) {
  for (const Scalar& v : columnar::column_values(c))
    if (!v.is_missing()) return false;
  return true;
}

Column filled(const Column& c, const Scalar& fill) {
  std::vector<Scalar> values(columnar::column_values(c).begin(), columnar::column_values(c).end());
  for (Scalar& v : values)
    if (v.is_missing()) v = fill;
  return with_engine_errors([&] { return columnar::column_from_scalars(std::move(values)); });
}

Column repeated(const Scalar& value, std::uint64_t n) {
  return with_engine_errors([&] { return columnar::column_from_scalars(std::vector<Scalar>(n, value)); });
}

// The column func's answer R stands for, on the aligned rows.
Column answer_column(nb::handle r, const Index& rows, std::string_view name) {
  const std::uint64_t n = index::index_len(rows);
  if (PySeries* s = downcast<PySeries>(r)) {
    SharedRef<PySeries> ref = borrow_shared(*s);
    if (columnar::column_len(ref->value.values) == n) return ref->value.values;
    const auto labels = index::index_values_slice(rows);
    return with_engine_errors([&] {
      return frame::series_reindex_labels(ref->value, std::vector<types::IndexLabel>(labels.begin(), labels.end()))
          .values;
    });
  }
  if (PyUnicode_Check(r.ptr())) return repeated(py_to_engine_scalar(r), n);
  if (PySequence_Check(r.ptr()) && !PyBytes_Check(r.ptr())) {
    std::vector<Scalar> values;
    for (nb::handle item : nb::iter(r)) values.push_back(py_to_engine_scalar(item));
    return with_engine_errors([&] { return columnar::column_from_scalars(normalize_missing_scalars(std::move(values))); });
  }
  std::optional<Scalar> one = py_to_engine_scalar_or_none(r);
  if (!one) raise_type_error(fmt::format("Unsupported return type from combine func for column '{}'", name));
  return repeated(*one, n);
}

}  // namespace combine_helpers_local
}  // namespace

nb::object series_py_value_at_label(const Series& series, const types::IndexLabel& label) {
  using namespace combine_helpers_local;
  const std::vector<std::uint64_t> rows = with_engine_errors([&] { return index::index_positions_of_label(series.index, label); });
  if (rows.size() == 1) {
    const auto v = columnar::column_scalar_at(series.values, rows[0]);
    return engine_scalar_to_py(v ? *v : Scalar::null());
  }
  Series part = with_engine_errors([&] {
    Index idx = index::index_new(index::LabelVec(rows.size(), label));
    idx.set_name(series.index.name());
    return frame::series_new(index::label_name_clone(series.name), std::move(idx),
                             columnar::column_take(series.values, rows));
  });
  return new_series_object(std::move(part));
}

Scalar side_value_or_fill(const std::optional<Scalar>& fill, const Series& series, bool has_row,
                          std::uint64_t position) {
  if (has_row) {
    if (auto v = columnar::column_scalar_at(series.values, position)) return *v;
  }
  if (fill) return *fill;
  return Scalar::null(types::NullKind::NaN);
}

Column combine_restore_dtype(Column result, const Column& source) {
  using namespace combine_helpers_local;
  std::optional<Column> out;
  try {
    switch (source.dtype().kind()) {
      case DTypeKind::Bool: out = restore_bool(result); break;
      case DTypeKind::Int64: out = restore_int(result, source); break;
      case DTypeKind::Float64: out = restore_float(result, source); break;
      case DTypeKind::Int64Nullable:
      case DTypeKind::Float64Nullable: out = restore_nullable(result, source); break;
      default: break;
    }
  } catch (const qv::Error&) {
    out.reset();  // a column that cannot be built leaves the answers as they came
  }
  return out ? std::move(*out) : std::move(result);
}

Series series_combine_py(const Series& self, nb::handle other, nb::handle func, nb::handle fill_value) {
  using namespace combine_helpers_local;
  PySeries* right_obj = downcast<PySeries>(other);
  if (right_obj == nullptr) {
    std::vector<Scalar> values;
    const std::uint64_t n = columnar::column_len(self.values);
    values.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto v = columnar::column_scalar_at(self.values, i);
      nb::object a = engine_scalar_to_py(v ? *v : Scalar::null());
      values.push_back(py_to_engine_scalar(call_func(func, a, other)));
    }
    Column built = [&] {
      try {
        return columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    return with_engine_errors([&] {
      return frame::series_new(index::label_name_clone(self.name), index::index_clone(self.index),
                               restored(std::move(built), self.values));
    });
  }
  SharedRef<PySeries> right_ref = borrow_shared(*right_obj, nb::borrow(other));
  const Series& right = right_ref->value;
  std::optional<Scalar> fill;
  if (fill_value.is_valid() && !fill_value.is_none()) fill = py_to_engine_scalar(fill_value);
  LabelName name = common_name(self, right);
  std::vector<Scalar> values;
  std::optional<Index> rows;
  if (index::index_equals(self.index, right.index) && index::index_has_duplicates(self.index)) {
    for (const types::IndexLabel& label : index::index_values_slice(self.index)) {
      nb::object a = series_py_value_at_label(self, label);
      nb::object b = series_py_value_at_label(right, label);
      values.push_back(py_to_cell_value(call_func(func, a, b)));
    }
    rows = index::index_clone(self.index);
  } else {
    index::IndexAlignment al = with_engine_errors([&] {
      index::IndexAlignment out = index::index_align(self.index, right.index, index::JoinHow::Outer);
      index::validate_alignment(out);
      return out;
    });
    values.reserve(al.left.size());
    for (std::uint64_t r = 0; r < al.left.size(); ++r) {
      const std::int64_t l = al.left[r];
      const std::int64_t o = al.right[r];
      nb::object a = engine_scalar_to_py(side_value_or_fill(fill, self, l >= 0, l >= 0 ? std::uint64_t(l) : 0));
      nb::object b = engine_scalar_to_py(side_value_or_fill(fill, right, o >= 0, o >= 0 ? std::uint64_t(o) : 0));
      values.push_back(py_to_engine_scalar(call_func(func, a, b)));
    }
    rows = std::move(al.joined);
  }
  return with_engine_errors([&] {
    Column built = columnar::column_from_scalars(normalize_missing_scalars(std::move(values)));
    return frame::series_new(std::move(name), std::move(*rows), restored(std::move(built), self.values));
  });
}

DataFrame frame_combine_py(const DataFrame& self, const DataFrame& other, nb::handle func, nb::handle fill_value,
                           bool overwrite) {
  using namespace combine_helpers_local;
  if (frame::frame_row_count(self) == 0 && frame::frame_row_count(other) > 0) return frame::frame_clone(other);
  std::optional<Scalar> fill;
  if (fill_value.is_valid() && !fill_value.is_none()) fill = py_to_engine_scalar(fill_value);
  // Both frames on the joint rows and one column list: a column only one frame bears is
  // all missing in the other, so func always receives two Series.
  auto [left, right] = with_engine_errors([&] { return frame::align_frame_rows(self, other, index::JoinHow::Outer); });
  const frame::NameList names = frame::frame_column_names_owned(left);
  std::vector<Column> columns;
  columns.reserve(names.size());
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column* a = frame::frame_column_at(left, j);
    const Column* b = frame::frame_column_at(right, j);
    if (a == nullptr || b == nullptr) QV_PANIC("column in bounds");
    if (!overwrite && is_missing_column(*b)) {
      columns.push_back(*a);
      continue;
    }
    Column x = fill ? filled(*a, *fill) : *a;
    Column y = fill ? filled(*b, *fill) : *b;
    nb::object sa = new_series_object(
        with_engine_errors([&] { return frame::series_new_named_str(names[j], index::index_clone(left.index), std::move(x)); }));
    nb::object sb = new_series_object(
        with_engine_errors([&] { return frame::series_new_named_str(names[j], index::index_clone(right.index), std::move(y)); }));
    nb::object r = call_func(func, sa, sb);
    columns.push_back(answer_column(r, left.index, names[j]));
  }
  return with_engine_errors([&] {
    DataFrame out = frame::frame_from_store(index::index_clone(left.index), std::nullopt,
                                            frame::column_store_from_iter(names, std::move(columns)), names,
                                            std::nullopt);
    return out;
  });
}

}  // namespace qv::py
