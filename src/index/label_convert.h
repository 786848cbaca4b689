// Per-label conversions behind astype of an index (to text, to float64) and the
// date-time text reader that frequency inference uses on texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/error.h"
#include "types/index_label.h"

namespace qv::index {

// The error of date ranges and frequency inference.
class DateRangeError : public qv::Error {
 public:
  enum class Kind : std::uint8_t {
    TooFewRangeParams = 0,
    TooFewDates = 1,
    TooManyRangeParams = 2,
    NonPositiveFreq = 3,
    EndBeforeStart = 4,
    InvalidDatetime = 5,
  };
  explicit DateRangeError(Kind kind);
  // "invalid datetime string: {text}".
  static DateRangeError invalid_datetime(std::string text);
  Kind kind() const { return kind_; }
  // The text of InvalidDatetime; empty for the other kinds.
  const std::string& text() const { return text_; }

 private:
  DateRangeError(Kind kind, std::string message, std::string text);
  Kind kind_;
  std::string text_;
};

// "1.0", "nan", "True", "NaT", "None", the text itself, ...: the text a label becomes
// when an index turns into text labels.
std::string label_astype_text(const types::IndexLabel& label);
// The double a label becomes under astype(float64); throws IndexEngineError
// InvalidArgument for texts that do not read and for kinds that cannot convert.
double label_astype_float64(const types::IndexLabel& label);

// "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD" (blanks around allowed) as
// nanoseconds since the epoch; throws DateRangeError InvalidDatetime with the trimmed
// text when it does not read or lies outside the 64-bit nanosecond range.
std::int64_t parse_datetime_text_ns(std::string_view text);
// Every text in order; the first failure is thrown.
std::vector<std::int64_t> parse_datetime_texts_ns(std::span<const std::string> texts);

}  // namespace qv::index
