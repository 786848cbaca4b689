// Truncate bounds and datetime text keys: the rows between two labels of a sorted label
// list, and text keys such as "2020-03" read against a timestamp index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "types/index_label.h"

namespace qv::frame {

// The instants a partial date text covers, both inclusive: "2020" a year, "2020-3" a
// month, "2020-03-15" a day, "2020-03-15 10" an hour, and so on down to the unit of its
// last field (a fraction of k digits covers 10^(9-k) ns). Blanks around are ignored.
// Throws TypesError ValueNotParseable for text it cannot read, CompatibilityRejected
// "datetime64 value is out of range" when the period leaves the nanosecond range.
std::pair<std::int64_t, std::int64_t> parse_partial_date_key(std::string_view text);

// A timestamp text read as nanoseconds (UTC when it carries an offset); throws the
// timestamp reader's error, or "datetime64 value is out of range".
std::int64_t parse_timestamp_key(std::string_view text);

// A Utf8 key on a non-empty list of Datetime64 labels becomes a Datetime64 key when it
// reads as a timestamp; every other key, and text that does not read, is kept as it is.
types::IndexLabel parse_datetime_key_strings(std::span<const types::IndexLabel> labels, const types::IndexLabel& key);

// Rows start .. stop-1 whose labels lie between `before` and `after` (both included) on an
// increasing or decreasing list. CompatibilityRejected "Truncate: {after} must be after
// {before}" and "truncate requires a sorted index".
std::pair<std::uint64_t, std::uint64_t> truncate_bounds(std::span<const types::IndexLabel> labels,
                                                        const std::optional<types::IndexLabel>& before,
                                                        const std::optional<types::IndexLabel>& after);

// What a partial date text means on a timestamp index.
struct PartialKeyLookup {
  enum class Kind : std::uint8_t { NotApplicable = 0, Exact = 1, Positions = 2 };
  Kind kind = Kind::NotApplicable;
  // Exact: the first instant of the period, to look up as an ordinary label.
  types::IndexLabel exact;
  // Positions: the rows inside the period, in position order.
  std::vector<std::uint64_t> positions;
};

// Not applicable unless every label is Datetime64 and the text reads as a date. A text at
// least as precise as the index's resolution is an exact key; a coarser one selects the
// rows inside its period. On sorted labels a period wholly outside them fails with
// CompatibilityRejected carrying the text in single quotes.
PartialKeyLookup datetime_partial_key_lookup(std::span<const types::IndexLabel> labels, std::string_view text);

}  // namespace qv::frame
