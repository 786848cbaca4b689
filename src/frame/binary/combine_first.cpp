#include "frame/binary/combine_first.h"

#include <string>
#include <utility>
#include <vector>

#include "columnar/gather/element_services.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "index/index_edit.h"
#include "index/set_ops.h"

namespace qv::frame {

DataFrame frame_combine_first(const DataFrame& self, const DataFrame& other) {
  const Index rows = index::index_union(self.index, other.index);
  const DataFrame a = frame_reindex_rows(self, rows);
  const DataFrame b = frame_reindex_rows(other, rows);
  NameList names = frame_column_names_owned(self);
  for (std::string_view name : frame_column_names(other)) {
    if (frame_column(self, name) == nullptr && std::find(names.begin(), names.end(), name) == names.end()) {
      names.emplace_back(name);
    }
  }
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(names.size());
  for (const std::string& name : names) {
    const Column* left = frame_column(a, name);
    const Column* right = frame_column(b, name);
    if (left && right) {
      pairs.emplace_back(name, columnar::column_fill_missing_from(*left, *right));
    } else {
      pairs.emplace_back(name, columnar::column_clone(left ? *left : *right));
    }
  }
  DataFrame out = frame_from_store(index::index_clone(rows), std::nullopt, column_store_from_pairs(std::move(pairs)),
                                   std::move(names), std::nullopt);
  out = inherit_column_metadata(std::move(out), other);
  return inherit_column_metadata(std::move(out), self);
}

}  // namespace qv::frame
