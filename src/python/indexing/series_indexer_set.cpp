#include "python/indexing/series_indexer_set.h"

#include <Python.h>

#include <span>
#include <utility>

#include "frame/model/series.h"
#include "frame/select/truncate.h"
#include "index/index.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/cell_values.h"
#include "python/indexing/iloc_keys.h"
#include "python/indexing/positional_checks.h"
#include "python/indexing/series_setitem.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace series_indexer_set_local {

using types::IndexLabel;

// The frame every indexer write shares: the indexer is held for the whole call; the owner
// is read only to take a copy and is replaced, then the indexer's copy, only once the write
// succeeded, so a failure leaves both as they were. `prepare` turns the key into its form
// for the owner (reading the indexer's copy); `target` finds its rows in the owner's value.
template <class T, class Prepare, class Target>
void assign_through(nb::handle self, nb::handle key, nb::handle value, Prepare prepare, Target target) {
  T* indexer = downcast<T>(self);
  if (indexer == nullptr) raise_type_error("indexer object expected");
  ExclusiveRef<T> held = borrow_exclusive(*indexer, nb::borrow(self));
  const nb::object owner_obj = held->owner;
  PySeries* owner = downcast<PySeries>(owner_obj);
  if (owner == nullptr) raise_type_error("the indexer's owner is not a Series");
  const nb::object prepared = prepare(held->value, owner_obj, key);
  frame::Series current = [&] {
    SharedRef<PySeries> read = borrow_shared(*owner, owner_obj);
    return frame::series_clone(read->value);
  }();
  const SetTarget where = target(current, prepared);
  frame::Series updated = write_series_values(std::move(current), where, value, true);
  frame::Series snapshot = frame::series_clone(updated);
  {
    ExclusiveRef<PySeries> write = borrow_exclusive(*owner, owner_obj);
    write->value = std::move(updated);
  }
  held->value = std::move(snapshot);
}

nb::object label_key(const frame::Series& copy, nb::handle owner, nb::handle key, bool callables) {
  nb::object k = callables ? resolve_callable_key(owner, key) : nb::borrow(key);
  return coerce_series_key(copy.index, k, false);
}

SetTarget positions_target(const frame::Series& current, nb::handle key) {
  return SetTarget{positions_from_key(key, index::index_len(current.index)), std::nullopt};
}

}  // namespace series_indexer_set_local
}  // namespace

void series_loc_setitem(nb::handle self, nb::handle key, nb::handle value) {
  using namespace series_indexer_set_local;
  assign_through<PySeriesLoc>(
      self, key, value,
      [](const frame::Series& copy, nb::handle owner, nb::handle k) { return label_key(copy, owner, k, true); },
      [](const frame::Series& current, nb::handle k) { return series_setitem_target(current, k); });
}

void series_iloc_setitem(nb::handle self, nb::handle key, nb::handle value) {
  using namespace series_indexer_set_local;
  assign_through<PySeriesILoc>(
      self, key, value,
      [](const frame::Series&, nb::handle owner, nb::handle k) { return resolve_callable_key(owner, k); },
      positions_target);
}

void series_at_setitem(nb::handle self, nb::handle key, nb::handle value) {
  using namespace series_indexer_set_local;
  assign_through<PySeriesAt>(
      self, key, value,
      [](const frame::Series& copy, nb::handle owner, nb::handle k) { return label_key(copy, owner, k, false); },
      [](const frame::Series& current, nb::handle k) {
        const std::span<const IndexLabel> labels = index::index_values_slice(current.index);
        const IndexLabel key_label = py_to_index_label(k);
        IndexLabel label = [&] {
          try {
            return frame::parse_datetime_key_strings(labels, key_label);
          } catch (const qv::Error& e) {
            throw engine_error_to_pyerr(e);
          }
        }();
        for (const IndexLabel& l : labels) {
          if (types::label_eq(l, label)) return series_setitem_target(current, k);
        }
        return SetTarget{{}, std::move(label)};
      });
}

void series_iat_setitem(nb::handle self, nb::handle key, nb::handle value) {
  using namespace series_indexer_set_local;
  assign_through<PySeriesIAt>(
      self, key, value,
      [](const frame::Series&, nb::handle, nb::handle k) {
        // Python's own TypeError or OverflowError when the key is no signed 64-bit integer.
        nb::object as_int = nb::steal(PyNumber_Index(k.ptr()));
        if (!as_int.is_valid()) throw nb::python_error();
        const long long v = PyLong_AsLongLong(as_int.ptr());
        if (v == -1 && PyErr_Occurred() != nullptr) throw nb::python_error();
        return as_int;
      },
      positions_target);
}

}  // namespace qv::py
