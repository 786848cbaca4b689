// Reading a `names` argument into level names.
#include "python/concat/concat_api.h"
#include "python/convert/to_label.h"

namespace qv::py {

std::optional<std::vector<std::optional<index::LabelName>>> py_to_level_names(nb::handle names) {
  if (!names.is_valid() || names.is_none()) return std::nullopt;
  if (PyUnicode_Check(names.ptr())) return std::vector<std::optional<index::LabelName>>{py_to_label_name(names)};
  return py_names_to_label_names(names);
}

}  // namespace qv::py
