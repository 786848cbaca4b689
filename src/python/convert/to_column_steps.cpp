// Per-element steps that other areas map over Python items, engine scalars, labels and
// positions: what each element becomes, and which elements are refused with which text.
#include <Python.h>

#include <algorithm>
#include <cmath>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/render/text_format.h"
#include "types/number_basics.h"
#include "columnar/storage/column_views.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"

namespace qv::py {

using types::IndexLabel;
using types::Scalar;
using types::ScalarTag;

// ---- engine scalars ----

ScalarKindKey scalar_kind_key(const Scalar& v) {
  ScalarKindKey k;
  if (v.is_missing()) return k;
  switch (v.tag()) {
    case ScalarTag::Bool:
      k.kind = ScalarKindKey::Kind::Bool;
      k.b = v.as_bool();
      return k;
    case ScalarTag::Int64:
      k.kind = ScalarKindKey::Kind::Int;
      k.i = v.as_int64();
      return k;
    default: break;
  }
  k.kind = ScalarKindKey::Kind::TypeName;
  switch (v.tag()) {
    case ScalarTag::Float64: k.type_name = "float"; break;
    case ScalarTag::Utf8: k.type_name = "str"; break;
    case ScalarTag::Timedelta64: k.type_name = "Timedelta"; break;
    case ScalarTag::Datetime64: k.type_name = "Timestamp"; break;
    default: k.type_name = "object"; break;
  }
  return k;
}

ScalarKindKey operand_key_of_dtype_kind(std::string_view kind) {
  ScalarKindKey k;
  k.kind = ScalarKindKey::Kind::TypeName;
  if (kind == "b") k.type_name = "bool";
  else if (kind == "i" || kind == "u") k.type_name = "int";
  else if (kind == "f") k.type_name = "float";
  else if (kind == "U" || kind == "S") k.type_name = "str";
  else if (kind == "M") k.type_name = "Timestamp";
  else if (kind == "m") k.type_name = "Timedelta";
  else k.type_name = "object";
  return k;
}

namespace {

const char* key_type_text(const ScalarKindKey& k) {
  switch (k.kind) {
    case ScalarKindKey::Kind::Bool: return "bool";
    case ScalarKindKey::Kind::Int: return "int";
    default: return k.type_name;
  }
}

const char* op_symbol(LogicalOp op) {
  switch (op) {
    case LogicalOp::And: return "&";
    case LogicalOp::Or: return "|";
    case LogicalOp::Xor: return "^";
  }
  return "&";
}

template <class T>
T apply_op(LogicalOp op, T a, T b) {
  switch (op) {
    case LogicalOp::And: return a & b;
    case LogicalOp::Or: return a | b;
    case LogicalOp::Xor: return a ^ b;
  }
  return a;
}

}  // namespace

std::optional<Scalar> logical_object_step(LogicalOp op, const Scalar& element, const ScalarKindKey& other,
                                          bool* saw_missing) {
  const ScalarKindKey e = scalar_kind_key(element);
  if (e.kind == ScalarKindKey::Kind::Missing || other.kind == ScalarKindKey::Kind::Missing) {
    if (saw_missing) *saw_missing = true;
    return std::nullopt;
  }
  using K = ScalarKindKey::Kind;
  if (e.kind == K::Bool && other.kind == K::Bool) return Scalar::boolean(apply_op<bool>(op, e.b, other.b));
  const bool e_num = e.kind == K::Bool || e.kind == K::Int;
  const bool o_num = other.kind == K::Bool || other.kind == K::Int;
  if (e_num && o_num) {
    const std::int64_t a = e.kind == K::Bool ? e.b : e.i;
    const std::int64_t b = other.kind == K::Bool ? other.b : other.i;
    return Scalar::int64(apply_op<std::int64_t>(op, a, b));
  }
  raise_type_error(fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", op_symbol(op), key_type_text(e),
                               key_type_text(other)));
}

std::int64_t ewm_time_ns_step(const Scalar& value) {
  if (!value.is(ScalarTag::Datetime64) || value.as_datetime_ns() == types::kNaT) {
    raise_value_error("Cannot convert NaT values to integer");
  }
  return value.as_datetime_ns();
}

bool column_holds_big_whole_float(const Column& column) {
  if (!column.dtype().is(types::DTypeKind::Float64)) return false;
  for (const Scalar& v : columnar::column_values(column)) {
    if (!v.is(ScalarTag::Float64)) continue;
    const double x = v.as_f64();
    if (std::isfinite(x) && std::fabs(x) >= types::kTwoPow63 && std::trunc(x) == x) return true;
  }
  return false;
}

// ---- positions ----

namespace {

// pos counted from the end when negative; none when still outside [0, len).
std::optional<std::uint64_t> normalise_position(std::int64_t pos, std::uint64_t len) {
  if (len > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  std::int64_t p = pos;
  if (p < 0 && __builtin_add_overflow(p, static_cast<std::int64_t>(len), &p)) return std::nullopt;
  if (p < 0 || static_cast<std::uint64_t>(p) >= len) return std::nullopt;
  return static_cast<std::uint64_t>(p);
}

}  // namespace

std::uint64_t take_position_step(std::int64_t pos, std::uint64_t len) {
  if (auto p = normalise_position(pos, len)) return *p;
  raise_index_error("indices are out-of-bounds");
}

std::uint64_t iloc_position_step(std::int64_t pos, std::uint64_t len) {
  if (auto p = normalise_position(pos, len)) return *p;
  iloc_enlarge_error();
}

std::uint64_t sorter_position_step(std::int64_t pos, std::uint64_t len) {
  if (pos < 0 || static_cast<std::uint64_t>(pos) >= len) raise_value_error("Sorter index out of range.");
  return static_cast<std::uint64_t>(pos);
}

std::vector<IndexLabel> gather_labels(std::span<const IndexLabel> labels, std::span<const std::uint64_t> positions) {
  std::vector<IndexLabel> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    QV_CHECK(p < labels.size(), "pos in bounds");
    out.push_back(labels[p]);
  }
  return out;
}

std::vector<Scalar> gather_scalars(std::span<const Scalar> values, std::span<const std::uint64_t> positions) {
  std::vector<Scalar> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    QV_CHECK(p < values.size(), "pos in bounds");
    out.push_back(values[p]);
  }
  return out;
}

std::vector<Scalar> map_labels_to_values(std::span<const IndexLabel> labels, std::span<const IndexLabel> keys,
                                         std::span<const Scalar> values) {
  QV_CHECK(keys.size() == values.size(), "keys and values of one length");
  absl::flat_hash_map<IndexLabel, std::size_t, types::IndexLabelHash, types::IndexLabelEq> table;
  table.reserve(keys.size());
  // Later keys replace earlier equal ones, as in the Python mapping they came from.
  for (std::size_t i = 0; i < keys.size(); ++i) table.insert_or_assign(keys[i], i);
  std::vector<Scalar> out;
  out.reserve(labels.size());
  for (const IndexLabel& l : labels) {
    auto it = table.find(l);
    out.push_back(it == table.end() ? Scalar::null(types::NullKind::NaN) : values[it->second]);
  }
  return out;
}

std::vector<index::LabelVec> multiindex_levels_at(const index::MultiIndex& mi, std::span<const std::uint64_t> positions) {
  std::vector<index::LabelVec> out;
  out.reserve(mi.levels.size());
  for (const index::LabelVec& level : mi.levels) out.push_back(gather_labels(level, positions));
  return out;
}

ColumnLevels frame_column_levels(const frame::DataFrame& frame) {
  if (frame.column_multiindex) return ColumnLevels{frame.column_multiindex->levels, frame.column_multiindex->names};
  index::LabelVec labels;
  for (std::string_view name : frame::frame_column_names(frame)) labels.push_back(frame::frame_column_label(frame, name));
  ColumnLevels out;
  out.levels.push_back(std::move(labels));
  out.names.push_back(frame.columns.name);
  return out;
}

std::vector<std::string> pad_label_texts(std::span<const std::string> texts) {
  std::size_t width = 0;
  for (const std::string& t : texts) width = std::max(width, frame::char_count(t));
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    std::string padded = t;
    padded.append(width - frame::char_count(t), ' ');
    out.push_back(std::move(padded));
  }
  return out;
}

namespace {

std::vector<std::uint64_t> identity(std::size_t n) {
  std::vector<std::uint64_t> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = i;
  return p;
}

}  // namespace

std::vector<std::uint64_t> order_by_u64_keys(std::span<const std::uint64_t> keys) {
  std::vector<std::uint64_t> p = identity(keys.size());
  std::stable_sort(p.begin(), p.end(), [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
  return p;
}

std::vector<std::uint64_t> order_by_labels(std::span<const IndexLabel> labels, bool forward) {
  std::vector<std::uint64_t> p = identity(labels.size());
  // label_cmp is not a strict weak order over every label: the project's merge sort.
  auto less = [&](std::uint64_t a, std::uint64_t b) {
    return (forward ? types::label_cmp_forward(labels[a], labels[b]) : types::label_cmp(labels[a], labels[b])) < 0;
  };
  columnar::stable_sort_positions(p, less);
  return p;
}

std::vector<std::uint64_t> order_label_position_pairs(std::span<const std::optional<IndexLabel>> labels,
                                                      bool unlabelled_first) {
  std::vector<std::uint64_t> p = identity(labels.size());
  auto less = [&](std::uint64_t a, std::uint64_t b) {
    const auto& la = labels[a];
    const auto& lb = labels[b];
    if (!la || !lb) {
      if (!la && !lb) return false;
      return unlabelled_first ? !la.has_value() : !lb.has_value();
    }
    return types::label_cmp_forward(*la, *lb) < 0;
  };
  // Stable from the identity order: ties end in ascending position.
  columnar::stable_sort_positions(p, less);
  return p;
}

// ---- error constructors ----

void timedelta_overflow_error() { raise_overflow_error("Timedelta overflow"); }
void timestamp_overflow_error() { raise_overflow_error("Timestamp overflow"); }
void resample_offset_overflow_error() { raise_overflow_error("resample origin + offset overflows"); }
void iloc_enlarge_error() { raise_index_error("iloc cannot enlarge its target object"); }

}  // namespace qv::py
