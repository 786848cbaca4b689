#include "io/json_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/reshape/reshape_axes.h"
#include "index/index.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "io/io_error.h"
#include "io/json_reader_internal.h"
#include "io/json_record_scanners.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::io {

namespace {
namespace json_reader_local {

// The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; sets `integral`
// when there is neither a fraction nor an exponent.
bool is_json_number_text(std::string_view t, bool& integral) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  auto digit = [&](std::size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
  if (i < n && t[i] == '-') ++i;
  if (!digit(i)) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  integral = true;
  if (i < n && t[i] == '.') {
    integral = false;
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

constexpr std::string_view kIndexLevelPrefix = "__index_level_";

}  // namespace json_reader_local
}  // namespace

std::optional<types::Scalar> json_number_text_scalar(std::string_view text) {
  bool integral = false;
  if (!json_reader_local::is_json_number_text(text, integral)) return std::nullopt;
  if (integral) {
    if (std::optional<std::int64_t> v = types::parse_decimal_int64(text)) return types::Scalar::int64(*v);
  }
  // Integers past the int64 range read as the nearest float, like the value tree does.
  std::optional<double> x = types::read_standard_float(text);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return types::Scalar::float64(*x);
}

columnar::Column json_column_from_scalars(std::vector<types::Scalar> values) {
  using types::ScalarTag;
  bool numeric = !values.empty();
  bool float_or_missing = false;
  for (const types::Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null:
      case ScalarTag::Float64:
        float_or_missing = true;
        break;
      case ScalarTag::Bool:
      case ScalarTag::Int64:
        break;
      default:
        numeric = false;
        break;
    }
    if (!numeric) break;
  }
  try {
    if (numeric && float_or_missing) {
      for (types::Scalar& v : values) {
        switch (v.tag()) {
          case ScalarTag::Null:
            v = types::Scalar::null(types::NullKind::NaN);
            break;
          case ScalarTag::Bool:
            v = types::Scalar::float64(v.as_bool() ? 1.0 : 0.0);
            break;
          case ScalarTag::Int64:
            v = types::Scalar::float64(static_cast<double>(v.as_int64()));
            break;
          default:
            break;
        }
      }
      return columnar::column_new(types::DType(types::DTypeKind::Float64), std::move(values));
    }
    return columnar::column_from_scalars(std::move(values));
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw IoError::of(IoError::Kind::Column, e.message());
  }
}

frame::DataFrame restore_index_levels(frame::DataFrame frame) {
  std::vector<std::string> keys;
  for (std::string_view name : frame::frame_column_names(frame)) {
    if (name != std::string(json_reader_local::kIndexLevelPrefix) + std::to_string(keys.size())) break;
    keys.emplace_back(name);
  }
  if (keys.size() < 2) return frame;
  try {
    return frame::frame_set_index(std::move(frame), std::move(keys), true, "|");
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw IoError::of(IoError::Kind::Frame, e.message());
  }
}

namespace {
namespace json_reader_local {

[[noreturn]] void format_error(std::string text) { throw IoError::of(IoError::Kind::JsonFormat, std::move(text)); }

std::string_view name_of(const JsonValue& v) { return json_string_view(v); }

index::Index range_of(std::size_t rows) { return index::range_index_from_parts(0, static_cast<std::int64_t>(rows), 1); }

// What an orient builds before the frame is assembled.
struct Built {
  index::Index index;
  std::vector<std::string> names;
  std::vector<std::vector<types::Scalar>> values;  // one list per name, in name order
  bool empty = false;                              // no rows and no columns
};

Built empty_built() {
  Built b{index::index_new({}), {}, {}, true};
  return b;
}

Built build_records(const JsonValue& root) {
  if (!root.IsArray()) format_error("expected array for records orient");
  if (root.Empty()) return empty_built();
  std::unordered_map<std::string_view, std::size_t> position;
  std::vector<std::string> names;
  for (const JsonValue& record : root.GetArray()) {
    if (!record.IsObject()) format_error("each record must be an object");
    for (const auto& m : json_members(record)) {
      if (position.emplace(name_of(m.name), names.size()).second) names.emplace_back(name_of(m.name));
    }
  }
  const std::size_t rows = root.Size();
  std::vector<std::vector<types::Scalar>> values(names.size(), std::vector<types::Scalar>(rows));
  for (std::size_t r = 0; r < rows; ++r) {
    for (const auto& m : json_members(root[static_cast<rapidjson::SizeType>(r)])) {
      values[position.at(name_of(m.name))][r] = json_value_to_scalar(m.value);
    }
  }
  return Built{range_of(rows), std::move(names), std::move(values), false};
}

Built build_columns(const JsonValue& root) {
  if (!root.IsObject()) format_error("expected object for columns orient");
  if (root.ObjectEmpty()) return empty_built();
  index::LabelVec labels;
  std::vector<std::string_view> label_keys;         // the row key that first gave each label
  std::vector<std::size_t> filled_by_column;        // the last column that stored a value at a row
  std::vector<std::string_view> filled_by_key;      // and the row key it came from
  std::unordered_map<std::int64_t, std::size_t> int_position;
  std::unordered_map<std::string_view, std::size_t> text_position;
  std::vector<std::string> names;
  std::vector<std::vector<types::Scalar>> values;
  for (const auto& outer : json_members(root)) {
    if (!outer.value.IsObject()) format_error("column data must be {index: val}");
    const std::size_t column = names.size();
    std::vector<types::Scalar> cells(labels.size());
    for (const auto& inner : json_members(outer.value)) {
      const std::string_view key = name_of(inner.name);
      types::IndexLabel label = object_key_to_label(key);
      const std::size_t next = labels.size();
      std::size_t row = next;
      bool inserted = true;
      if (label.is(types::IndexLabelKind::Int64)) {
        const auto [it, fresh] = int_position.emplace(label.as_int64(), next);
        row = it->second;
        inserted = fresh;
      } else {
        const auto [it, fresh] = text_position.emplace(key, next);
        row = it->second;
        inserted = fresh;
      }
      if (inserted) {
        labels.push_back(std::move(label));
        label_keys.push_back(key);
        filled_by_column.push_back(column);
        filled_by_key.push_back(key);
      } else if (filled_by_column[row] == column) {
        // Two keys of this column name one row: one of the values would be lost.
        format_error(fmt::format("columns orient row keys '{}' and '{}' give the same row label",
                                 filled_by_key[row], key));
      } else {
        filled_by_column[row] = column;
        filled_by_key[row] = key;
      }
      if (cells.size() < labels.size()) cells.resize(labels.size());
      cells[row] = json_value_to_scalar(inner.value);
    }
    names.emplace_back(name_of(outer.name));
    values.push_back(std::move(cells));
  }
  for (auto& cells : values) cells.resize(labels.size());
  return Built{index::index_new(std::move(labels)), std::move(names), std::move(values), false};
}

Built build_index(const JsonValue& root) {
  if (!root.IsObject()) format_error("expected object for index orient");
  if (root.ObjectEmpty()) return empty_built();
  const std::size_t rows = root.MemberCount();
  index::LabelVec labels;
  labels.reserve(rows);
  std::unordered_map<std::string_view, std::size_t> position;
  std::vector<std::string> names;
  std::vector<std::vector<types::Scalar>> values;
  std::size_t row = 0;
  for (const auto& outer : json_members(root)) {
    if (!outer.value.IsObject()) format_error("index orient rows must be objects");
    labels.push_back(object_key_to_label(name_of(outer.name)));
    for (const auto& inner : json_members(outer.value)) {
      const auto [it, inserted] = position.emplace(name_of(inner.name), names.size());
      if (inserted) {
        names.emplace_back(name_of(inner.name));
        values.emplace_back().reserve(rows);
      }
      std::vector<types::Scalar>& cells = values[it->second];
      if (cells.size() <= row) cells.resize(row + 1);
      cells[row] = json_value_to_scalar(inner.value);
    }
    ++row;
  }
  for (auto& cells : values) cells.resize(rows);
  return Built{index::index_new(std::move(labels)), std::move(names), std::move(values), false};
}

Built build_split(const JsonValue& root) {
  if (!root.IsObject()) format_error("expected object for split orient");
  const JsonValue* columns = json_member(root, "columns");
  if (!columns || !columns->IsArray()) format_error("split orient needs 'columns' array");
  std::vector<std::string> names;
  names.reserve(columns->Size());
  for (const JsonValue& c : columns->GetArray()) names.push_back(json_value_to_name(c));
  check_duplicate_names(names);
  const JsonValue* data = json_member(root, "data");
  if (!data || !data->IsArray()) format_error("split orient needs 'data' array");
  const JsonValue* index_member = json_member(root, "index");
  if (index_member && !index_member->IsArray()) format_error("split orient 'index' must be an array");
  const std::size_t rows = data->Size();
  std::vector<std::vector<types::Scalar>> values(names.size());
  for (auto& cells : values) cells.reserve(rows);
  std::size_t r = 0;
  for (const JsonValue& row : data->GetArray()) {
    if (!row.IsArray()) format_error("each data row must be an array");
    if (row.Size() != names.size()) {
      format_error(fmt::format("split orient row {} length ({}) does not match columns length ({})", r, row.Size(),
                               names.size()));
    }
    std::size_t j = 0;
    for (const JsonValue& cell : row.GetArray()) values[j++].push_back(json_value_to_scalar(cell));
    ++r;
  }
  if (!index_member) return Built{range_of(rows), std::move(names), std::move(values), false};
  index::LabelVec labels;
  labels.reserve(index_member->Size());
  for (const JsonValue& v : index_member->GetArray()) labels.push_back(json_value_to_index_label(v));
  if (labels.size() != rows) {
    format_error(fmt::format("split orient index length ({}) must match data row count ({})", labels.size(), rows));
  }
  return Built{index::index_new(std::move(labels)), std::move(names), std::move(values), false};
}

Built build_values(const JsonValue& root) {
  if (!root.IsArray()) format_error("expected array for values orient");
  if (root.Empty()) return empty_built();
  std::size_t width = 0;
  for (const JsonValue& row : root.GetArray()) {
    if (!row.IsArray()) format_error("each values row must be an array");
    width = std::max<std::size_t>(width, row.Size());
  }
  const std::size_t rows = root.Size();
  std::vector<std::string> names;
  names.reserve(width);
  for (std::size_t j = 0; j < width; ++j) names.push_back(std::to_string(j));
  std::vector<std::vector<types::Scalar>> values(width, std::vector<types::Scalar>(rows));
  std::size_t r = 0;
  for (const JsonValue& row : root.GetArray()) {
    std::size_t j = 0;
    for (const JsonValue& cell : row.GetArray()) values[j++][r] = json_value_to_scalar(cell);
    ++r;
  }
  return Built{range_of(rows), std::move(names), std::move(values), false};
}

frame::DataFrame assemble(Built built) {
  if (built.empty || built.names.empty()) return assemble_empty_frame(std::move(built.index));
  frame::ColumnMap columns;
  for (std::size_t j = 0; j < built.names.size(); ++j) {
    columns.emplace(built.names[j], json_column_from_scalars(std::move(built.values[j])));
  }
  return assemble_read_frame(std::move(built.index), std::move(columns), built.names);
}

}  // namespace json_reader_local
}  // namespace

std::string replace_bare_nan(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  bool at_start = true;
  char previous = 0;  // the last character outside strings that is not white space
  auto white_at = [&](std::size_t i) { return types::white_space_prefix_length(text.substr(i)); };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') {
        in_string = false;
        previous = c;
      }
      ++i;
      continue;
    }
    if (const std::size_t w = white_at(i)) {
      out.append(text.substr(i, w));
      i += w;
      continue;
    }
    if (text.substr(i, 3) == "NaN" && (at_start || previous == ',' || previous == ':' || previous == '[')) {
      std::size_t j = i + 3;
      while (j < text.size()) {
        const std::size_t w = white_at(j);
        if (w == 0) break;
        j += w;
      }
      if (j == text.size() || text[j] == ',' || text[j] == ']' || text[j] == '}') {
        out += "null";
        i += 3;
        at_start = false;
        previous = 'l';
        continue;
      }
    }
    if (c == '"') in_string = true;
    out += c;
    previous = c;
    at_start = false;
    ++i;
  }
  return out;
}

std::unique_ptr<JsonDocument> parse_json_lenient(std::string_view text) {
  JsonParse first = parse_json_document(text);
  if (first.document) return std::move(first.document);
  const std::string copy = replace_bare_nan(text);
  if (copy == text) throw *first.error;
  JsonParse second = parse_json_document(copy);
  if (second.document) return std::move(second.document);
  throw *second.error;
}

std::optional<std::vector<std::optional<std::string>>> parse_index_names(const JsonValue& value) {
  if (!value.IsArray()) return std::nullopt;
  std::vector<std::optional<std::string>> out;
  out.reserve(value.Size());
  for (const JsonValue& v : value.GetArray()) {
    if (v.IsNull()) {
      out.emplace_back(std::nullopt);
    } else if (v.IsString()) {
      out.emplace_back(std::string(json_string_view(v)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

types::Scalar json_value_to_scalar(const JsonValue& value) {
  if (value.IsNull()) return types::Scalar::null();
  if (value.IsBool()) return types::Scalar::boolean(value.GetBool());
  if (value.IsUint64()) {
    const std::uint64_t u = value.GetUint64();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return types::Scalar::int64(static_cast<std::int64_t>(u));
    }
    return types::Scalar::float64(static_cast<double>(u));
  }
  if (value.IsInt64()) return types::Scalar::int64(value.GetInt64());
  if (value.IsDouble()) return types::Scalar::float64(value.GetDouble());
  if (value.IsString()) return types::Scalar::utf8(std::string(json_string_view(value)));
  return types::Scalar::utf8(json_compact_text(value));
}

std::string json_value_to_name(const JsonValue& value) {
  if (value.IsString()) return std::string(json_string_view(value));
  // null, true, false, numbers, arrays and objects as their compact JSON text.
  return json_compact_text(value);
}

types::IndexLabel json_value_to_index_label(const JsonValue& value) {
  if (value.IsInt64()) return types::IndexLabel::int64(value.GetInt64());
  return types::IndexLabel::utf8(json_value_to_name(value));
}

types::IndexLabel object_key_to_label(std::string_view key) {
  if (std::optional<std::int64_t> v = types::parse_decimal_int64(key)) return types::IndexLabel::int64(*v);
  return types::IndexLabel::utf8(std::string(key));
}

frame::DataFrame frame_set_index_names(frame::DataFrame frame, const std::vector<std::optional<std::string>>& names) {
  if (!frame.row_multiindex || index::multiindex_nlevels(*frame.row_multiindex) != names.size()) return frame;
  index::LevelNames level_names;
  level_names.reserve(names.size());
  for (const auto& n : names) {
    level_names.push_back(n ? std::optional<index::LabelName>(index::label_name_from_string(*n)) : std::nullopt);
  }
  try {
    index::MultiIndex mi = index::multiindex_with_names(index::multiindex_clone(*frame.row_multiindex),
                                                        std::move(level_names));
    return frame::frame_with_row_multiindex(std::move(frame), std::move(mi));
  } catch (const IoError&) {
    throw;
  } catch (const qv::Error& e) {
    throw IoError::of(IoError::Kind::Frame, e.message());
  }
}

frame::DataFrame read_json_frame(std::string_view text, JsonOrient orient) {
  if (orient == JsonOrient::Records) {
    if (auto f = read_records_numeric_parallel(text)) return std::move(*f);
    if (auto f = read_records_parallel(text)) return std::move(*f);
    if (auto f = read_records_serial(text)) return std::move(*f);
  }
  return read_json_tree_frame(text, orient);
}

frame::DataFrame read_json_tree_frame(std::string_view text, JsonOrient orient) {
  using json_reader_local::Built;
  if (orient == JsonOrient::Table || static_cast<std::uint8_t>(orient) > 4) {
    throw IoError::of(IoError::Kind::JsonFormat, "the table orient is not read by the engine reader");
  }
  const std::unique_ptr<JsonDocument> doc = parse_json_lenient(text);
  const JsonValue& root = *doc;
  Built built = [&] {
    switch (orient) {
      case JsonOrient::Records: return json_reader_local::build_records(root);
      case JsonOrient::Columns: return json_reader_local::build_columns(root);
      case JsonOrient::Index: return json_reader_local::build_index(root);
      case JsonOrient::Split: return json_reader_local::build_split(root);
      default: return json_reader_local::build_values(root);
    }
  }();
  const bool empty = built.empty;
  frame::DataFrame frame = json_reader_local::assemble(std::move(built));
  if (empty) return frame;
  frame = restore_index_levels(std::move(frame));
  if (orient == JsonOrient::Split) {
    if (const JsonValue* index_names = json_member(root, "index_names")) {
      if (auto names = parse_index_names(*index_names)) frame = frame_set_index_names(std::move(frame), *names);
    }
  }
  return frame;
}

}  // namespace qv::io
