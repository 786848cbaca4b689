// DataFrame.__repr__ and DataFrame.to_string.
#include <nanobind/stl/string.h>

#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/frame/frame_class.h"
#include "python/io/text/frame_text.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_define_text_local {

nb::object frame_repr(nb::handle self) {
  auto frame = extract_shared<PyDataFrame>(self);
  return new_str(frame_display_text(frame->value));
}

}  // namespace frame_define_text_local
}  // namespace

void define_frame_text(FrameClass& cls) {
  using namespace frame_define_text_local;
  cls.def("__repr__", &frame_repr);
}

}  // namespace qv::py
