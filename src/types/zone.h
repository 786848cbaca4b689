// Time zones: zone texts, fixed offsets and named IANA zones (abseil's time-zone library
// over the system tzdata). Names are checked against the zone list before anything is
// looked up, so no raw zone text reaches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/error.h"

namespace qv::types {

// A parsed zone text: a fixed offset (UTC is offset 0) or a named IANA zone.
struct ZoneSpec {
  enum class Kind : std::uint8_t { Fixed, Named };
  Kind kind = Kind::Fixed;
  std::int32_t offset_seconds = 0;  // Fixed
  std::string name;                 // Named: the exact IANA name

  static ZoneSpec fixed(std::int32_t seconds) { return ZoneSpec{Kind::Fixed, seconds, {}}; }
  static ZoneSpec named(std::string zone) { return ZoneSpec{Kind::Named, 0, std::move(zone)}; }
  bool is_fixed() const { return kind == Kind::Fixed; }
};

// The time-zone error; its message is its display text.
class TzError : public qv::Error {
 public:
  enum class Kind : std::uint8_t { Unknown = 0, NonExistent = 1, Ambiguous = 2 };
  static TzError unknown(std::string zone_text);
  static TzError non_existent(std::string time_text);
  static TzError ambiguous(std::string time_text);
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  TzError(Kind kind, ErrorCategory category, std::string message, std::string text)
      : Error(category, std::move(message)), kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// Non-throwing parse; none when the text names no zone.
std::optional<ZoneSpec> zone_spec_of_text(std::string_view text);
// Throws TzError::unknown with the trimmed text.
ZoneSpec parse_zone_text(std::string_view text);
std::string canonical_zone_name(std::string_view text);
std::optional<std::int32_t> fixed_offset_seconds(std::string_view text);
// Offset east of UTC in force at a real (non-NaT) instant.
std::int32_t zone_offset_at(const ZoneSpec& zone, std::int64_t instant_ns);
std::int32_t zone_offset_for_text(std::string_view text, std::int64_t instant_ns);
std::int64_t utc_to_wall_clock(std::string_view text, std::int64_t instant_ns);
// Abbreviation in force for a named zone; the canonical name for fixed offsets.
std::string zone_display_text(std::string_view text, std::int64_t instant_ns);

// Wall-clock nanoseconds in a zone → instant. Option 0 of `ambiguous` and
// `nonexistent` raises TzError; NaT passes through. The codes are those of
// AmbiguousPolicy and NonexistentPolicy::Kind below.
std::int64_t tz_localize_nanos(std::string_view zone_text, std::int64_t wall_ns, std::uint8_t ambiguous,
                               std::uint8_t nonexistent, std::int64_t shift_ns);
std::int64_t tz_localize_raise(std::string_view zone_text, std::int64_t wall_ns);

// The `ambiguous=` choice for repeated wall times. Infer reads the order of a sequence
// of wall times (tz_localize_sequence); a lone repeated value cannot be inferred and
// raises Ambiguous.
enum class AmbiguousPolicy : std::uint8_t { Raise = 0, Earliest = 1, Latest = 2, NaT = 3, Infer = 4 };
// The `nonexistent=` choice for skipped wall times; the delta serves Shift only.
struct NonexistentPolicy {
  enum class Kind : std::uint8_t { Raise = 0, ShiftForward = 1, ShiftBackward = 2, NaT = 3, Shift = 4 };
  Kind kind = Kind::Raise;
  std::int64_t delta_ns = 0;
};
std::int64_t tz_localize_nanos(std::string_view zone_text, std::int64_t wall_ns, AmbiguousPolicy ambiguous,
                               NonexistentPolicy nonexistent);
// Raise for both.
std::int64_t tz_localize_default(std::string_view zone_text, std::int64_t wall_ns);
// Every value in order with the same zone and policies; the first failure is thrown.
std::vector<std::int64_t> tz_localize_sequence(std::string_view zone_text, std::span<const std::int64_t> wall,
                                               AmbiguousPolicy ambiguous, NonexistentPolicy nonexistent);

}  // namespace qv::types
