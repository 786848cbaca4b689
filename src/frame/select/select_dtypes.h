// Columns chosen by dtype selector texts (select_dtypes), and the duplicate-label switch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"

namespace qv::frame {

// Every selector text names one of these; `zone` only for a zoned datetime selector.
struct DtypeSelector {
  enum class Kind : std::uint8_t {
    Width, Bool, Object, String, Int64, Float64, Timedelta, Datetime, Category, Number, Integer, Complex,
  };
  Kind kind = Kind::Object;
  std::uint8_t width = 0;  // the narrow width code of Kind::Width
  std::optional<std::string> zone;

  bool operator==(const DtypeSelector&) const = default;
};

// The selector a text stands for. Refusals (CompatibilityRejected): "string dtypes are not
// allowed, use 'object' instead" for "U" and "str", "data type '{}' not understood" for
// texts outside the vocabulary.
DtypeSelector select_dtype_canonical(const std::string& text);
bool column_matches_selector(const Column& column, const DtypeSelector& selector);

// The columns matching some include text (all when include is empty) and no exclude text,
// in column order; namesakes are judged each by its own dtype. An include and exclude
// sharing a selector: "include and exclude overlap on {}".
DataFrame frame_select_dtypes(const DataFrame& frame, const std::vector<std::string>& include,
                              const std::vector<std::string>& exclude);

// true: a copy with the switch on; false: a copy with it off, refused with
// "set_flags: duplicate labels are present" when a row label, a column-level label or a
// column name repeats; none keeps the frame's own value.
DataFrame frame_set_allows_duplicate_labels(const DataFrame& frame, std::optional<bool> allows);

}  // namespace qv::frame
