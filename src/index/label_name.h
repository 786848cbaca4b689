// LabelName: the name of an index, level, series or column. The text is what printers
// and name comparisons use; the label, when present, is the non-text value the name
// was made from, so an integer name reads back as an integer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "types/index_label.h"

namespace qv::index {

struct LabelName {
  std::string text;
  // Absent for a plain-text name and for a name made from a Utf8 label.
  std::optional<types::IndexLabel> label;
};

LabelName label_name_from_str(std::string_view text);
LabelName label_name_from_string(const std::string& text);
// A Utf8 label gives a plain-text name; any other label keeps itself beside its text.
LabelName label_name_from_label(types::IndexLabel label);
// The stored label while its text still matches the name's text; else the text.
types::IndexLabel name_to_label(const LabelName& name);
bool label_name_eq(const LabelName& a, const LabelName& b);
LabelName label_name_clone(const LabelName& name);
inline LabelName label_name_clone_forward(const LabelName& name) { return label_name_clone(name); }
std::string label_name_into_text(LabelName name);

}  // namespace qv::index
