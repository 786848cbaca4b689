// numpy's __array_ufunc__ protocol for Series and DataFrame. The steps run in a fixed
// order and the first that answers ends the call: operator methods, the engine square
// root, out= targets, reductions, label alignment, then numpy on unwrapped arrays.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include <nanobind/stl/string.h>

#include "frame/elementwise/clip_ops.h"
#include "frame/model/column_labels.h"
#include "frame/model/series_utils.h"
#include "frame/model/set_columns.h"
#include "index/index_meta.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_getitem.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/ndframe_ufunc.h"
#include "python/operators/operand_scalars.h"

namespace qv::py {

namespace {
namespace ndframe_ufunc_local {

using frame::DataFrame;
using frame::Series;

struct DunderPair {
  std::string_view ufunc, forward, reflected;
};
constexpr DunderPair kDunders[] = {
    {"add", "__add__", "__radd__"},
    {"subtract", "__sub__", "__rsub__"},
    {"multiply", "__mul__", "__rmul__"},
    {"divide", "__truediv__", "__rtruediv__"},
    {"true_divide", "__truediv__", "__rtruediv__"},
    {"floor_divide", "__floordiv__", "__rfloordiv__"},
    {"remainder", "__mod__", "__rmod__"},
    {"power", "__pow__", "__rpow__"},
    {"divmod", "__divmod__", "__rdivmod__"},
    {"matmul", "__matmul__", "__rmatmul__"},
    {"bitwise_and", "__and__", "__rand__"},
    {"bitwise_or", "__or__", "__ror__"},
    {"bitwise_xor", "__xor__", "__rxor__"},
    {"greater", "__gt__", "__lt__"},
    {"less", "__lt__", "__gt__"},
    {"greater_equal", "__ge__", "__le__"},
    {"less_equal", "__le__", "__ge__"},
    {"equal", "__eq__", "__eq__"},
    {"not_equal", "__ne__", "__ne__"},
    {"negative", "__neg__", "__neg__"},
    {"positive", "__pos__", "__pos__"},
    {"absolute", "__abs__", "__abs__"},
};

bool is_series(nb::handle h) { return downcast<PySeries>(h) != nullptr; }
bool is_frame(nb::handle h) { return downcast<PyDataFrame>(h) != nullptr; }
bool is_labelled(nb::handle h) { return is_series(h) || is_frame(h); }

bool any_input_is_series(const nb::list& inputs) {
  for (nb::handle item : inputs)
    if (is_series(item)) return true;
  return false;
}
bool any_input_is_dataframe(const nb::list& inputs) {
  for (nb::handle item : inputs)
    if (is_frame(item)) return true;
  return false;
}

Series series_copy(nb::handle h) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(h);
  return frame::series_clone(ref->value);
}

nb::dict kwargs_copy_or_empty(nb::handle kwargs) {
  if (!kwargs.is_valid() || kwargs.is_none()) return nb::dict();
  return nb::borrow<nb::dict>(nb::handle(kwargs).attr("copy")());
}

nb::object call_with(nb::handle fn, nb::handle args, nb::handle kwargs) {
  PyObject* r = PyObject_Call(fn.ptr(), args.ptr(), kwargs.is_valid() && !kwargs.is_none() ? kwargs.ptr() : nullptr);
  if (r == nullptr) throw nb::python_error();
  return nb::steal(r);
}

// The ufunc's method named by the call (`__call__`, `reduce`, `outer` …).
nb::object call_ufunc_method(nb::handle ufunc, std::string_view method, nb::handle inputs, nb::handle kwargs) {
  nb::object fn = nb::getattr(ufunc, nb::str(method.data(), method.size()));
  return call_with(fn, inputs, kwargs);
}

void numpy_copyto(nb::handle numpy, nb::handle target, nb::handle source, nb::handle kwargs) {
  call_with(numpy.attr("copyto"), nb::make_tuple(target, source), kwargs);
}

// The operator method of self the ufunc stands for, or nothing.
std::optional<nb::object> ufunc_dunder_dispatch(nb::handle self, std::string_view name, const nb::list& inputs) {
  const DunderPair* entry = nullptr;
  for (const DunderPair& d : kDunders)
    if (d.ufunc == name) entry = &d;
  if (entry == nullptr) return std::nullopt;
  const std::size_t n = inputs.size();
  std::string_view method;
  nb::tuple call_args;
  if (n >= 1 && inputs[0].is(self)) {
    method = entry->forward;
    call_args = n >= 2 ? nb::make_tuple(inputs[1]) : nb::tuple();
  } else if (n == 2 && inputs[1].is(self)) {
    method = entry->reflected;
    call_args = nb::make_tuple(inputs[0]);
  } else {
    return std::nullopt;
  }
  PyObject* bound = PyObject_GetAttrString(self.ptr(), std::string(method).c_str());
  if (bound == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return call_with(nb::steal(bound), call_args, nb::handle());
}

// The engine's square root of an int64 or float64 Series without a narrow width.
std::optional<nb::object> engine_sqrt(nb::handle self) {
  if (!is_series(self)) return std::nullopt;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const Series& s = ref->value;
  const types::DType d = frame::series_dtype(s);
  if (!d.is(types::DTypeKind::Int64) && !d.is(types::DTypeKind::Float64)) return std::nullopt;
  if (s.values.narrow_width()) return std::nullopt;
  return new_series_object(with_engine_errors([&] { return frame::series_sqrt(s); }));
}

nb::object reduce_by_method(nb::handle self, std::string_view name, nb::handle kwargs) {
  const char* reducer = name == "add" ? "sum" : name == "multiply" ? "prod" : name == "maximum" ? "max"
                      : name == "minimum" ? "min" : nullptr;
  if (reducer == nullptr) return nb::object();
  nb::dict kw = kwargs_copy_or_empty(kwargs);
  if (is_frame(self)) {
    kw["numeric_only"] = false;
    if (!kw.contains("axis")) kw["axis"] = 0;
  }
  kw["skipna"] = false;
  return call_with(self.attr(reducer), nb::tuple(), kw);
}

// Whether two labelled inputs already carry the same labels, so that aligning them
// would give them back unchanged.
bool same_labels(nb::handle a, nb::handle b) {
  if (is_series(a) && is_series(b)) {
    SharedRef<PySeries> ra = extract_shared<PySeries>(a);
    SharedRef<PySeries> rb = extract_shared<PySeries>(b);
    return index::index_equals(ra->value.index, rb->value.index) && index::index_is_unique(ra->value.index);
  }
  if (is_frame(a) && is_frame(b)) {
    SharedRef<PyDataFrame> ra = extract_shared<PyDataFrame>(a);
    SharedRef<PyDataFrame> rb = extract_shared<PyDataFrame>(b);
    return index::index_equals(ra->value.index, rb->value.index) && index::index_is_unique(ra->value.index) &&
           frame::frame_column_names(ra->value) == frame::frame_column_names(rb->value);
  }
  return false;
}

nb::object align_outer(nb::handle a, nb::handle b) {
  nb::dict kw;
  kw["join"] = "outer";
  return call_with(a.attr("align"), nb::make_tuple(b), kw);
}

// Every labelled input onto the outer union of all their labels.
void align_labelled_inputs(nb::list& inputs) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (is_labelled(inputs[i])) positions.push_back(i);
  if (positions.size() < 2) return;
  bool all_same = true;
  for (std::size_t k = 1; k < positions.size() && all_same; ++k)
    all_same = same_labels(inputs[positions[0]], inputs[positions[k]]);
  if (all_same) return;
  const std::size_t p0 = positions[0];
  for (std::size_t k = 1; k < positions.size(); ++k) {
    nb::object pair = align_outer(inputs[p0], inputs[positions[k]]);
    inputs[p0] = pair[0];
    inputs[positions[k]] = pair[1];
  }
  for (std::size_t k = 1; k < positions.size(); ++k) {
    nb::object pair = align_outer(inputs[positions[k]], inputs[p0]);
    inputs[positions[k]] = pair[0];
  }
}

nb::object ufunc_template_input(nb::handle self, const nb::list& inputs) {
  for (nb::handle item : inputs)
    if (is_labelled(item)) return nb::borrow(item);
  return nb::borrow(self);
}

nb::object wrap_like_template(nb::handle result, const UfuncMask& mask, nb::handle tmpl) {
  if (is_frame(tmpl)) return wrap_ufunc_result_like(result, mask, extract_dataframe_clone(tmpl));
  return wrap_ufunc_result_like(result, mask, series_copy(tmpl));
}

// A single-input call on a frame: column by column through Series, so each column keeps
// its own dtype and nullable handling.
nb::object frame_columnwise(nb::handle ufunc, nb::handle tmpl_obj) {
  const DataFrame tmpl = extract_dataframe_clone(tmpl_obj);
  DataFrame out = frame::frame_clone(tmpl);
  const std::uint64_t cols = frame::frame_shape(tmpl).second;
  for (std::uint64_t i = 0; i < cols; ++i) {
    nb::object column = new_series_object(with_engine_errors([&] { return py_frame_column_at(tmpl, i); }));
    nb::object result = ufunc(column);
    if (!is_series(result)) raise_class_mismatch(result, ClassId::Series);
    columnar::Column values = columnar::column_clone(series_copy(result).values);
    out = with_engine_errors([&] { return frame::frame_isetitem(out, i, std::move(values)); });
  }
  return new_dataframe_object(std::move(out));
}

index::LabelName common_name(const std::vector<index::LabelName>& names) {
  if (names.empty()) return index::LabelName{};
  for (std::size_t i = 1; i < names.size(); ++i)
    if (!index::label_name_eq(names[i], names[0])) return index::LabelName{};
  return index::label_name_clone(names[0]);
}

bool type_name_ends_with_index(nb::handle obj) {
  const std::string name = py_type_name(obj);
  return name.size() >= 5 && name.compare(name.size() - 5, 5, "Index") == 0;
}

nb::object series_template_call(nb::handle ufunc, std::string_view name, std::string_view method, std::uint64_t nin,
                                std::uint64_t nout, const nb::list& inputs, nb::handle kwargs, bool no_kwargs,
                                nb::handle tmpl_obj) {
  UfuncMask mask;
  std::vector<index::LabelName> names;
  const bool float_unary = nout == 1 && nin == 1 && method == "__call__" && no_kwargs && inputs.size() == 1 &&
                           is_series(inputs[0]) && is_float_unary_ufunc(name);
  if (float_unary) {
    // numpy reads the Series' own values and allocates only its result.
    std::optional<nb::object> view;
    index::LabelName series_name;
    {
      SharedRef<PySeries> ref = extract_shared<PySeries>(inputs[0]);
      view = series_f64_readonly_view(ref->value);
      series_name = index::label_name_clone(ref->value.name);
    }
    if (view) {
      const Series tmpl = series_copy(tmpl_obj);
      // numpy's own ufuncs keep no reference to their output: write into the result column.
      if (PyObject_IsInstance(ufunc.ptr(), nb::module_::import_("numpy").attr("ufunc").ptr()) == 1) {
        const std::uint64_t rows = nb::len(*view);
        if (std::optional<columnar::Column> column = unary_ufunc_into_column(ufunc, *view, rows)) {
          return new_series_object(with_engine_errors([&] {
            return frame::series_new(std::move(series_name), index::index_clone(tmpl.index), std::move(*column));
          }));
        }
      }
      nb::object result = call_ufunc_method(ufunc, "__call__", nb::make_tuple(*view), nb::handle());
      return wrap_series_ufunc_result(result, method, mask, series_name, tmpl);
    }
  }
  nb::list converted;
  nb::object first_array;
  for (nb::handle item : inputs) {
    if (is_series(item)) {
      SharedRef<PySeries> ref = extract_shared<PySeries>(item);
      names.push_back(index::label_name_clone(ref->value.name));
      nb::object array = series_to_ufunc_array(ref->value, name, mask);
      if (!first_array.is_valid()) first_array = array;
      converted.append(array);
    } else if (type_name_ends_with_index(item)) {
      names.push_back(py_to_label_name(item.attr("name")));
      converted.append(item);
    } else {
      converted.append(item);
    }
  }
  nb::tuple args(converted);
  nb::object result;
  if (float_unary && first_array.attr("dtype").attr("char").equal(nb::str("d"))) {
    // numpy writes into the array made for this call instead of allocating another.
    nb::dict kw;
    kw["out"] = first_array;
    result = call_ufunc_method(ufunc, "__call__", args, kw);
  } else {
    result = call_ufunc_method(ufunc, method, args, no_kwargs ? nb::handle() : kwargs);
  }
  const index::LabelName result_name = common_name(names);
  const Series tmpl = series_copy(tmpl_obj);
  if (nout > 1) {
    nb::list items;
    for (nb::handle item : result) items.append(wrap_series_ufunc_result(item, method, mask, result_name, tmpl));
    return nb::tuple(items);
  }
  return wrap_series_ufunc_result(result, method, mask, result_name, tmpl);
}

}  // namespace ndframe_ufunc_local
}  // namespace

bool is_float_unary_ufunc(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "exp",     "log",     "sin",     "cos",     "tan",     "exp2",    "log2",    "sinh",
      "cosh",    "tanh",    "cbrt",    "rint",    "ceil",    "fabs",    "expm1",   "log10",
      "log1p",   "floor",   "trunc",   "arcsin",  "arccos",  "arctan",  "square",  "arcsinh",
      "arccosh", "arctanh", "degrees", "radians", "deg2rad", "rad2deg", "reciprocal"};
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

nb::object array_ufunc(nb::handle self, nb::handle ufunc, std::string_view method, nb::handle inputs_obj,
                       nb::handle kwargs) {
  using namespace ndframe_ufunc_local;
  nb::list inputs;
  for (nb::handle item : inputs_obj) inputs.append(item);

  nb::object name_obj = ufunc.attr("__name__");
  if (!PyUnicode_Check(name_obj.ptr()))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", py_type_name(name_obj)));
  const std::string name = nb::cast<std::string>(name_obj);
  const std::uint64_t nin = py_count(ufunc.attr("nin"));
  const std::uint64_t nout = py_count(ufunc.attr("nout"));
  const bool no_kwargs = !kwargs.is_valid() || kwargs.is_none() || nb::len(kwargs) == 0;

  if (method == "__call__" && nin <= 2 && no_kwargs) {
    if (auto answer = ufunc_dunder_dispatch(self, name, inputs)) return std::move(*answer);
  }
  if (name == "sqrt" && method == "__call__" && no_kwargs && inputs.size() == 1 && inputs[0].is(self)) {
    if (auto answer = engine_sqrt(self)) return std::move(*answer);
  }
  if (any_input_is_series(inputs) && any_input_is_dataframe(inputs))
    raise_not_implemented(
        fmt::format("Cannot apply ufunc {} to mixed DataFrame and Series inputs.", nb::repr(ufunc).c_str()));
  nb::module_ numpy = nb::module_::import_("numpy");

  if (!no_kwargs && nb::borrow<nb::dict>(kwargs).contains("out")) {
    nb::dict rest = kwargs_copy_or_empty(kwargs);
    nb::object out = rest["out"];
    PyDict_DelItemString(rest.ptr(), "out");
    nb::object where;
    if (rest.contains("where")) {
      where = rest["where"];
      PyDict_DelItemString(rest.ptr(), "where");
    }
    nb::object result = call_ufunc_method(ufunc, method, nb::tuple(inputs), rest);
    nb::object target = out;
    if (PyTuple_Check(out.ptr())) {
      if (nb::len(out) != 1) raise_not_implemented("out= with several arrays");
      target = out[0];
    }
    nb::dict copy_kwargs;
    if (where.is_valid()) copy_kwargs["where"] = where;
    numpy_copyto(numpy, target, numpy.attr("asarray")(result), copy_kwargs);
    return wrap_like_template(target, UfuncMask{}, self);
  }

  if (method == "reduce" && inputs.size() == 1 && inputs[0].is(self)) {
    if (nb::object answer = reduce_by_method(self, name, kwargs); answer.is_valid()) return answer;
  }

  align_labelled_inputs(inputs);
  nb::object tmpl = ufunc_template_input(self, inputs);

  if (is_frame(tmpl)) {
    if (method == "__call__" && nout == 1 && inputs.size() == 1 && no_kwargs) return frame_columnwise(ufunc, tmpl);
    nb::list converted;
    for (nb::handle item : inputs) converted.append(is_frame(item) ? numpy.attr("asarray")(item) : nb::borrow(item));
    nb::object result = call_ufunc_method(ufunc, method, nb::tuple(converted), no_kwargs ? nb::handle() : kwargs);
    return wrap_like_template(result, UfuncMask{}, tmpl);
  }
  return series_template_call(ufunc, name, method, nin, nout, inputs, kwargs, no_kwargs, tmpl);
}

}  // namespace qv::py
