// Series attributes: length and shape, dtype, name and index with their setters, flags and
// attrs, and the properties handing out accessor and indexer objects.
#include <Python.h>

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "frame/model/column_convert.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "index/index.h"
#include "python/args/dtype_args.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/index/axis_objects.h"
#include "python/indexing/frame_column_keys.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "frame/reductions/column_bytes.h"
#include "python/series/series_values.h"
#include "python/indexing/axis_labels.h"
#include "types/dtype_rules.h"
#include "types/error.h"

namespace qv::py {

using types::DTypeKind;

namespace {
namespace series_define_attributes_local {

std::uint64_t row_count(const frame::Series& s) { return index::index_len(s.index); }

template <class F>
auto read(nb::handle self, F&& f) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return f(ref->value);
}

// Builds the whole new value first; the object changes only when that succeeded.
template <class F>
void replace(nb::handle self, F&& build) {
  PySeries* v = downcast<PySeries>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::Series);
  ExclusiveRef<PySeries> ref = borrow_exclusive(*v, nb::borrow(self));
  frame::Series next = build(std::as_const(ref->value));
  ref->value = std::move(next);
}

void set_name(nb::handle self, nb::handle value) {
  index::LabelName name = py_to_label_name(value);
  replace(self, [&](const frame::Series& s) {
    try {
      frame::Series out = frame::series_new(std::move(name), index::index_clone(s.index), columnar::column_clone(s.values));
      out.categorical = s.categorical;
      out.sparse = s.sparse;
      return out;
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  });
}

void set_index(nb::handle self, nb::handle value) {
  index::Index labels = index_from_axis_labels(value);
  replace(self, [&](const frame::Series& s) {
    const std::uint64_t n = row_count(s);
    const std::uint64_t m = index::index_len(labels);
    if (n != m) {
      raise_value_error(
          fmt::format("Length mismatch: Expected axis has {} elements, new values have {} elements", n, m));
    }
    try {
      frame::Series out = frame::series_from_parts(s.name, std::move(labels), columnar::column_clone(s.values));
      out.categorical = s.categorical;
      out.sparse = s.sparse;
      return out;
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  });
}

bool qualifies_for_str(const frame::Series& s) {
  const DTypeKind k = s.values.dtype().kind();
  const bool categorical = s.categorical.has_value() || s.values.categories() != nullptr;
  if (k != DTypeKind::Null && k != DTypeKind::Utf8 && k != DTypeKind::Categorical && !categorical) return false;
  // Over the values row by row: a categorical's categories only count where they are used.
  const frame::Series decoded = categorical ? frame::series_decode_categories(s) : frame::series_clone(s);
  const std::string_view inferred = types::infer_dtype_name(columnar::column_values(decoded.values), true);
  return inferred == "string" || inferred == "mixed" || inferred == "empty";
}

template <class Accessor>
nb::object accessor(const frame::Series& s) {
  return new_object(Accessor{{}, frame::series_clone(s)});
}

template <class Accessor>
nb::object series_or_frame_accessor(const frame::Series& s) {
  return new_object(Accessor{{}, frame::series_clone(s), std::nullopt});
}

// The indexers are handed out even inside a write of the same Series; a refused borrow
// there is a broken invariant, not a user error.
template <class Indexer>
nb::object new_indexer(nb::handle self) {
  PySeries* v = downcast<PySeries>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::Series);
  SharedRef<PySeries> ref = borrow_shared(*v, nb::borrow(self));
  return new_object(Indexer{{}, frame::series_clone(ref->value), nb::borrow(self)});
}

}  // namespace series_define_attributes_local
}  // namespace

void define_series_attributes(SeriesClass& cls) {
  using namespace series_define_attributes_local;
  cls.def("__len__", [](nb::handle self) {
    const std::uint64_t n = read(self, row_count);
    if (n > static_cast<std::uint64_t>(std::numeric_limits<Py_ssize_t>::max()))
      raise_overflow_error("the row count does not fit a Python length");
    return static_cast<Py_ssize_t>(n);
  });
  cls.def_prop_ro("size", [](nb::handle self) { return read(self, row_count); });
  cls.def_prop_ro("shape", [](nb::handle self) { return nb::make_tuple(read(self, row_count)); });
  cls.def_prop_ro("ndim", [](nb::handle self) { return read(self, [](const frame::Series&) { return 1; }); });
  cls.def_prop_ro("empty", [](nb::handle self) { return read(self, [](const frame::Series& s) { return frame::row_index_is_empty(s); }); });
  auto dtype = [](nb::handle self) { return read(self, [](const frame::Series& s) { return column_dizuro_dtype(s.values); }); };
  cls.def_prop_ro("dtype", dtype);
  cls.def_prop_ro("dtypes", dtype);
  cls.def_prop_ro("nbytes", [](nb::handle self) {
    return read(self, [](const frame::Series& s) { return frame::column_nbytes(s.values, false); });
  });
  cls.def_prop_ro("hasnans", [](nb::handle self) { return read(self, series_has_missing); });
  cls.def_prop_ro("is_unique", [](nb::handle self) { return read(self, frame::series_is_unique); });
  cls.def_prop_ro("is_monotonic_increasing", [](nb::handle self) { return read(self, frame::series_is_monotonic_increasing); });
  cls.def_prop_ro("is_monotonic_decreasing", [](nb::handle self) { return read(self, frame::series_is_monotonic_decreasing); });
  cls.def_prop_rw(
      "index",
      [](nb::handle self) {
        SharedRef<PySeries> ref = extract_shared<PySeries>(self);
        return series_index_object(self, ref->value.index);
      },
      [](nb::handle self, nb::handle value) { set_index(self, value); },
      nb::for_setter(nb::arg("value").none()));
  cls.def_prop_ro("axes", [](nb::handle self) {
    nb::list out;
    out.append(read(self, [](const frame::Series& s) { return py_index_from_engine(s.index); }));
    return out;
  });
  cls.def_prop_rw(
      "name", [](nb::handle self) { return read(self, series_name_object); },
      [](nb::handle self, nb::handle value) { set_name(self, value); },
      nb::for_setter(nb::arg("value").none()));
  auto transposed = [](nb::handle self) {
    return read(self, [](const frame::Series& s) { return new_series_object(frame::series_clone(s)); });
  };
  cls.def_prop_ro("T", transposed);
  cls.def_prop_ro("t", transposed);
  cls.def_prop_ro("flags", [](nb::handle self) {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    return new_object(PyFlags{{}, true});
  });
  cls.def_prop_ro("attrs", [](nb::handle self) {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    return nb::dict();
  });

  cls.def_prop_ro("str", [](nb::handle self) {
    return read(self, [](const frame::Series& s) {
      if (!qualifies_for_str(s)) raise_attribute_error("Can only use .str accessor with string values!");
      return accessor<PySeriesStringMethods>(s);
    });
  });
  cls.def_prop_ro("dt", [](nb::handle self) {
    return read(self, [](const frame::Series& s) {
      switch (s.values.dtype().kind()) {
        case DTypeKind::Datetime64:
        case DTypeKind::Timedelta64: return accessor<PyDatetimeProperties>(s);
        case DTypeKind::Period: return accessor<PySeriesPeriodAccessor>(s);
        default: raise_attribute_error("Can only use .dt accessor with datetimelike values");
      }
    });
  });
  cls.def_prop_ro("cat", [](nb::handle self) {
    return read(self, [](const frame::Series& s) {
      if (!s.categorical && s.values.categories() == nullptr) raise_attribute_error("Can only use .cat accessor with a 'category' dtype");
      return accessor<PyCategoricalAccessor>(s);
    });
  });
  cls.def_prop_ro("list", [](nb::handle self) { return read(self, accessor<PyListAccessor>); });
  cls.def_prop_ro("struct", [](nb::handle self) { return read(self, accessor<PyStructAccessor>); });
  cls.def_prop_ro("sparse", [](nb::handle self) { return read(self, series_or_frame_accessor<PySparseAccessor>); });
  cls.def_prop_ro("plot", [](nb::handle self) { return read(self, series_or_frame_accessor<PyPlotAccessor>); });

  cls.def_prop_ro("loc", [](nb::handle self) { return new_indexer<PySeriesLoc>(self); });
  cls.def_prop_ro("iloc", [](nb::handle self) { return new_indexer<PySeriesILoc>(self); });
  cls.def_prop_ro("at", [](nb::handle self) { return new_indexer<PySeriesAt>(self); });
  cls.def_prop_ro("iat", [](nb::handle self) { return new_indexer<PySeriesIAt>(self); });
}

}  // namespace qv::py
