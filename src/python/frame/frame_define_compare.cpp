// Comparison methods and operators of DataFrame. The operators never answer
// NotImplemented: every operand is compared or refused here.
#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_compare_dispatch.h"

namespace qv::py {

namespace {
namespace frame_define_compare_local {

using columnar::CompareOp;

struct CompareEntry {
  const char* method;
  const char* slot;
  const char* sig;
  CompareOp op;
};

constexpr CompareEntry kEntries[] = {
    {"eq", "__eq__", "def eq(self, other, axis=None, level=None)", CompareOp::Eq},
    {"ne", "__ne__", "def ne(self, other, axis=None, level=None)", CompareOp::Ne},
    {"lt", "__lt__", "def lt(self, other, axis=None, level=None)", CompareOp::Lt},
    {"le", "__le__", "def le(self, other, axis=None, level=None)", CompareOp::Le},
    {"gt", "__gt__", "def gt(self, other, axis=None, level=None)", CompareOp::Gt},
    {"ge", "__ge__", "def ge(self, other, axis=None, level=None)", CompareOp::Ge},
};

nb::object method_body(const CompareEntry& e, nb::handle self, nb::args args, nb::kwargs kwargs) {
  // One parser per method: its name shows in the binding errors.
  static const Signature sigs[] = {
      Signature("eq", {pos_required("other"), pos("axis"), pos("level")}),
      Signature("ne", {pos_required("other"), pos("axis"), pos("level")}),
      Signature("lt", {pos_required("other"), pos("axis"), pos("level")}),
      Signature("le", {pos_required("other"), pos("axis"), pos("level")}),
      Signature("gt", {pos_required("other"), pos("axis"), pos("level")}),
      Signature("ge", {pos_required("other"), pos("axis"), pos("level")}),
  };
  const Signature& sig = sigs[&e - kEntries];
  BoundArgs a = sig.bind(args, kwargs);
  frame::DataFrame result = [&] {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return frame_flex_compare(ref->value, a[0], a[1], a[2], e.op);
  }();
  return new_dataframe_object(std::move(result));
}

nb::object slot_body(CompareOp op, nb::handle self, nb::handle other) {
  frame::DataFrame result = [&] {
    // A frame being changed raises the borrow error rather than declining.
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return frame_compare_dispatch(ref->value, other, op);
  }();
  return new_dataframe_object(std::move(result));
}

}  // namespace frame_define_compare_local
}  // namespace

void define_frame_compare(FrameClass& cls) {
  using namespace frame_define_compare_local;
  for (const CompareEntry& e : kEntries) {
    const CompareEntry* entry = &e;
    cls.def(e.method,
            [entry](nb::handle self, nb::args args, nb::kwargs kwargs) {
              return method_body(*entry, self, std::move(args), std::move(kwargs));
            },
            nb::sig(e.sig));
    const CompareOp op = e.op;
    cls.def(e.slot, [op](nb::handle self, nb::handle other) { return slot_body(op, self, other); },
            nb::arg("other").none());
  }
}

}  // namespace qv::py
