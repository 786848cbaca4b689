// Helpers shared by the grouped-object tests of the binding layer.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "index/index.h"
#include "types/index_label.h"

namespace qv::py::test {

// Each label in its display form, in order.
inline std::vector<std::string> label_texts(std::span<const types::IndexLabel> labels) {
  std::vector<std::string> out;
  for (const types::IndexLabel& l : labels) out.push_back(types::label_to_string(l));
  return out;
}
inline std::vector<std::string> label_texts(const index::Index& idx) { return label_texts(index::index_values_slice(idx)); }

}  // namespace qv::py::test
