// Value texts of the text renderings: the shared float formatter, durations and
// timestamps at a common resolution, and the one width limit of every layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::frame {

// Widths and precisions of the renderings are held in 16 bits.
inline constexpr std::uint64_t kMaxFormatWidth = 65535;

// Throws a ValueError "Formatting argument out of range" past kMaxFormatWidth; called
// before anything of that size is allocated.
void check_format_width(std::uint64_t width);

// Characters (Unicode scalar values) of a UTF-8 text.
std::uint64_t char_count(std::string_view text);

// A text longer than `max_colwidth` characters (when that is above 3) cut to its first
// max_colwidth - 3 characters and "...".
std::string cut_to_colwidth(std::string text, std::optional<std::uint64_t> max_colwidth);

// One value of a float list: absent = missing.
struct OptF64 {
  bool present = false;
  double value = 0.0;
};

// Fixed texts at `precision` decimals with a sign column, common trailing zeros trimmed,
// switching to exponent form for large or tiny magnitudes; missing values give "NaN".
std::vector<std::string> format_float_texts_at(std::span<const OptF64> values, std::uint64_t precision);

// While every plain decimal text ends in 0, drop the last character of each; then a
// plain decimal ending in the point gets a 0 back. Other texts are left alone.
void trim_common_zeros(std::vector<std::string>& texts);

// "3 days", "0 days 00:00:01", "-1 days +23:59:59.500000".
std::string timedelta_text(std::int64_t ns, bool always_time);

// Naive instants (absent = NaT) at one common resolution: dates only when every value is
// midnight, else seconds plus 3, 6 or 9 fractional digits as the finest value needs.
std::vector<std::string> datetime_text_resolution(std::span<const std::optional<std::int64_t>> values,
                                                  bool six_digit_milliseconds);

// A nullable float's text: six decimals, trailing zeros removed, " nan", " inf", "-0.0".
std::string nullable_float_text(double x);

}  // namespace qv::frame
