#include "python/indexing/truncate_args.h"

#include <compare>
#include <string>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace truncate_args_local {

using types::IndexLabel;
using types::IndexLabelKind;
using types::ObjectValue;

// Host objects order through Python's comparison; byte strings and list cells of the same
// payload kind order by their contents.
bool objects_orderable(const ObjectValue& a, const ObjectValue& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() != ObjectValue::Kind::Host) return true;
  return a.host().host_cmp(b.host()) != std::partial_ordering::unordered;
}

[[noreturn]] void refuse(const IndexLabel& bound) {
  std::string text = "'<' not supported between the index labels and ";
  types::label_display(bound, text);
  raise_type_error(text);
}

}  // namespace truncate_args_local
}  // namespace

void truncate_bound_check(const index::Index& axis, const types::IndexLabel& bound) {
  using namespace truncate_args_local;
  const bool bound_is_object = bound.is(IndexLabelKind::Object);
  if (axis.range_span()) {
    // Integers throughout; no need to build the labels.
    if (!index::index_is_empty(axis) && bound_is_object) refuse(bound);
    return;
  }
  for (const IndexLabel& label : index::index_values_slice(axis)) {
    if (types::label_is_missing(label)) continue;
    if (label.is(IndexLabelKind::Object)) {
      if (!bound_is_object || !objects_orderable(label.as_object(), bound.as_object())) refuse(bound);
    } else if (bound_is_object) {
      refuse(bound);
    }
    return;
  }
}

}  // namespace qv::py
