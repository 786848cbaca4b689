// Per-element steps of the list, label and level walks of the Python layer.
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/sort/position_sort.h"
#include "index/multi_index.h"
#include "python/convert/debug_text.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_python.h"

namespace qv::py {

using types::IndexLabel;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {

Scalar nan_float() { return Scalar::float64(std::numeric_limits<double>::quiet_NaN()); }

Scalar value_or_missing(const frame::Series& series, std::optional<std::uint64_t> pos, bool as_float) {
  if (!pos) return as_float ? nan_float() : Scalar::null(NullKind::NaN);
  const Scalar* v = columnar::column_value_at(series.values, *pos);
  QV_CHECK(v != nullptr, "series position in bounds");
  if (as_float && v->is_missing()) return nan_float();
  return *v;
}

}  // namespace

Scalar value_at_label_per_series(const frame::Series& series, const IndexLabel& label, bool as_float) {
  auto labels = index::index_values_slice(series.index);
  std::optional<std::uint64_t> pos;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (types::label_eq(labels[i], label)) {
      pos = i;
      break;
    }
  }
  return value_or_missing(series, pos, as_float);
}

Scalar value_at_label_lookup(const frame::Series& series, const index::LabelPositionMap& positions,
                             const IndexLabel& label) {
  auto it = positions.find(label);
  return value_or_missing(series, it == positions.end() ? std::nullopt : std::optional(it->second), false);
}

const char* bit_op_symbol(BitOp op) {
  switch (op) {
    case BitOp::And: return "&";
    case BitOp::Or: return "|";
    case BitOp::Xor: return "^";
  }
  return "&";
}

namespace {

std::int64_t apply_bits(std::int64_t a, std::int64_t b, BitOp op) {
  switch (op) {
    case BitOp::And: return a & b;
    case BitOp::Or: return a | b;
    case BitOp::Xor: return a ^ b;
  }
  return 0;
}

std::optional<std::int64_t> int_operand(const Scalar& v) {
  if (v.is(ScalarTag::Bool)) return v.as_bool() ? 1 : 0;
  if (v.is(ScalarTag::Int64)) return v.as_int64();
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> int_bitwise_step(const Scalar& left, const Scalar& right,
                                             std::string_view right_type_name, BitOp op) {
  if (right.is_missing()) return std::nullopt;
  const auto b = int_operand(right);
  if (!b) {
    raise_type_error(fmt::format("unsupported operand type(s) for {}: 'int' and '{}'", bit_op_symbol(op),
                                 right_type_name));
  }
  const auto a = int_operand(left);
  if (!a) return std::nullopt;
  return apply_bits(*a, *b, op);
}

namespace {

struct BitOperand {
  enum class Kind : std::uint8_t { Missing, Bool, Int, Other } kind = Kind::Other;
  std::int64_t value = 0;
  const char* type_name = "object";
};

// The operand a column value stands for; a bool column's 0/1 integers count as booleans.
BitOperand bit_operand(const Scalar& v, char column_kind) {
  using K = BitOperand::Kind;
  if (v.is_missing()) return {K::Missing, 0, "NoneType"};
  switch (v.tag()) {
    case ScalarTag::Bool: return {K::Bool, v.as_bool() ? 1 : 0, "bool"};
    case ScalarTag::Int64:
      if (column_kind == 'b' && (v.as_int64() == 0 || v.as_int64() == 1)) return {K::Bool, v.as_int64(), "bool"};
      return {K::Int, v.as_int64(), "int"};
    case ScalarTag::Float64: return {K::Other, 0, "float"};
    case ScalarTag::Utf8: return {K::Other, 0, "str"};
    case ScalarTag::Timedelta64: return {K::Other, 0, "Timedelta"};
    case ScalarTag::Datetime64: return {K::Other, 0, "Timestamp"};
    default: return {K::Other, 0, "object"};
  }
}

}  // namespace

std::optional<Scalar> bitwise_pair_step(const Scalar& left, char left_kind, const Scalar& right, char right_kind,
                                        BitOp op) {
  using K = BitOperand::Kind;
  const BitOperand a = bit_operand(left, left_kind);
  const BitOperand b = bit_operand(right, right_kind);
  if (a.kind == K::Missing || b.kind == K::Missing) return std::nullopt;
  if (a.kind == K::Other || b.kind == K::Other) {
    raise_type_error(fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", bit_op_symbol(op),
                                 a.type_name, b.type_name));
  }
  const std::int64_t r = apply_bits(a.value, b.value, op);
  if (a.kind == K::Bool && b.kind == K::Bool) return Scalar::boolean(r != 0);
  return Scalar::int64(r);
}

namespace {

// The name an index has at level `level`: its row MultiIndex's level names, or its own name
// at level 0.
const std::optional<index::LabelName>* name_at(const index::Index& idx, std::uint64_t level) {
  if (const auto& mi = idx.row_multiindex()) {
    return level < mi->names.size() ? &mi->names[level] : nullptr;
  }
  return level == 0 ? &idx.name() : nullptr;
}

}  // namespace

std::optional<index::LabelName> common_level_names(std::span<const index::Index* const> indexes,
                                                   std::uint64_t level) {
  if (indexes.empty()) return std::nullopt;
  const std::optional<index::LabelName>* first = name_at(*indexes[0], level);
  if (first == nullptr || !first->has_value()) return std::nullopt;
  for (std::size_t k = 1; k < indexes.size(); ++k) {
    const std::optional<index::LabelName>* n = name_at(*indexes[k], level);
    if (n == nullptr || !n->has_value() || !index::label_name_eq(**first, **n)) return std::nullopt;
  }
  return index::label_name_clone(**first);
}

nb::tuple multiindex_row_tuples(const index::MultiIndex& mi, std::uint64_t row) {
  std::vector<nb::object> items = multiindex_row_to_py(mi, row);
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  if (!t) throw nb::python_error();
  nb::tuple out = nb::steal<nb::tuple>(t);
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), items[i].release().ptr());
  }
  return out;
}

index::Index multiindex_levels_as_indexes(const index::MultiIndex& mi, std::uint64_t level) {
  try {
    return index::multiindex_level_index(mi, level);
  } catch (const qv::Error& e) {
    raise_engine_error(e);
  }
}

std::vector<IndexLabel> multiindex_level_labels(const index::MultiIndex& mi, std::uint64_t level) {
  index::Index idx = multiindex_levels_as_indexes(mi, level);
  auto labels = index::index_values_slice(idx);
  return std::vector<IndexLabel>(labels.begin(), labels.end());
}

std::vector<IndexLabel> multiindex_level_sorted_unique(const index::MultiIndex& mi, std::uint64_t level) {
  std::vector<IndexLabel> labels = multiindex_level_labels(mi, level);
  std::vector<std::uint64_t> positions(labels.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  // label_cmp is not a strict weak order: the stable merge sort, never std::sort.
  auto less = [&](std::uint64_t a, std::uint64_t b) { return types::label_cmp(labels[a], labels[b]) < 0; };
  columnar::stable_sort_positions(positions, less);
  std::vector<IndexLabel> out;
  for (std::uint64_t p : positions) {
    if (!out.empty() && types::label_eq(out.back(), labels[p])) continue;
    out.push_back(labels[p]);
  }
  return out;
}

std::vector<IndexLabel> row_key_labels(const index::Index& idx, std::uint64_t row) {
  if (const auto& mi = idx.row_multiindex()) {
    auto r = index::multiindex_row(*mi, row);
    QV_CHECK(r.has_value(), "row key in bounds");
    return std::move(*r);
  }
  auto labels = index::index_values_slice(idx);
  QV_CHECK(row < labels.size(), "row key in bounds");
  return {labels[row]};
}

nb::object objects_dtype_attr(nb::handle obj) { return obj.attr("dtype"); }

bool objects_columns_unique(nb::handle obj) {
  nb::object u = obj.attr("columns").attr("is_unique");
  const int t = PyObject_IsTrue(u.ptr());
  if (t < 0) throw nb::python_error();
  return t != 0;
}

std::uint64_t keyed_sort_positions(const IndexLabel& label, const index::LabelPositionMap& positions) {
  auto it = positions.find(label);
  if (it == positions.end()) {
    raise_runtime_error(fmt::format("keyed sort lost its position label: {}", label_debug_text(label)));
  }
  return it->second;
}

}  // namespace qv::py
