// The Grouper class: one grouping key as given (a column, an index level or a frequency),
// held and shown unchanged; DataFrame.groupby judges the combination.
#include <string>
#include <utility>

#include <fmt/format.h>

#include "python/args/signature.h"
#include "python/convert/debug_text.h"
#include "python/groupby/groupby_class.h"
#include "python/module/class_catalogue.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace grouper_local {

std::optional<std::string> opt_text(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (!a.present(i)) return std::nullopt;
  return std::string(arg_str(a[i], name));
}

nb::object grouper_new(nb::handle, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Grouper.__new__",
                             {pos("key"), pos("level"), pos("freq"), pos("axis"), pos("sort"), pos("dropna")});
  BoundArgs a = sig.bind(args, kwargs);
  PyGrouper g;
  g.key = opt_text(a, 0, "key");
  g.level = opt_text(a, 1, "level");
  g.freq = opt_text(a, 2, "freq");
  g.axis = a.present(3) ? arg_i64(a[3], "axis") : 0;
  g.sort = a.present(4) ? arg_bool(a[4], "sort") : false;
  g.dropna = a.present(5) ? arg_bool(a[5], "dropna") : true;
  return new_object(std::move(g));
}

std::string opt_debug(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({})", quoted_debug_text(*text)) : std::string("None");
}

nb::object opt_py(const std::optional<std::string>& text) {
  if (!text) return nb::none();
  return nb::str(text->data(), text->size());
}

SharedRef<PyGrouper> borrow(nb::handle self) { return extract_shared<PyGrouper>(self); }

}  // namespace grouper_local
}  // namespace

nb::handle build_grouper_class() {
  using namespace grouper_local;
  auto cls = catalogue::start_class<PyGrouper>(
      ClassId::Grouper, false, false,
      QV_SIGNATURE_DOC("Grouper(key=None, level=None, freq=None, axis=0, sort=False, dropna=True)"));
  cls.def_static("__new__", &grouper_new);
  cls.def("__init__", [](nb::handle, nb::args, nb::kwargs) {});
  cls.def("__repr__", [](nb::handle self) {
    SharedRef<PyGrouper> g = borrow(self);
    const std::string text = fmt::format("Grouper(key={}, freq={}, axis={}, sort={})", opt_debug(g->key),
                                         opt_debug(g->freq), g->axis, g->sort ? "true" : "false");
    return nb::str(text.data(), text.size());
  });
  cls.def_prop_ro("key", [](nb::handle self) { return opt_py(borrow(self)->key); });
  cls.def_prop_ro("level", [](nb::handle self) { return opt_py(borrow(self)->level); });
  cls.def_prop_ro("freq", [](nb::handle self) { return opt_py(borrow(self)->freq); });
  cls.def_prop_ro("axis", [](nb::handle self) { return nb::int_(borrow(self)->axis); });
  cls.def_prop_ro("sort", [](nb::handle self) { return nb::bool_(borrow(self)->sort); });
  cls.def_prop_ro("dropna", [](nb::handle self) { return nb::bool_(borrow(self)->dropna); });
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
