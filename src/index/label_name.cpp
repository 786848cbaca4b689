#include "index/label_name.h"

namespace qv::index {

using types::IndexLabel;
using types::IndexLabelKind;

LabelName label_name_from_str(std::string_view text) { return LabelName{std::string(text), std::nullopt}; }

LabelName label_name_from_string(const std::string& text) { return LabelName{text, std::nullopt}; }

LabelName label_name_from_label(IndexLabel label) {
  if (label.is(IndexLabelKind::Utf8)) return LabelName{label.as_utf8(), std::nullopt};
  std::string text = types::label_to_string(label);
  return LabelName{std::move(text), std::move(label)};
}

IndexLabel name_to_label(const LabelName& name) {
  if (name.label && types::label_to_string(*name.label) == name.text) return *name.label;
  return IndexLabel::utf8(name.text);
}

bool label_name_eq(const LabelName& a, const LabelName& b) {
  if (a.text != b.text) return false;
  if (a.label.has_value() != b.label.has_value()) return false;
  return !a.label || types::label_eq(*a.label, *b.label);
}

LabelName label_name_clone(const LabelName& name) { return name; }

std::string label_name_into_text(LabelName name) { return std::move(name.text); }

}  // namespace qv::index
