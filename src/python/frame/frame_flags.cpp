// The Flags class (a detached snapshot of a frame's duplicate-label switch), and
// DataFrame.flags, set_flags and attrs. The attrs dict lives in the object's instance
// dictionary and is never carried to results.
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "frame/select/select_dtypes.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_dtype_methods.h"
#include "python/module/objects.h"
#include "frame/select/axis_edits.h"

namespace qv::py {

namespace {
namespace frame_flags_local {

constexpr std::string_view kFlagKey = "allows_duplicate_labels";

nb::object not_implemented() { return nb::borrow(Py_NotImplemented); }

// ==: the left object is borrowed first (its borrow error is raised); a right object that is
// no Flags, or whose borrow cannot be taken, answers NotImplemented.
nb::object flags_eq(nb::handle self, nb::handle other) {
  SharedRef<PyFlags> left = extract_shared<PyFlags>(self);
  std::optional<SharedRef<PyFlags>> right = try_borrow_shared<PyFlags>(other);
  if (!right) return not_implemented();
  return nb::bool_(left->allows_duplicate_labels == (*right)->allows_duplicate_labels);
}

// !=: the negated truth of Python's own ==, so its fallbacks (reflection, identity) apply
// when == answers NotImplemented.
nb::object flags_ne(nb::handle self, nb::handle other) {
  nb::object eq = nb::steal(PyObject_RichCompare(self.ptr(), other.ptr(), Py_EQ));
  if (!eq.is_valid()) throw nb::python_error();
  const int truth = PyObject_IsTrue(eq.ptr());
  if (truth < 0) throw nb::python_error();
  return nb::bool_(truth == 0);
}

std::string flag_key(nb::handle key) {
  std::string text(arg_str(key, "key"));
  if (text != kFlagKey) raise_key_error(text);
  return text;
}

// The instance dictionary of a DataFrame object.
nb::dict instance_dict(nb::handle self) {
  nb::object d = nb::steal(PyObject_GenericGetDict(self.ptr(), nullptr));
  if (!d.is_valid()) throw nb::python_error();
  if (!PyDict_Check(d.ptr())) raise_type_error(fmt::format("'{}' object cannot be converted to 'PyDict'", type_name_of(d)));
  return nb::borrow<nb::dict>(d);
}

nb::object attrs_get(nb::handle self) {
  nb::dict d = instance_dict(self);
  PyObject* found = PyDict_GetItemString(d.ptr(), "_attrs");
  if (found == nullptr) {
    if (PyErr_Occurred()) throw nb::python_error();
    nb::dict fresh;
    d["_attrs"] = fresh;
    return fresh;
  }
  if (!PyDict_Check(found))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyDict'", type_name_of(found)));
  return nb::borrow(found);
}

void attrs_set(nb::handle self, nb::handle value) {
  // dict() first: a value it refuses leaves the old attrs in place.
  nb::object copy = nb::steal(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyDict_Type), value.ptr()));
  if (!copy.is_valid()) throw nb::python_error();
  nb::dict d = instance_dict(self);
  d["_attrs"] = copy;
}

nb::object set_flags(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.set_flags", {kw_only("copy"), kw_only("allows_duplicate_labels")});
  auto frame = extract_shared<PyDataFrame>(self);
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(0)) (void)arg_bool(a[0], "copy");
  std::optional<bool> allows = arg_opt_bool(a[1], "allows_duplicate_labels");
  frame::DataFrame out = [&] {
    try {
      return frame::frame_set_flags(frame->value, allows);
    } catch (const frame::FrameError& e) {
      raise_py(ExcClass::DuplicateLabelError, e.text().empty() ? e.message() : e.text());
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return wrap_frame_value(std::move(out));
}

}  // namespace frame_flags_local
}  // namespace

void define_flags_members(nb::class_<PyFlags>& cls) {
  using namespace frame_flags_local;
  cls.def(
      "__init__",
      [](PyFlags* self, nb::args args, nb::kwargs kwargs) {
        static const Signature sig("Flags", {pos("obj"), kw_only("allows_duplicate_labels")});
        BoundArgs a = sig.bind(args, kwargs);
        const bool allows = a.given(1) ? arg_bool(a[1], "allows_duplicate_labels") : true;
        new (self) PyFlags();
        self->allows_duplicate_labels = allows;
      },
      nb::sig("def __init__(self, obj=None, *, allows_duplicate_labels=True) -> None"));
  cls.def_prop_rw(
      "allows_duplicate_labels",
      [](nb::handle self) { return borrow_shared(*downcast<PyFlags>(self))->allows_duplicate_labels; },
      [](nb::handle self, nb::handle value) {
        const bool v = arg_bool(value, "allows_duplicate_labels");
        borrow_exclusive(*downcast<PyFlags>(self))->allows_duplicate_labels = v;
      },
      nb::for_setter(nb::arg("value").none()),
      "Whether the frame the flags were read from accepts repeated labels.");
  // Every Python value reaches the checks, None included: they raise the texts users expect.
  cls.def(
      "__getitem__",
      [](nb::handle self, nb::handle key) {
        flag_key(key);
        return borrow_shared(*downcast<PyFlags>(self))->allows_duplicate_labels;
      },
      nb::arg("key").none());
  cls.def(
      "__setitem__",
      [](nb::handle self, nb::handle key, nb::handle value) {
        flag_key(key);
        const bool v = arg_bool(value, "value");
        borrow_exclusive(*downcast<PyFlags>(self))->allows_duplicate_labels = v;
      },
      nb::arg("key").none(), nb::arg("value").none());
  cls.def(
      "__delitem__", [](nb::handle, nb::handle) { raise_not_implemented("can't delete item"); },
      nb::arg("key").none());
  cls.def("__repr__", [](nb::handle self) {
    const bool v = borrow_shared(*downcast<PyFlags>(self))->allows_duplicate_labels;
    return new_str(fmt::format("<Flags(allows_duplicate_labels={})>", v ? "True" : "False"));
  });
  cls.def(
      "__eq__", [](nb::handle self, nb::handle other) { return flags_eq(self, other); },
      nb::arg("other").none());
  cls.def(
      "__ne__", [](nb::handle self, nb::handle other) { return flags_ne(self, other); },
      nb::arg("other").none());
}

void define_frame_flags_attrs(nb::class_<PyDataFrame>& cls) {
  using namespace frame_flags_local;
  cls.def_prop_ro(
      "flags",
      [](nb::handle self) {
        PyFlags flags;
        flags.allows_duplicate_labels = extract_shared<PyDataFrame>(self)->value.allows_duplicate_labels;
        return new_object(std::move(flags));
      },
      "A new Flags object holding the frame's duplicate-label switch.");
  cls.def("set_flags", &set_flags, nb::sig("def set_flags(self, *, copy=False, allows_duplicate_labels=None)"),
          "Return a new DataFrame with the flags set; refusing duplicate labels checks both axes.");
  cls.def_prop_rw("attrs", &attrs_get, &attrs_set, nb::for_setter(nb::arg("value").none()),
                  "A dict of metadata kept on this object only.");
}

}  // namespace qv::py
