// The concatenation every caller uses: the core's result with the dtypes the engine's
// common-dtype rules lose put back (categoricals, bool beside numbers, datetimes of
// different zones, categorical row indexes).
#include "columnar/storage/column_views.h"

#include <nanobind/stl/string.h>
#include "frame/model/row_ops.h"
#include "frame/model/set_columns.h"
#include "frame/reshape/concat_frames.h"
#include "index/index_meta.h"
#include "python/concat/concat_api.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace concat_entry_local {

using columnar::Column;
using types::DTypeKind;

// The piece list: a mapping's values, else the items of `objs`.
std::vector<nb::object> piece_list(nb::handle objs) {
  std::vector<nb::object> out;
  if (PyDict_Check(objs.ptr())) {
    for (auto [k, v] : nb::borrow<nb::dict>(objs)) out.push_back(nb::borrow(v));
    return out;
  }
  for (nb::handle item : nb::iter(objs)) out.push_back(nb::borrow(item));
  return out;
}

template <class T>
bool all_of_class(const std::vector<nb::object>& pieces) {
  for (const nb::object& p : pieces)
    if (!downcast<T>(p)) return false;
  return true;
}

// Every column categorical with the same categories, in the same order, and the same
// ordered flag.
bool all_same_categorical(const std::vector<const Column*>& columns) {
  if (columns.empty()) return false;
  const columnar::CategoricalMeta* first = nullptr;
  for (const Column* c : columns) {
    if (!c || !c->dtype().is(DTypeKind::Categorical) || !c->categories()) return false;
    const columnar::CategoricalMeta* meta = c->categories();
    if (!first) {
      first = meta;
      continue;
    }
    if (meta->ordered != first->ordered || meta->categories.size() != first->categories.size()) return false;
    if (!columnar::scalar_slices_equal(meta->categories, first->categories, first->categories.size())) return false;
  }
  return true;
}

// Runs a best-effort dtype repair: an Exception leaves the result as it was, anything
// else (KeyboardInterrupt, SystemExit) goes on up.
template <class F>
void try_repair(F&& repair) {
  try {
    repair();
  } catch (nb::python_error& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
}

// Each piece's values as engine scalars, absent pieces as NaN rows, in one object column.
Column concat_column_scalars(const std::vector<const Column*>& pieces, const std::vector<std::uint64_t>& rows) {
  std::uint64_t total = 0;
  for (const std::uint64_t n : rows) total += n;
  std::vector<types::Scalar> values;
  values.reserve(total);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i]) {
      values.insert(values.end(), rows[i], types::Scalar::null(types::NullKind::NaN));
      continue;
    }
    std::vector<types::Scalar> own = with_engine_errors([&] { return column_scalar_values(*pieces[i]); });
    for (types::Scalar& v : own) values.push_back(std::move(v));
  }
  return frame::column_from_object_scalars(std::move(values));
}

// Two neighbours differ in zone (one zoned and one naive, or two zones).
bool mixed_time_zone_columns(const std::vector<const Column*>& pieces) {
  std::vector<types::DType> present;
  for (const Column* c : pieces)
    if (c) present.push_back(c->dtype());
  if (present.size() < 2) return false;
  bool any_zone = false;
  for (const types::DType& d : present) {
    if (!d.is(DTypeKind::Datetime64)) return false;
    any_zone = any_zone || d.tz().has_value();
  }
  if (!any_zone) return false;
  for (std::size_t i = 1; i < present.size(); ++i)
    if (present[i].tz() != present[i - 1].tz()) return true;
  return false;
}

std::vector<std::string> dtype_texts(const std::vector<nb::object>& pieces) {
  std::vector<std::string> out;
  for (const nb::object& p : pieces) out.push_back(py_str_text(p.attr("dtype")));
  return out;
}

// Series pieces: one categorical dtype kept, or bool beside numbers as each piece's own
// values. True when the categorical repair ran.
bool series_dtype_step(nb::object& result, const std::vector<nb::object>& pieces) {
  std::vector<const Column*> columns;
  std::vector<std::uint64_t> rows;
  std::vector<SharedRef<PySeries>> refs;
  for (const nb::object& p : pieces) {
    refs.push_back(extract_shared<PySeries>(p));
    columns.push_back(&refs.back()->value.values);
    rows.push_back(columnar::column_len(refs.back()->value.values));
  }
  if (all_same_categorical(columns)) {
    refs.clear();
    nb::object dtype = pieces.front().attr("dtype");
    try_repair([&] { result = result.attr("astype")(dtype); });
    return true;
  }
  refs.clear();
  const std::vector<std::string> texts = dtype_texts(pieces);
  bool any_bool = false, any_number = false, only_these = true;
  for (const std::string& t : texts) {
    any_bool = any_bool || t == "bool";
    any_number = any_number || t == "int64" || t == "float64";
    only_these = only_these && (t == "bool" || t == "int64" || t == "float64");
  }
  if (!(any_bool && any_number && only_these)) return false;
  // Each piece's own values: a bool stays a bool beside the numbers.
  for (const nb::object& p : pieces) refs.push_back(extract_shared<PySeries>(p));
  std::optional<frame::Series> rebuilt;
  {
    SharedRef<PySeries> r = extract_shared<PySeries>(result);
    std::uint64_t total = 0;
    for (const std::uint64_t n : rows) total += n;
    if (total != columnar::column_len(r->value.values)) return false;
    Column values = concat_column_scalars(columns, rows);
    rebuilt = with_engine_errors(
        [&] { return frame::series_from_parts(r->value.name, index::index_clone(r->value.index), values); });
  }
  refs.clear();
  result = new_series_object(std::move(*rebuilt));
  return false;
}

bool columns_unique(nb::handle frame_object) {
  nb::object unique = frame_object.attr("columns").attr("is_unique");
  const int t = PyObject_IsTrue(unique.ptr());
  if (t < 0) throw nb::python_error();
  return t == 1;
}

// Table pieces: a column that is categorical with one dtype in every piece stays so.
void frame_dtype_step(nb::object& result, const std::vector<nb::object>& pieces) {
  if (!columns_unique(result)) return;
  for (const nb::object& p : pieces)
    if (!columns_unique(p)) return;
  nb::object labels = result.attr("columns");
  std::vector<nb::object> items;
  for (nb::handle c : nb::iter(labels)) items.push_back(nb::borrow(c));
  for (const nb::object& c : items) {
    bool everywhere = true;
    for (const nb::object& p : pieces) {
      const int has = PySequence_Contains(p.attr("columns").ptr(), c.ptr());
      if (has < 0) throw nb::python_error();
      everywhere = everywhere && has == 1;
    }
    if (!everywhere) continue;
    std::vector<const Column*> columns;
    {
      std::vector<SharedRef<PyDataFrame>> refs;
      for (const nb::object& p : pieces) {
        refs.push_back(extract_shared<PyDataFrame>(p));
        const std::optional<std::string> name = py_to_label(refs.back()->value, c);
        columns.push_back(name ? frame::frame_column(refs.back()->value, *name) : nullptr);
      }
      if (!all_same_categorical(columns)) continue;
    }
    nb::object dtype = pieces.front()[c].attr("dtype");
    try_repair([&] { result[c] = result[c].attr("astype")(dtype); });
  }
}

// Datetimes of different zones become zone-aware timestamp objects.
void time_zone_step(nb::object& result, const std::vector<nb::object>& pieces) {
  if (PySeries* rs = downcast<PySeries>(result)) {
    std::vector<SharedRef<PySeries>> refs;
    for (const nb::object& p : pieces) {
      auto ref = try_borrow_shared<PySeries>(p);
      if (!ref) return;
      refs.push_back(std::move(*ref));
    }
    std::vector<const Column*> columns;
    std::vector<std::uint64_t> rows;
    std::uint64_t total = 0;
    for (const auto& r : refs) {
      columns.push_back(&r->value.values);
      rows.push_back(columnar::column_len(r->value.values));
      total += rows.back();
    }
    if (!mixed_time_zone_columns(columns)) return;
    std::optional<frame::Series> rebuilt;
    {
      SharedRef<PySeries> r = borrow_shared(*rs, result);
      if (total != columnar::column_len(r->value.values)) return;
      Column values = concat_column_scalars(columns, rows);
      rebuilt = with_engine_errors(
          [&] { return frame::series_from_parts(r->value.name, index::index_clone(r->value.index), values); });
    }
    refs.clear();
    result = new_series_object(std::move(*rebuilt));
    return;
  }
  PyDataFrame* rf = downcast<PyDataFrame>(result);
  if (!rf) return;
  std::vector<SharedRef<PyDataFrame>> refs;
  for (const nb::object& p : pieces) {
    auto ref = try_borrow_shared<PyDataFrame>(p);
    if (!ref) return;
    refs.push_back(std::move(*ref));
  }
  if (refs.empty()) return;
  refs.clear();
  if (!columns_unique(result)) return;
  for (const nb::object& p : pieces) {
    auto ref = try_borrow_shared<PyDataFrame>(p);
    if (!ref) return;
    refs.push_back(std::move(*ref));
  }
  std::optional<frame::DataFrame> copy;
  {
    SharedRef<PyDataFrame> r = borrow_shared(*rf, result);
    std::vector<std::uint64_t> rows;
    std::uint64_t total = 0;
    for (const auto& p : refs) {
      rows.push_back(frame::frame_row_count(p->value));
      total += rows.back();
    }
    if (total != frame::frame_row_count(r->value)) return;
    for (const std::string& name : frame::frame_column_names_owned(r->value)) {
      std::vector<const Column*> columns;
      for (const auto& p : refs) columns.push_back(frame::frame_column(p->value, name));
      if (!mixed_time_zone_columns(columns)) continue;
      if (!copy) copy = frame::frame_clone(r->value);
      Column values = concat_column_scalars(columns, rows);
      *copy = with_engine_errors([&] { return frame::frame_set_column(*copy, name, std::move(values)); });
    }
  }
  refs.clear();
  if (!copy) return;
  result = new_dataframe_object(std::move(*copy));
}

// Row indexes that all carry the same categories give the result's row index them.
void categorical_index_step(nb::object& result, const std::vector<nb::object>& pieces) {
  std::vector<index::Index> indexes;
  for (const nb::object& p : pieces) {
    if (PySeries* s = downcast<PySeries>(p)) {
      indexes.push_back(extract_shared<PySeries>(p)->value.index);
    } else if (downcast<PyDataFrame>(p)) {
      indexes.push_back(extract_shared<PyDataFrame>(p)->value.index);
    } else {
      return;
    }
  }
  if (indexes.empty() || !indexes.front().categories()) return;
  const index::IndexCategories& first = *indexes.front().categories();
  for (const index::Index& ix : indexes) {
    const auto& c = ix.categories();
    if (!c || c->ordered != first.ordered || c->labels.size() != first.labels.size()) return;
    for (std::size_t i = 0; i < first.labels.size(); ++i)
      if (!types::label_eq(c->labels[i], first.labels[i])) return;
  }
  const index::IndexCategories categories = first;
  auto with_categories = [&](const index::Index& index) -> std::optional<index::Index> {
    try {
      return index::index_with_categories(index::index_clone(index), categories);
    } catch (const qv::Error&) {
      return std::nullopt;  // a label outside the categories: the index stays as it is
    }
  };
  if (PySeries* rs = downcast<PySeries>(result)) {
    std::optional<frame::Series> rebuilt;
    {
      SharedRef<PySeries> r = borrow_shared(*rs, result);
      std::optional<index::Index> labelled = with_categories(r->value.index);
      if (!labelled) return;
      rebuilt = with_engine_errors(
          [&] { return frame::series_from_parts(r->value.name, std::move(*labelled), r->value.values); });
    }
    result = new_series_object(std::move(*rebuilt));
  } else if (PyDataFrame* rf = downcast<PyDataFrame>(result)) {
    std::optional<frame::DataFrame> rebuilt;
    {
      SharedRef<PyDataFrame> r = borrow_shared(*rf, result);
      std::optional<index::Index> labelled = with_categories(r->value.index);
      if (!labelled) return;
      rebuilt = with_engine_errors([&] { return frame::frame_set_row_index(r->value, std::move(*labelled)); });
    }
    result = new_dataframe_object(std::move(*rebuilt));
  }
}

}  // namespace concat_entry_local
}  // namespace

nb::object concat_kept_dtypes(nb::handle objs, nb::handle axis, std::string_view join, bool ignore_index,
                              nb::handle keys, bool sort, nb::handle kwargs) {
  namespace L = concat_entry_local;
  // An iterator is read once: its entries are kept for the dtype steps.
  nb::object source = nb::borrow(objs);
  if (!PyDict_Check(objs.ptr()) && PyIter_Check(objs.ptr())) {
    source = nb::steal(PySequence_List(objs.ptr()));
    if (!source.is_valid()) throw nb::python_error();
  }
  nb::object result = concat_impl(source, axis, join, ignore_index, keys, sort, kwargs);
  if (axis.is_valid() && !axis.is_none()) {
    if (PyUnicode_CheckExact(axis.ptr()) && nb::cast<std::string>(axis) == "columns") return result;
    if (PyLong_Check(axis.ptr())) {
      int overflow = 0;
      const long long v = PyLong_AsLongLongAndOverflow(axis.ptr(), &overflow);
      if (v == -1 && PyErr_Occurred()) throw nb::python_error();
      if (overflow == 0 && v == 1) return result;
    }
  }
  const std::vector<nb::object> pieces = L::piece_list(source);
  if (L::all_of_class<PySeries>(pieces)) {
    L::series_dtype_step(result, pieces);
  } else if (L::all_of_class<PyDataFrame>(pieces)) {
    L::frame_dtype_step(result, pieces);
  }
  L::time_zone_step(result, pieces);
  L::categorical_index_step(result, pieces);
  return result;
}

}  // namespace qv::py
