// pivot, melt, get_dummies, from_dummies and lreshape as module functions, and
// DataFrame.pivot and DataFrame.melt.
#include <array>
#include <optional>
#include <string>

#include "frame/model/data_frame.h"
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/combine_functions.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

// The bodies, one file each.
frame::DataFrame pivot_impl(const frame::DataFrame& frame, nb::handle columns, nb::handle index, nb::handle values);
frame::DataFrame melt_impl(const frame::DataFrame& frame, nb::handle id_vars, nb::handle value_vars,
                           std::optional<std::string> var_name, std::optional<std::string> value_name,
                           std::optional<std::int64_t> col_level, bool ignore_index);
nb::object get_dummies_function(nb::handle args, nb::handle kwargs);
nb::object from_dummies_function(nb::handle args, nb::handle kwargs);
nb::object lreshape_function(nb::handle args, nb::handle kwargs);

namespace {
namespace reshape_functions_local {

nb::handle arg_or_none(const BoundArgs& a, std::size_t i) { return a.given(i) ? a[i] : nb::handle(Py_None); }

std::optional<std::string> opt_text(nb::handle value, std::string_view name) {
  auto text = arg_opt_str(value, name);
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// Arguments after the frame, converted in signature order.
nb::object melt_body(const Signature& sig, nb::handle args, nb::handle kwargs, nb::handle self) {
  BoundArgs a = sig.bind(args, kwargs);
  const std::size_t o = self.is_valid() ? 0 : 1;
  nb::handle frame_obj = self.is_valid() ? self : a[0];
  PyDataFrame& value = arg_object<PyDataFrame>(frame_obj, "frame", "DataFrame");
  auto var_name = a.given(o + 2) ? opt_text(a[o + 2], "var_name") : std::nullopt;
  auto value_name = a.given(o + 3) ? opt_text(a[o + 3], "value_name") : std::nullopt;
  auto col_level = a.given(o + 4) ? arg_opt_i64(a[o + 4], "col_level") : std::nullopt;
  const bool ignore_index = arg_flag(a, o + 5, "ignore_index", true);
  SharedRef<PyDataFrame> ref = borrow_shared(value, nb::borrow(frame_obj));
  return new_dataframe_object(melt_impl(ref->value, arg_or_none(a, o), arg_or_none(a, o + 1), std::move(var_name),
                                        std::move(value_name), col_level, ignore_index));
}

nb::object pivot_body(const Signature& sig, nb::handle args, nb::handle kwargs, nb::handle self) {
  BoundArgs a = sig.bind(args, kwargs);
  const std::size_t o = self.is_valid() ? 0 : 1;
  nb::handle frame_obj = self.is_valid() ? self : a[0];
  PyDataFrame& value = arg_object<PyDataFrame>(frame_obj, "data", "DataFrame");
  SharedRef<PyDataFrame> ref = borrow_shared(value, nb::borrow(frame_obj));
  return new_dataframe_object(pivot_impl(ref->value, arg_or_none(a, o), arg_or_none(a, o + 1), arg_or_none(a, o + 2)));
}

nb::object pivot_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("pivot", {pos_required("data"), pos("columns"), pos("index"), pos("values")});
  return pivot_body(sig, args, kwargs, nb::handle());
}

nb::object melt_function(nb::handle args, nb::handle kwargs) {
  static const Signature sig("melt", {pos_required("frame"), pos("id_vars"), pos("value_vars"), pos("var_name"),
                                      pos("value_name"), pos("col_level"), pos("ignore_index")});
  return melt_body(sig, args, kwargs, nb::handle());
}

nb::object pivot_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.pivot", {pos("columns"), pos("index"), pos("values")});
  return pivot_body(sig, args, kwargs, self);
}

nb::object melt_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.melt", {pos("id_vars"), pos("value_vars"), pos("var_name"), pos("value_name"),
                                                pos("col_level"), pos("ignore_index")});
  return melt_body(sig, args, kwargs, self);
}

}  // namespace reshape_functions_local
}  // namespace

std::span<const PyMethodDef> reshape_function_defs() {
  using namespace reshape_functions_local;
  static const std::array<PyMethodDef, 5> table{{
      function_record<pivot_function>(
          "pivot",
          "pivot(data, columns=None, index=None, values=None)\n--\n\n"
          "Reshapes a long table into a wide one by the values of a columns column."),
      function_record<melt_function>(
          "melt",
          "melt(frame, id_vars=None, value_vars=None, var_name=None, value_name=None, col_level=None, "
          "ignore_index=True)\n--\n\n"
          "Turns a wide table into a long one: id columns, a variable column and a value column."),
      function_record<get_dummies_function>(
          "get_dummies",
          "get_dummies(data, prefix=None, prefix_sep=\"_\", dummy_na=False, columns=None, drop_first=False, "
          "dtype=None)\n--\n\n"
          "One indicator column per distinct value of each encoded variable."),
      function_record<from_dummies_function>(
          "from_dummies",
          "from_dummies(data, sep=None, default_category=None)\n--\n\n"
          "The name of the indicator column holding each row's 1, per variable."),
      function_record<lreshape_function>(
          "lreshape",
          "lreshape(data, groups, dropna=True)\n--\n\n"
          "Stacks groups of columns into long form, one copy of the table per group position."),
  }};
  return table;
}

void define_frame_pivot_melt(FrameClass& cls) {
  using namespace reshape_functions_local;
  cls.def("pivot", &pivot_method, nb::sig("def pivot(self, columns=None, index=None, values=None)"));
  cls.def("melt", &melt_method,
          nb::sig("def melt(self, id_vars=None, value_vars=None, var_name=None, value_name=None, col_level=None, "
                  "ignore_index=True)"));
}

}  // namespace qv::py
