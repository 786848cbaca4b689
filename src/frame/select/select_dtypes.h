// Columns chosen by dtype selector names (select_dtypes), and the duplicate-label switch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "types/dtype.h"

namespace qv::frame {

// One engine dtype kind a selector name stands for; `zone` only for datetimes.
struct SelectorKind {
  types::DTypeKind kind = types::DTypeKind::Utf8;
  std::optional<std::string> zone;

  bool operator==(const SelectorKind&) const = default;
};

// The kinds of one selector name (empty for the complex names, which match nothing).
// Refusals (CompatibilityRejected): "string dtypes are not allowed, use 'object'
// instead" for "U" and "str", "data type '{}' not understood" for unknown names.
std::vector<SelectorKind> dtype_kinds_of_selector(const std::string& name);
// The distinct kinds of all names in first-seen order, or the first refusal.
std::vector<SelectorKind> dtype_selector_kinds(const std::vector<std::string>& names);
// The name include and exclude lists are compared by ("f8" and "float" both "float64").
std::string canonical_selector_name(const std::string& name);
// Whether the column's kind answers to the name; a refused name matches nothing.
bool column_matches_selector(const Column& column, const std::string& name);

// The columns matching some include name (all when include is empty) and no exclude
// name, in column order; namesakes are judged each by its own dtype. Names are
// validated include first; an include and exclude sharing a canonical name: "include
// and exclude overlap on {}". With nothing kept, the rows stay and no column does.
DataFrame frame_select_dtypes(const DataFrame& frame, const std::vector<std::string>& include,
                              const std::vector<std::string>& exclude);


}  // namespace qv::frame
