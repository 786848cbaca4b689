// Checks of the key relationship a merge may ask for, before any row is joined.
#pragma once

#include <span>
#include <string>

#include "columnar/storage/column.h"
#include "frame/model/frame_error.h"
#include "join/key_tuples.h"
#include "join/merge_request.h"

namespace qv::join {

enum class ValidateOutcome : std::uint8_t { Settled = 0, NotSettled = 1 };

// The refusal of a violated relationship, with its fixed text.
frame::FrameError merge_validation_error(std::string text);

// Quick check over one typed, all-valid Int64 key column per side. Not settled when a
// side it must read does not qualify; the general check then decides. Throws the
// relationship's error when it fails.
ValidateOutcome validate_single_i64_keys(MergeValidate validate, std::span<const Column> left_keys,
                                         std::span<const Column> right_keys);

// The same decisions over the row key tuples of both sides. Throws on a violation.
void validate_key_tuples(MergeValidate validate, const KeyTuples& left, const KeyTuples& right);

}  // namespace qv::join
