// Rich comparison operators of Series. They never answer NotImplemented: an operand the
// comparison cannot use gives the constant result (== and !=) or raises (ordering), so
// Python never falls back to the other operand's reflected method.
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/series_compare_kernels.h"

namespace qv::py {

namespace {
namespace series_define_compare_local {

using Kernel = frame::Series (*)(const frame::Series&, nb::handle);

template <Kernel K>
nb::object compare_entry(nb::handle self, nb::handle other) {
  frame::Series result = [&] {
    // A Series being changed raises the borrow error rather than declining.
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    return K(ref->value, other);
  }();
  return new_series_object(std::move(result));
}

}  // namespace series_define_compare_local
}  // namespace

void define_series_compare(SeriesClass& cls) {
  using namespace series_define_compare_local;
  cls.def("__eq__", &compare_entry<series_richcmp_eq>, nb::arg("other").none());
  cls.def("__ne__", &compare_entry<series_richcmp_ne>, nb::arg("other").none());
  cls.def("__lt__", &compare_entry<series_richcmp_lt>, nb::arg("other").none());
  cls.def("__le__", &compare_entry<series_richcmp_le>, nb::arg("other").none());
  cls.def("__gt__", &compare_entry<series_richcmp_gt>, nb::arg("other").none());
  cls.def("__ge__", &compare_entry<series_richcmp_ge>, nb::arg("other").none());
}

}  // namespace qv::py
