// Reading one date-time text: the ISO forms, the slash forms (month first, or day first on
// request) and strptime-style formats. Every datetime conversion of the engine reads its
// texts here, so a text means the same instant on every road.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/scalar_parse.h"

namespace qv::frame {

// A strptime-style format checked once, before any value is read.
class DatetimeFormat {
 public:
  // Throws FrameError (ValueError) "'{}' is a bad directive in format '{}'" for a directive
  // it does not know, so no format can give a silently wrong value.
  explicit DatetimeFormat(std::string_view format);
  const std::string& text() const { return text_; }

  // The instant of a text that matches the whole format; none otherwise.
  std::optional<std::int64_t> read(std::string_view text) const;

 private:
  struct Piece {
    char directive;    // 0 for a literal run
    std::string literal;
  };
  std::string text_;
  std::vector<Piece> pieces_;
};

struct DatetimeTextRule {
  const DatetimeFormat* format = nullptr;  // none: the forms below are tried
  bool dayfirst = false;                   // slash forms read day first
};

// The instant of a text with the zone it was written with ("UTC" for a trailing "Z",
// the offset text as written); ns is kNaT for "NaT" and for an empty or blank text.
// None when the text does not read.
std::optional<types::ZonedInstant> read_datetime_text(std::string_view text, const DatetimeTextRule& rule);

}  // namespace qv::frame
