// Conversions of a Scalar to numbers, integers, index labels and type names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::types {

// Per-value probe: Bool (0/1), Int64 and Float64 as f64; none for anything else
// (missing values included, a NaN float is returned as NaN).
inline std::optional<double> scalar_to_number(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ScalarTag::Int64: return static_cast<double>(v.as_int64());
    case ScalarTag::Float64: return v.as_f64();
    default: return std::nullopt;
  }
}

// Throw TypesError (ValueIsMissing, NonNumericValue).
double scalar_to_number_or_text(const Scalar& value);
// The Scalar equal to a label, kind for kind.
Scalar label_scalar(const IndexLabel& label);
std::int64_t scalar_to_int64(const Scalar& value);
std::string scalar_type_name(const Scalar& value);
std::pair<std::string, std::string> scalar_mismatch_type_names(const Scalar& a, const Scalar& b);

}  // namespace qv::types
