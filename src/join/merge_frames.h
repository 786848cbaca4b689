// The engine's merge entry: the join driver, plus repeated column labels and the narrow
// numeric storage of the inputs carried through to the output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "join/join_keys.h"
#include "join/merge_request.h"

namespace qv::join {

using frame::DataFrame;

// The numeric type of a key column as far as promotion goes; width 0 for boolean.
struct NumericForm {
  enum class Kind : std::uint8_t { Boolean, Signed, Unsigned, Float };
  Kind kind;
  std::uint8_t width;
  bool operator==(const NumericForm&) const = default;
};

std::optional<NumericForm> numeric_form_of(const Column& column);
NumericForm promote_numeric_forms(NumericForm a, NumericForm b);
std::optional<columnar::NarrowWidth> storage_code_for(NumericForm request);

// "merge output projection does not match source positions".
frame::FrameError projection_mismatch_error();

// (temporary name, given label) of each column renamed on the way in, in column order.
using RenameList = std::vector<std::pair<std::string, std::string>>;

// Repeated non-key labels of one side get temporary names; none when nothing repeats.
std::optional<std::pair<DataFrame, RenameList>> dedupe_side_labels(const DataFrame& frame,
                                                                   std::span<const std::string> keys,
                                                                   const char* side);

DataFrame merge_frames(const DataFrame& left, const DataFrame& right, const MergeRequest& request);

}  // namespace qv::join
