// between of Series: every value against a left and a right bound.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "columnar/storage/validity.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Which ends count as inside.
enum class BetweenInclusive : std::uint8_t { Both = 0, Neither = 1, Left = 2, Right = 3 };

// "both", "neither", "left" or "right", exactly; any other text is refused.
BetweenInclusive between_inclusive_from_text(std::string_view text);

// A Bool Series over a copy of the index; missing values are False, or missing in the
// "boolean" result of a nullable input.
Series series_between(const Series& series, const types::Scalar& left, const types::Scalar& right,
                      std::string_view inclusive);

// One value: False when missing, else ordered against both bounds by the mode.
bool between_value_step(const types::Scalar& value, const types::Scalar& left, const types::Scalar& right,
                        BetweenInclusive mode);
std::vector<std::uint8_t> between_values_general(std::span<const types::Scalar> values, const types::Scalar& left,
                                                 const types::Scalar& right, BetweenInclusive mode);

// Sets the flag of every missing row to 0, a run of missing rows at a time.
void clear_missing_rows(const columnar::ValidityMask& validity, std::span<std::uint8_t> flags);

}  // namespace qv::frame
