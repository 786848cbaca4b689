#include "types/scalar.h"

namespace qv::types {

const char* null_kind_name(NullKind kind) {
  switch (kind) {
    case NullKind::Null: return "Null";
    case NullKind::NaN: return "NaN";
    case NullKind::NaT: return "NaT";
  }
  return "Null";
}

const char* interval_closed_debug(IntervalClosed closed) {
  static const char* const kNames[] = {"Left", "Right", "Both", "Neither"};
  return kNames[static_cast<int>(closed)];
}

const char* interval_subtype_debug(IntervalSubtype subtype) {
  return subtype == IntervalSubtype::Int64 ? "Int64" : "Float64";
}

}  // namespace qv::types
