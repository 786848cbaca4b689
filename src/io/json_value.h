// The JSON value layer of the readers: whole-document parsing into a value tree (member
// order kept, repeated names folded), bounded nesting, error positions, and compact text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/io_error.h"
#include "io/rapidjson_config.h"

namespace qv::io {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;

// Deeper documents are refused before a tree is built, so neither parsing nor any later
// walk can exhaust the stack.
inline constexpr std::size_t kJsonMaxDepth = 10000;

// Parses one complete document; a refusal is the error (kind Json, "{} at line {} column {}").
// An object that repeats a member name keeps the first position with the last value.
// Never throws for bad input.
struct JsonParse {
  std::unique_ptr<JsonDocument> document;  // set on success
  std::optional<IoError> error;            // set on failure
};
JsonParse parse_json_document(std::string_view text);

// The member of that name, or none (objects only).
const JsonValue* json_member(const JsonValue& object, std::string_view name);
// The members of an object in order. (GetObject() does not build under this library's
// member iterator setting, which makes member iterators plain pointers.)
struct JsonMembers {
  JsonValue::ConstMemberIterator first;
  JsonValue::ConstMemberIterator last;
  JsonValue::ConstMemberIterator begin() const { return first; }
  JsonValue::ConstMemberIterator end() const { return last; }
};
inline JsonMembers json_members(const JsonValue& object) { return {object.MemberBegin(), object.MemberEnd()}; }
inline std::string_view json_string_view(const JsonValue& v) { return {v.GetString(), v.GetStringLength()}; }

// Compact JSON text (no spaces, members in order), written without recursion.
void append_json_compact(std::string& out, const JsonValue& value);
std::string json_compact_text(const JsonValue& value);

}  // namespace qv::io
