// DataFrame shape attributes, transpose and the objects bound to a frame (indexers and
// the sparse accessor).
#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "frame/model/column_labels.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_transpose.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_define_shape_local {

nb::object wrap(frame::DataFrame value) { return new_dataframe_object(std::move(value)); }

// The indexers are handed out even while the caller is inside a write: a refused borrow
// there is a broken invariant, not a user error.
template <class Indexer>
nb::object new_indexer(nb::handle self) {
  PyDataFrame* v = downcast<PyDataFrame>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::DataFrame);
  if (!v->borrow_flag.try_shared()) QV_PANIC("Already mutably borrowed");
  SharedRef<PyDataFrame> ref(*v, nb::borrow(self));
  return new_object(Indexer{{}, frame::frame_clone(ref->value), nb::borrow(self)});
}

}  // namespace frame_define_shape_local
}  // namespace

void define_frame_shape(FrameClass& cls) {
  using namespace frame_define_shape_local;
  cls.def("__len__", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    const std::uint64_t rows = frame::frame_row_count(ref->value);
    if (rows > static_cast<std::uint64_t>(std::numeric_limits<Py_ssize_t>::max()))
      raise_overflow_error("the row count does not fit a Python length");
    return static_cast<Py_ssize_t>(rows);
  });
  cls.def_prop_ro("ndim", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return 2;
  });
  cls.def_prop_ro(
      "shape",
      [](nb::handle self) {
        SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
        const auto [rows, cols] = frame::frame_shape(ref->value);
        return nb::make_tuple(rows, cols);
      },
      "Return the shape of the DataFrame as (rows, cols).");
  cls.def_prop_ro("size", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    const auto [rows, cols] = frame::frame_shape(ref->value);
    // rows x cols can pass 64 bits; Python's int holds the exact product.
    return nb::steal(PyNumber_Multiply(nb::int_(rows).ptr(), nb::int_(cols).ptr()));
  });
  cls.def_prop_ro("empty", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    if (frame::frame_row_count(ref->value) == 0) return true;
    return frame::frame_shape(ref->value).second == 0;
  });
  cls.def_prop_ro("T", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return wrap(py_frame_transpose(ref->value));
  });
  cls.def(
      "transpose",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("transpose", {kw_only("copy")}, /*var_args=*/true);
        BoundArgs a = sig.bind(args, kwargs);
        const std::size_t n = a.extra_args.is_valid() ? nb::len(a.extra_args) : 0;
        if (n >= 2 || (n == 1 && !a.extra_args[0].is_none()))
          raise_value_error("the 'axes' parameter is not supported in the dizuro implementation of transpose()");
        SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
        return wrap(py_frame_transpose(ref->value));
      },
      nb::sig("def transpose(self, *args, copy=None)"));
  cls.def(
      "swapaxes",
      [](nb::handle self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("swapaxes", {pos_required("axis1"), pos_required("axis2"), pos("copy")});
        BoundArgs a = sig.bind(args, kwargs);
        const std::uint64_t axis1 = arg_count(a[0], "axis1");
        const std::uint64_t axis2 = arg_count(a[1], "axis2");
        if (a.present(2)) arg_bool(a[2], "copy");
        if (axis1 >= 2 || axis2 >= 2)
          raise_value_error(fmt::format("No axis named {} for object type DataFrame", axis1 >= 2 ? axis1 : axis2));
        SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
        if (axis1 == axis2) return wrap(frame::frame_clone(ref->value));
        return wrap(py_frame_transpose(ref->value));
      },
      nb::sig("def swapaxes(self, axis1, axis2, copy=None)"));
  cls.def_prop_ro(
      "at", [](nb::handle self) { return new_indexer<PyDataFrameAt>(self); },
      "Access a single value for a row/column label pair.");
  cls.def_prop_ro(
      "iat", [](nb::handle self) { return new_indexer<PyDataFrameIAt>(self); },
      "Access a single value for a row/column pair by integer position.");
  cls.def_prop_ro(
      "loc", [](nb::handle self) { return new_indexer<PyDataFrameLoc>(self); },
      "Access a group of rows and columns by label(s) or a boolean array.");
  cls.def_prop_ro(
      "iloc", [](nb::handle self) { return new_indexer<PyDataFrameILoc>(self); },
      "Purely integer-location based indexing for selection by position\n\n"
      "``df.iloc[...] = value`` writes through to the frame.");
  cls.def_prop_ro("sparse", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return new_object(PySparseAccessor{{}, std::nullopt, frame::frame_clone(ref->value)});
  });
}

}  // namespace qv::py
