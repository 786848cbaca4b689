#include "python/styler/styler.h"

#include <string>

#include "python/convert/py_str.h"
#include "python/module/class_catalogue.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace styler_local {

// The frame reference can close a cycle (a Styler stored in the frame's own dictionary), so
// the class takes part in collection.
int styler_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (!nb::inst_ready(self)) return 0;
  const PyStyler* s = nb::inst_ptr<PyStyler>(self);
  Py_VISIT(s->data.ptr());
  return 0;
}

int styler_clear(PyObject* self) {
  if (!nb::inst_ready(self)) return 0;
  PyStyler* s = nb::inst_ptr<PyStyler>(self);
  nb::object dropped = std::move(s->data);  // released after the field is empty
  s->data = nb::object();
  return 0;
}

PyType_Slot styler_slots[] = {
    {Py_tp_traverse, reinterpret_cast<void*>(&styler_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&styler_clear)},
    {0, nullptr},
};

}  // namespace styler_local
}  // namespace

PyStyler styler_from_frame(nb::handle frame) {
  nb::object hex = nb::module_::import_("uuid").attr("uuid4")().attr("hex");
  std::string text = py_str_text(hex);
  PyStyler value;
  value.uuid = text.substr(0, 5);
  value.data = nb::borrow(frame);
  return value;
}

nb::object new_styler_object(PyStyler value) { return new_object(std::move(value)); }

nb::handle build_styler_class() {
  nb::class_<PyStyler> cls(class_scope(true), "Styler", nb::is_final(),
                           nb::type_slots(styler_local::styler_slots));
  cls.def_prop_ro(
      "data",
      [](nb::handle self) {
        auto s = extract_shared<PyStyler>(self);
        return s->data;
      },
      "The styled DataFrame object itself.");
  cls.def_prop_ro(
      "uuid",
      [](nb::handle self) {
        auto s = extract_shared<PyStyler>(self);
        return nb::str(s->uuid.data(), s->uuid.size());
      },
      "The id part of the rendered table.");
  cls.def_prop_ro(
      "caption",
      [](nb::handle self) -> nb::object {
        auto s = extract_shared<PyStyler>(self);
        if (!s->caption) return nb::none();
        return nb::str(s->caption->data(), s->caption->size());
      },
      "The caption text, or None.");
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
