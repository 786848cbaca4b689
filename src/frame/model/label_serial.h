// Canonical compact JSON text of labels, the input of alignment fingerprints.
//
// The text is only hashed, never parsed back; it must be byte-for-byte reproducible,
// and the fingerprint fast paths for integer labels write the same bytes directly.
// Every writer appends to `out`; on failure `out` is left as it was on entry.
#pragma once

#include <span>
#include <string>

#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// The only failure: a host-language object cell, directly or inside a list value.
class LabelSerialError : public qv::Error {
 public:
  LabelSerialError();
};

// {"kind":"int64","value":3}
void label_json_write(const types::IndexLabel& label, std::string& out);
// [label,label,...]; stops at the first failure.
void labels_json_write(std::span<const types::IndexLabel> labels, std::string& out);
// Elements of list object values; floats write "inf" and "-inf" as strings.
void scalar_json_write(const types::Scalar& value, std::string& out);

// The "value" member of the nested kinds.
void object_value_json_field(const types::ObjectValue& value, std::string& out);
void period_json_field(const types::PeriodValue& period, std::string& out);
void interval_json_field(const types::IntervalValue& interval, std::string& out);

// Shortest round-trip decimal of a finite float: plain for exponents -5..15
// ("1.0", "0.00001"), else "1e16", "2.5e-7" (no "+" in the exponent).
void json_float_write(double x, std::string& out);
// A JSON string: quote, backslash and bytes below 0x20 escaped; UTF-8 kept as is.
void json_string_write(std::string_view text, std::string& out);

}  // namespace qv::frame
