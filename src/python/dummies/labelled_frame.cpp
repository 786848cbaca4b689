#include "python/dummies/labelled_frame.h"

#include <string>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/reshape/reshape_axes.h"
#include "frame/select/column_edit.h"
#include "python/args/arg_checks.h"
#include "python/convert/value_builders.h"

namespace qv::py {

namespace {
namespace labelled_frame_local {

struct SetAside {
  std::string text;
  std::uint64_t position;
  columnar::Column column;
};

}  // namespace labelled_frame_local
}  // namespace

frame::DataFrame frame_from_labelled_columns(index::Index index, std::vector<LabelledColumn> entries) {
  using namespace labelled_frame_local;
  absl::flat_hash_map<std::string, types::IndexLabel> first_label;
  frame::ColumnMap columns;
  frame::NameList names;
  std::vector<types::IndexLabel> labels;
  std::vector<SetAside> duplicates;
  for (std::uint64_t p = 0; p < entries.size(); ++p) {
    auto& entry = entries[p];
    std::string text = types::label_to_string(entry.label);
    auto it = first_label.find(text);
    if (it == first_label.end()) {
      first_label.emplace(text, entry.label);
      columns.emplace(text, std::move(entry.column));
      names.push_back(std::move(text));
      labels.push_back(std::move(entry.label));
    } else if (types::label_eq(it->second, entry.label)) {
      duplicates.push_back({std::move(text), p, std::move(entry.column)});
    } else {
      raise_not_supported(fmt::format("a frame holding both the column labels {} and {} (they are keyed by the same text)",
                                      types::index_label_debug_fmt(it->second),
                                      types::index_label_debug_fmt(entry.label)));
    }
  }
  frame::DataFrame out = frame::frame_new(std::move(index), std::nullopt, std::move(columns), std::move(names),
                                          std::nullopt);
  // Built from the same texts, so a refusal here is a broken invariant, not user input.
  out = frame::frame_with_checked_column_labels(std::move(out), std::move(labels));
  for (auto& d : duplicates) {
    out = frame::frame_insert_column(out, d.position, std::move(d.text), std::move(d.column), true);
  }
  return out;
}

}  // namespace qv::py
