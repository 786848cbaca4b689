// DataFrame members of the dtype family: astype, infer_objects, convert_dtypes,
// select_dtypes, flags and attrs, copy and equals.
#include <string_view>

#include <fmt/format.h>

#include "frame/binary/frame_equals.h"
#include "frame/model/column_convert.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_dtype_methods.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_define_dtypes_local {

nb::object astype(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.astype", {pos_required("dtype"), pos("copy"), pos("errors")});
  auto frame = extract_shared<PyDataFrame>(self);
  BoundArgs a = sig.bind(args, kwargs);
  // Only the exact text "ignore" changes behaviour; `copy` is accepted and not used.
  const bool ignore = a.present(2) && arg_str(a[2], "errors") == "ignore";
  return wrap_frame_value(py_frame_astype(frame->value, a[0], ignore));
}

nb::object infer_objects(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.infer_objects", {pos("copy")});
  auto frame = extract_shared<PyDataFrame>(self);
  BoundArgs a = sig.bind(args, kwargs);
  (void)arg_opt_bool(a[0], "copy");
  try {
    return wrap_frame_value(frame::frame_infer_objects(frame->value));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object convert_dtypes(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.convert_dtypes",
                             {pos("infer_objects"), pos("convert_string"), pos("convert_integer"),
                              pos("convert_boolean"), pos("convert_floating"), pos("dtype_backend")});
  auto frame = extract_shared<PyDataFrame>(self);
  BoundArgs a = sig.bind(args, kwargs);
  bool switches[5];
  // None counts as not given.
  for (std::size_t i = 0; i < 5; ++i) switches[i] = a.present(i) ? arg_bool(a[i], sig.name_at(i)) : true;
  const std::string_view backend = a.present(5) ? arg_str(a[5], "dtype_backend") : "numpy_nullable";
  return wrap_frame_value(frame_convert_dtypes_checked(frame->value, switches[0], switches[1], switches[2],
                                                       switches[3], switches[4], backend));
}

nb::object select_dtypes(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.select_dtypes", {pos("include"), pos("exclude")});
  auto frame = extract_shared<PyDataFrame>(self);
  BoundArgs a = sig.bind(args, kwargs);
  return wrap_frame_value(py_frame_select_dtypes(frame->value, a[0], a[1]));
}

nb::object copy(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.copy", {pos("deep")});
  auto frame = extract_shared<PyDataFrame>(self);
  BoundArgs a = sig.bind(args, kwargs);
  const bool deep = a.given(0) ? arg_bool(a[0], "deep") : true;
  if (!deep) raise_not_supported("DataFrame.copy(deep=False) (a shallow copy sharing the original's data)");
  return wrap_frame_value(frame::frame_clone(frame->value));
}

nb::object equals(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.equals", {pos_required("other")});
  BoundArgs a = sig.bind(args, kwargs);
  const PyDataFrame& other = arg_object<PyDataFrame>(a[0], "other", "DataFrame");
  auto mine = extract_shared<PyDataFrame>(self);
  auto theirs = borrow_shared(other);
  return nb::bool_(frame::frame_equals(mine->value, theirs->value));
}

}  // namespace frame_define_dtypes_local
}  // namespace

nb::object wrap_frame_value(frame::DataFrame frame) {
  return new_object(PyDataFrame{{}, std::move(frame)});
}

void define_frame_dtype_conversions(nb::class_<PyDataFrame>& cls) {
  using namespace frame_define_dtypes_local;
  cls.def("astype", &astype, nb::sig("def astype(self, dtype, copy=None, errors='raise')"),
          "Cast every column, or the columns a dict names, to a dtype; errors='ignore' returns a copy "
          "when a cast fails.");
  cls.def("infer_objects", &infer_objects, nb::sig("def infer_objects(self, copy=None)"),
          "Re-infer the dtype of object columns from their values.");
  cls.def("convert_dtypes", &convert_dtypes,
          nb::sig("def convert_dtypes(self, infer_objects=True, convert_string=True, convert_integer=True, "
                  "convert_boolean=True, convert_floating=True, dtype_backend='numpy_nullable')"),
          "Move columns to the nullable dtypes (string, Int64, Float64, boolean).");
  cls.def("select_dtypes", &select_dtypes, nb::sig("def select_dtypes(self, include=None, exclude=None)"),
          "Return the columns whose dtype is included and not excluded.");
}

void define_frame_copy_equals(nb::class_<PyDataFrame>& cls) {
  using namespace frame_define_dtypes_local;
  cls.def("copy", &copy, nb::sig("def copy(self, deep=True)"),
          "Return a copy of this DataFrame.\n\nA shallow copy sharing the frame's data (deep=False) is "
          "refused, as for a Series.");
  cls.def("equals", &equals, nb::sig("def equals(self, other)"),
          "Whether two DataFrames hold the same shape, column names, row labels and values; missing "
          "values equal each other.");
}

void define_frame_dtypes(FrameClass& cls) {
  define_frame_dtype_conversions(cls);
  define_frame_flags_attrs(cls);
  define_frame_copy_equals(cls);
}

}  // namespace qv::py
