// The value-tree side of the JSON readers, shared by the document and lines readers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "io/json_reader.h"
#include "io/json_value.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::io {

// The document's tree; when the parse fails, bare NaN tokens outside strings are read as
// null and the text is parsed again. Throws IoError of kind Json.
std::unique_ptr<JsonDocument> parse_json_lenient(std::string_view text);
// The text with each bare NaN token (outside strings, between separators) replaced by null.
std::string replace_bare_nan(std::string_view text);

// A list of strings and nulls, or none for any other form.
std::optional<std::vector<std::optional<std::string>>> parse_index_names(const JsonValue& value);

types::Scalar json_value_to_scalar(const JsonValue& value);
std::string json_value_to_name(const JsonValue& value);
types::IndexLabel json_value_to_index_label(const JsonValue& value);
// An optionally signed decimal int64 key gives an Int64 label, any other key a text label.
types::IndexLabel object_key_to_label(std::string_view key);

// read_json_frame without the fast record scanners: always through the value tree.
frame::DataFrame read_json_tree_frame(std::string_view text, JsonOrient orient);

// Names the levels of a row MultiIndex with as many levels as names; else the frame as it is.
frame::DataFrame frame_set_index_names(frame::DataFrame frame, const std::vector<std::optional<std::string>>& names);

}  // namespace qv::io
