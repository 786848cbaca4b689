#include "python/frame/frame_write.h"

#include <utility>

#include "python/module/objects.h"

namespace qv::py {

frame::DataFrame frame_copy_for_write(nb::handle self) {
  PyDataFrame* f = downcast<PyDataFrame>(self);
  if (!f) raise_class_mismatch(self, ClassId::DataFrame);
  ExclusiveRef<PyDataFrame> ref = borrow_exclusive(*f);
  return frame::frame_clone(ref->value);
}

void swap_in_frame(nb::handle self, frame::DataFrame value) {
  PyDataFrame* f = downcast<PyDataFrame>(self);
  if (!f) raise_class_mismatch(self, ClassId::DataFrame);
  // The old frame is released after the borrow: dropping it may release Python objects.
  frame::DataFrame old = [&] {
    ExclusiveRef<PyDataFrame> ref = borrow_exclusive(*f);
    frame::DataFrame previous = std::move(ref->value);
    ref->value = std::move(value);
    return previous;
  }();
}

}  // namespace qv::py
