#include "io/json_value.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qv::io {

namespace {
namespace json_value_local {

constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseValidateEncodingFlag;

// 1-based line and column (in characters) of a byte offset.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

IoError positioned_error(std::string_view text, std::string message, std::size_t offset) {
  while (!message.empty() && message.back() == '.') message.pop_back();
  const auto [line, column] = line_column(text, offset);
  return IoError::json(fmt::format("{} at line {} column {}", message, line, column));
}

// The offset of the bracket that opens a level past kJsonMaxDepth, if any. Brackets inside
// strings do not count; malformed texts are left to the parser.
std::optional<std::size_t> too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kJsonMaxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

bool same_name(const JsonValue& a, const JsonValue& b) {
  return a.GetStringLength() == b.GetStringLength() && json_string_view(a) == json_string_view(b);
}

// Repeated member names: the first position keeps the last value; later copies go.
void fold_repeated_members(JsonValue& object) {
  const rapidjson::SizeType n = object.MemberCount();
  if (n < 2) return;
  auto members = object.MemberBegin();
  std::vector<rapidjson::SizeType> first_of(n);
  bool any = false;
  if (n <= 16) {
    for (rapidjson::SizeType i = 0; i < n; ++i) {
      first_of[i] = i;
      for (rapidjson::SizeType j = 0; j < i; ++j) {
        if (first_of[j] == j && same_name(members[j].name, members[i].name)) {
          first_of[i] = j;
          any = true;
          break;
        }
      }
    }
  } else {
    std::unordered_map<std::string_view, rapidjson::SizeType> seen;
    seen.reserve(n);
    for (rapidjson::SizeType i = 0; i < n; ++i) {
      auto [it, inserted] = seen.emplace(json_string_view(members[i].name), i);
      first_of[i] = it->second;
      any = any || !inserted;
    }
  }
  if (!any) return;
  // In text order, so the first position ends with the last value.
  for (rapidjson::SizeType i = 0; i < n; ++i) {
    if (first_of[i] != i) members[first_of[i]].value.Swap(members[i].value);
  }
  rapidjson::SizeType kept = 0;
  for (rapidjson::SizeType i = 0; i < n; ++i) {
    if (first_of[i] != i) continue;
    if (kept != i) {
      members[kept].name.Swap(members[i].name);
      members[kept].value.Swap(members[i].value);
    }
    ++kept;
  }
  object.EraseMember(object.MemberBegin() + kept, object.MemberEnd());
}

void fold_all_repeated_members(JsonValue& root) {
  std::vector<JsonValue*> stack{&root};
  while (!stack.empty()) {
    JsonValue* v = stack.back();
    stack.pop_back();
    if (v->IsObject()) {
      fold_repeated_members(*v);
      for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) {
        if (m->value.IsObject() || m->value.IsArray()) stack.push_back(&m->value);
      }
    } else if (v->IsArray()) {
      for (auto e = v->Begin(); e != v->End(); ++e) {
        if (e->IsObject() || e->IsArray()) stack.push_back(&*e);
      }
    }
  }
}

}  // namespace json_value_local
}  // namespace

JsonParse parse_json_document(std::string_view text) {
  JsonParse out;
  if (std::optional<std::size_t> at = json_value_local::too_deep_at(text)) {
    out.error = json_value_local::positioned_error(
        text, fmt::format("JSON nesting deeper than {} levels", kJsonMaxDepth), *at);
    return out;
  }
  auto doc = std::make_unique<JsonDocument>();
  doc->Parse<json_value_local::kParseFlags>(text.data(), text.size());
  if (doc->HasParseError()) {
    out.error = json_value_local::positioned_error(text, rapidjson::GetParseError_En(doc->GetParseError()),
                                                   doc->GetErrorOffset());
    return out;
  }
  json_value_local::fold_all_repeated_members(*doc);
  out.document = std::move(doc);
  return out;
}

const JsonValue* json_member(const JsonValue& object, std::string_view name) {
  if (!object.IsObject()) return nullptr;
  for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
    if (json_string_view(m->name) == name) return &m->value;
  }
  return nullptr;
}

void append_json_compact(std::string& out, const JsonValue& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  struct Frame {
    const JsonValue* value;
    rapidjson::SizeType next;
  };
  std::vector<Frame> stack;
  // Scalars are written at once; containers are opened and walked from the stack.
  auto open = [&](const JsonValue& v) {
    if (v.IsObject()) {
      writer.StartObject();
      stack.push_back({&v, 0});
    } else if (v.IsArray()) {
      writer.StartArray();
      stack.push_back({&v, 0});
    } else if (v.IsNull()) {
      writer.Null();
    } else if (v.IsBool()) {
      writer.Bool(v.GetBool());
    } else if (v.IsUint64()) {
      writer.Uint64(v.GetUint64());
    } else if (v.IsInt64()) {
      writer.Int64(v.GetInt64());
    } else if (v.IsDouble()) {
      writer.Double(v.GetDouble());
    } else {
      writer.String(v.GetString(), v.GetStringLength());
    }
  };
  open(value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const JsonValue& v = *top.value;
    if (v.IsArray()) {
      if (top.next < v.Size()) {
        const JsonValue& child = v[top.next++];
        open(child);
      } else {
        writer.EndArray();
        stack.pop_back();
      }
    } else {
      if (top.next < v.MemberCount()) {
        const auto& member = v.MemberBegin()[top.next++];
        writer.Key(member.name.GetString(), member.name.GetStringLength());
        open(member.value);
      } else {
        writer.EndObject();
        stack.pop_back();
      }
    }
  }
  out.append(buffer.GetString(), buffer.GetSize());
}

std::string json_compact_text(const JsonValue& value) {
  std::string out;
  append_json_compact(out, value);
  return out;
}

}  // namespace qv::io
