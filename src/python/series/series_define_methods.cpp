// Series copies, casts and small methods: copy, view, transpose, swapaxes, set_flags,
// astype, infer_objects, convert_dtypes, pop, repeat, equals, factorize, unique,
// duplicated, add_prefix, add_suffix and memory_usage.
#include <Python.h>

#include <cstdint>
#include <limits>
#include <new>

#include <fmt/format.h>

#include "columnar/gather/gather.h"
#include "columnar/sort/position_sort.h"
#include "frame/model/column_convert.h"
#include "frame/model/infer_objects.h"
#include "frame/model/series_methods.h"
#include "frame/select/series_duplicates.h"
#include "index/categorical_index.h"
#include "index/factorize.h"
#include "index/index_edit.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_dtype_methods.h"
#include "python/frame/frame_numpy_members.h"
#include "python/index/axis_objects.h"
#include "python/index/keep_arg.h"
#include "python/module/new_objects.h"
#include "frame/reductions/column_bytes.h"
#include "python/module/objects.h"
#include "python/series/series_astype.h"
#include "python/series/series_values.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_define_methods_local {

template <class F>
nb::object engine_call(F&& f) {
  try {
    return new_series_object(f());
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object clone_of(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(frame::series_clone(ref->value));
}

nb::object copy(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.copy", {pos("deep")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(0) && !arg_bool(a[0], "deep")) {
    raise_not_supported("Series.copy(deep=False) (a shallow copy sharing the original's data)");
  }
  return clone_of(self);
}

nb::object view(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.view", {pos("dtype")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.present(0)) {
    arg_str(a[0], "dtype");
    raise_not_supported("Series.view(dtype=...)");
  }
  return clone_of(self);
}

nb::object transpose(nb::handle self, nb::args args, nb::kwargs kwargs) {
  if (nb::len(args) != 0)
    raise_value_error("the 'axes' parameter is not supported in the dizuro implementation of transpose()");
  check_unexpected_kwargs("transpose", kwargs);
  return clone_of(self);
}

nb::object swapaxes(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.swapaxes", {pos_required("axis1"), pos_required("axis2"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::uint64_t axis1 = arg_count(a[0], "axis1");
  const std::uint64_t axis2 = arg_count(a[1], "axis2");
  if (a.given(2)) arg_opt_bool(a[2], "copy");
  if (axis1 != 0 || axis2 != 0)
    raise_value_error(fmt::format("No axis named {} for object type Series", axis1 != 0 ? axis1 : axis2));
  return clone_of(self);
}

nb::object set_flags(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.set_flags", {kw_only("copy"), kw_only("allows_duplicate_labels")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(0)) arg_bool(a[0], "copy");
  std::optional<bool> allows = a.given(1) ? arg_opt_bool(a[1], "allows_duplicate_labels") : std::nullopt;
  if (allows == false) raise_not_supported("Series.set_flags(allows_duplicate_labels=...)");
  return clone_of(self);
}

nb::object astype(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.astype", {pos_required("dtype"), pos("copy"), pos("errors")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view errors = a.given(2) ? arg_str(a[2], "errors") : std::string_view("raise");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(py_series_astype(ref->value, a[0], errors));
}

nb::object infer_objects(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.infer_objects", {pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(0)) arg_opt_bool(a[0], "copy");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return engine_call([&] { return frame::series_infer_objects(ref->value); });
}

nb::object convert_dtypes(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.convert_dtypes",
                             {pos("infer_objects"), pos("convert_string"), pos("convert_integer"),
                              pos("convert_boolean"), pos("convert_floating"), pos("dtype_backend")});
  BoundArgs a = sig.bind(args, kwargs);
  auto flag = [&](std::size_t i) { return a.given(i) ? arg_bool(a[i], sig.name_at(i)) : true; };
  const bool f0 = flag(0), f1 = flag(1), f2 = flag(2), f3 = flag(3), f4 = flag(4);
  const std::string_view backend = a.given(5) ? arg_str(a[5], "dtype_backend") : std::string_view("numpy_nullable");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(series_convert_dtypes_checked(ref->value, f0, f1, f2, f3, f4, backend));
}

// Swaps the new value in only after the engine gave it; on any error every row stays.
nb::object pop(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.pop", {pos_required("item")});
  BoundArgs a = sig.bind(args, kwargs);
  PySeries* v = downcast<PySeries>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::Series);
  ExclusiveRef<PySeries> ref = borrow_exclusive(*v, nb::borrow(self));
  const IndexLabel label = py_to_index_label(a[0]);
  std::pair<frame::Series, Scalar> popped = [&] {
    try {
      return frame::series_pop(ref->value, label);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  nb::object value = engine_scalar_to_py(popped.second);
  ref->value = std::move(popped.first);
  return value;
}

// The count a repeat may use: not negative, and the output within reach of memory.
std::uint64_t repeat_positions(std::uint64_t rows, std::int64_t repeats) {
  if (repeats < 0) raise_value_error("negative dimensions are not allowed");
  const auto count = static_cast<std::uint64_t>(repeats);
  std::uint64_t total = 0;
  constexpr const char* kTooBig =
      "array is too big; `arr.size * arr.dtype.itemsize` is larger than the maximum possible size.";
  if (__builtin_mul_overflow(rows, count, &total) || total > std::numeric_limits<std::uint64_t>::max() / 16)
    raise_value_error(kTooBig);
  try {
    std::vector<std::uint64_t> probe;
    probe.reserve(total);
  } catch (const std::bad_alloc&) {
    raise_value_error(kTooBig);
  } catch (const std::length_error&) {
    raise_value_error(kTooBig);
  }
  return count;
}

nb::object repeat(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.repeat", {pos_required("repeats"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t repeats = arg_i64(a[0], "repeats");
  if (a.present(1))
    raise_value_error("the 'axis' parameter is not supported in the dizuro implementation of repeat()");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const std::uint64_t count = repeat_positions(index::index_len(ref->value.index), repeats);
  return engine_call([&] { return frame::series_repeat(ref->value, count); });
}

bool equals(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.equals", {pos_required("other")});
  BoundArgs a = sig.bind(args, kwargs);
  PySeries& other = arg_object<PySeries>(a[0], "other", "Series");
  SharedRef<PySeries> left = extract_shared<PySeries>(self);
  SharedRef<PySeries> right = borrow_shared(other, nb::borrow(a[0]));
  return frame::series_equals(left->value, right->value);
}

// The values as labels; a missing value becomes the Null label every missing value shares.
index::Index value_labels(const frame::Series& s) {
  const std::vector<Scalar> values = frame::series_ravel_values(s);
  std::vector<IndexLabel> labels;
  labels.reserve(values.size());
  for (const Scalar& v : values) labels.push_back(v.is_missing() ? IndexLabel::null() : types::scalar_to_index_label(v));
  return index::index_new(std::move(labels));
}

nb::object factorize(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.factorize", {pos("sort"), pos("use_na_sentinel")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool sort = a.given(0) ? arg_bool(a[0], "sort") : false;
  const bool na_sentinel = a.given(1) ? arg_bool(a[1], "use_na_sentinel") : true;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  index::IndexFactorization f = [&] {
    try {
      return index::index_factorize_codes(value_labels(ref->value));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  std::span<const IndexLabel> uniques = index::index_values_slice(f.uniques);
  std::vector<IndexLabel> out_labels(uniques.begin(), uniques.end());
  if (sort) {
    std::vector<std::uint64_t> order(uniques.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    columnar::stable_sort_positions(order, [&](std::uint64_t x, std::uint64_t y) {
      return types::label_cmp(uniques[x], uniques[y]) < 0;
    });
    std::vector<std::int64_t> remap(order.size());
    for (std::uint64_t r = 0; r < order.size(); ++r) {
      remap[order[r]] = static_cast<std::int64_t>(r);
      out_labels[r] = uniques[order[r]];
    }
    for (std::int64_t& c : f.codes) {
      if (c >= 0) c = remap[static_cast<std::uint64_t>(c)];
    }
  }
  if (!na_sentinel) {
    // The missing value takes its own code after the present values.
    bool any_missing = false;
    for (std::int64_t& c : f.codes) {
      if (c < 0) {
        c = static_cast<std::int64_t>(out_labels.size());
        any_missing = true;
      }
    }
    if (any_missing) out_labels.push_back(IndexLabel::null(types::NullKind::NaN));
  }
  nb::object codes = i64_vec_to_numpy(f.codes, "int64");
  return nb::make_tuple(codes, py_index_from_engine(index::index_new(std::move(out_labels))));
}

nb::object unique(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& s = ref->value;
  const index::DuplicateMask mask = [&] {
    try {
      const index::Index held = value_labels(s);
      std::span<const IndexLabel> labels = index::index_values_slice(held);
      return index::label_slice_duplicated(std::vector<IndexLabel>(labels.begin(), labels.end()),
                                           index::DuplicateKeep::First);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  std::vector<std::uint64_t> first;
  for (std::uint64_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == 0) first.push_back(i);
  }
  try {
    return column_to_numpy(columnar::column_take(s.values, first));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object duplicated(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.duplicated", {pos("keep")});
  BoundArgs a = sig.bind(args, kwargs);
  const index::DuplicateKeep keep = parse_keep(a.present(0) ? a[0] : nb::handle());
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return engine_call([&] { return frame::series_duplicated(ref->value, keep); });
}

template <bool Prefix>
nb::object add_affix(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig(Prefix ? "Series.add_prefix" : "Series.add_suffix",
                             {pos_required(Prefix ? "prefix" : "suffix"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string_view text = arg_str(a[0], Prefix ? "prefix" : "suffix");
  check_series_axis(a[1]);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return engine_call([&] {
    return Prefix ? frame::series_add_prefix(ref->value, text) : frame::series_add_suffix(ref->value, text);
  });
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

nb::object memory_usage(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.memory_usage", {pos("index"), pos("deep")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool with_index = a.given(0) ? arg_bool(a[0], "index") : true;
  const bool deep = a.given(1) ? arg_bool(a[1], "deep") : false;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& s = ref->value;
  const std::uint64_t value_bytes = frame::column_nbytes(s.values, false);
  std::uint64_t total = value_bytes;
  if (deep) {
    if (std::optional<std::uint64_t> n = column_deep_bytes(s.values)) total = *n;
  }
  if (with_index) {
    std::uint64_t labels = 0;
    if (std::optional<index::RangeSpan> span = s.index.range_span()) {
      nb::object range = nb::steal(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyRange_Type), "LLL",
                                                          static_cast<long long>(span->start),
                                                          static_cast<long long>(span->stop),
                                                          static_cast<long long>(span->step)));
      if (!range.is_valid()) throw nb::python_error();
      labels = py_getsizeof(nb::module_::import_("sys"), range);
    } else if (std::optional<std::uint64_t> n = deep ? index_deep_bytes(s.index) : std::nullopt) {
      labels = *n;
    } else {
      const std::uint64_t all = frame::series_total_bytes(s);
      labels = all > value_bytes ? all - value_bytes : 0;
    }
    total = add_sat(total, labels);
  }
  return nb::int_(total);
}

}  // namespace series_define_methods_local
}  // namespace

void define_series_methods(SeriesClass& cls) {
  using namespace series_define_methods_local;
  cls.def("copy", &copy, nb::sig("def copy(self, deep=True)"));
  cls.def("view", &view, nb::sig("def view(self, dtype=None)"));
  cls.def("transpose", &transpose, nb::sig("def transpose(self, *args, **kwargs)"));
  cls.def("swapaxes", &swapaxes, nb::sig("def swapaxes(self, axis1, axis2, copy=None)"));
  cls.def("set_flags", &set_flags, nb::sig("def set_flags(self, *, copy=False, allows_duplicate_labels=None)"));
  cls.def("astype", &astype, nb::sig("def astype(self, dtype, copy=None, errors='raise')"));
  cls.def("infer_objects", &infer_objects, nb::sig("def infer_objects(self, copy=None)"));
  cls.def("convert_dtypes", &convert_dtypes,
          nb::sig("def convert_dtypes(self, infer_objects=True, convert_string=True, convert_integer=True, "
                  "convert_boolean=True, convert_floating=True, dtype_backend='numpy_nullable')"));
  cls.def("pop", &pop, nb::sig("def pop(self, item)"));
  cls.def("repeat", &repeat, nb::sig("def repeat(self, repeats, axis=None)"));
  cls.def("equals", &equals, nb::sig("def equals(self, other)"));
  cls.def("factorize", &factorize, nb::sig("def factorize(self, sort=False, use_na_sentinel=True)"));
  cls.def("unique", &unique, nb::sig("def unique(self)"));
  cls.def("duplicated", &duplicated, nb::sig("def duplicated(self, keep=None)"));
  cls.def("add_prefix", &add_affix<true>, nb::sig("def add_prefix(self, prefix, axis=None)"));
  cls.def("add_suffix", &add_affix<false>, nb::sig("def add_suffix(self, suffix, axis=None)"));
  cls.def("memory_usage", &memory_usage, nb::sig("def memory_usage(self, index=True, deep=False)"));
}

}  // namespace qv::py
