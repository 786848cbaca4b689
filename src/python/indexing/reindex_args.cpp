#include "python/indexing/reindex_args.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "python/args/arg_helpers.h"
#include "python/args/tz_args.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/axis_labels.h"
#include "python/module/objects.h"
#include "types/timedelta_text.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;
using types::IntervalClosed;
using types::IntervalValue;

namespace {
namespace reindex_args_local {

bool closed_left(IntervalClosed c) { return c == IntervalClosed::Left || c == IntervalClosed::Both; }
bool closed_right(IntervalClosed c) { return c == IntervalClosed::Right || c == IntervalClosed::Both; }

// IEEE total order, so NaN bounds sort consistently.
int total_cmp(double a, double b) {
  auto key = [](double x) {
    std::int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  std::int64_t ka = key(a), kb = key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

bool share_point(const IntervalValue& a, const IntervalValue& b) {
  if (a.left > b.right || a.right < b.left) return false;
  // Touching at a's right end and b's left end: shared only when both ends are closed.
  if (a.right == b.left && !(closed_right(a.closed) && closed_left(b.closed))) return false;
  if (a.left == b.right && !(closed_left(a.closed) && closed_right(b.closed))) return false;
  return true;
}

bool contains(const IntervalValue& iv, double x) {
  bool above = x > iv.left || (x == iv.left && closed_left(iv.closed));
  bool below = x < iv.right || (x == iv.right && closed_right(iv.closed));
  return above && below;
}

double tolerance_number(nb::handle item) {
  if (std::optional<std::int64_t> ns = extract_timedelta_ns(item)) return static_cast<double>(*ns);
  if (PyUnicode_Check(item.ptr())) {
    std::string text = py_str_text(item);
    types::TimedeltaParse parsed = types::try_parse_timedelta_text(text);
    if (!parsed.ok()) raise_value_error(types::timedelta_error_display(parsed.to_error()));
    return static_cast<double>(parsed.ns);
  }
  double v = PyFloat_AsDouble(item.ptr());
  if (v == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return v;
}

bool is_multiindex_object(nb::handle obj) { return downcast<PyMultiIndex>(obj) != nullptr; }

bool scalar_counts_absent(const types::Scalar& s) {
  using types::ScalarTag;
  if (s.is(ScalarTag::Float64)) return std::isnan(s.as_f64());
  if (s.is(ScalarTag::Null)) return s.null_kind() == types::NullKind::NaT;
  if (s.is(ScalarTag::Datetime64) || s.is(ScalarTag::Timedelta64)) return s.is_missing();
  return false;
}

}  // namespace reindex_args_local
}  // namespace

void validate_fill_method(std::optional<std::string_view> method) {
  if (!method) return;
  for (std::string_view ok : {"pad", "ffill", "bfill", "nearest", "backfill"})
    if (*method == ok) return;
  raise_value_error(
      fmt::format("Invalid fill method. Expecting pad (ffill), backfill (bfill) or nearest. Got {}", *method));
}

ReindexTolerance parse_reindex_fill_options(const index::Index& current, std::uint64_t target_len,
                                            std::optional<std::string_view> method, bool limit_given,
                                            nb::handle tolerance) {
  using namespace reindex_args_local;
  auto limit_rule = [&]() -> ReindexTolerance {
    if (limit_given && !method)
      raise_value_error("limit argument only valid if doing pad, backfill or nearest reindexing");
    return std::nullopt;
  };
  if (!tolerance.is_valid()) return limit_rule();
  if (!method) {
    if (!tolerance.is_none())
      raise_value_error("tolerance argument only valid if doing pad, backfill or nearest reindexing");
    return limit_rule();
  }
  if (tolerance.is_none()) return std::nullopt;
  for (const IndexLabel& l : index::index_values_slice(current)) {
    switch (l.kind()) {
      case IndexLabelKind::Int64:
      case IndexLabelKind::Float64:
      case IndexLabelKind::Timedelta64:
      case IndexLabelKind::Datetime64:
      case IndexLabelKind::Null:
        continue;
      case IndexLabelKind::Period:
        if (types::label_is_missing(l)) continue;
        break;
      default:
        break;
    }
    const char* side = l.is(IndexLabelKind::Utf8) ? "str" : "object";
    raise_type_error(fmt::format("unsupported operand type(s) for -: '{}' and '{}'", side, side));
  }
  std::vector<double> out;
  if (has_iter(tolerance)) {
    for (nb::handle item : tolerance) out.push_back(tolerance_number(item));
    if (out.size() != target_len) raise_value_error("list-like tolerance size must match target index size");
    return out;
  }
  out.assign(target_len, tolerance_number(tolerance));
  return out;
}

std::optional<index::Index> reindex_identity_index(const index::Index& current, nb::handle target,
                                                   const index::Index& target_index) {
  using namespace reindex_args_local;
  const bool hierarchical = current.row_multiindex() != nullptr;
  if (is_multiindex_object(target) != hierarchical) return std::nullopt;
  if (hierarchical) {
    index::Index built = index_from_axis_labels(target);
    if (!index::index_equals(built, current)) return std::nullopt;
    return built;
  }
  index::Index copy = index::index_clone(target_index);
  if (!index::index_equals(copy, current)) return std::nullopt;
  if (std::optional<index::Index> cat = reindex_target_categories(copy, target)) copy = std::move(*cat);
  copy.set_name(current.name());
  TargetName name = reindex_target_name(target);
  if (name.kind == TargetName::Kind::Clear) copy.set_name(std::nullopt);
  if (name.kind == TargetName::Kind::Set) copy.set_name(std::move(name.name));
  return copy;
}

std::optional<index::Index> reindex_target_categories(const index::Index& index, nb::handle target) {
  std::optional<index::IndexCategories> cats = categorical_index_categories(target);
  if (!cats) {
    // A plain index object carrying a categorical tag counts too.
    auto tagged = quiet_read<PyIndex>(target, [](const PyIndex& v) { return v.value.categories(); });
    if (!tagged || !*tagged) return std::nullopt;
    cats = **tagged;
  }
  try {
    return index::index_with_categories(index::index_clone(index), std::move(cats));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

TargetName reindex_target_name(nb::handle target) {
  using namespace reindex_args_local;
  if (!target.is_valid() || target.is_none() || is_multiindex_object(target)) return {};
  int has = PyObject_HasAttrString(target.ptr(), "name");
  if (!has) return {};
  nb::object name = nb::steal(PyObject_GetAttrString(target.ptr(), "name"));
  if (!name.is_valid()) throw nb::python_error();
  if (name.is_none()) return {TargetName::Kind::Clear, std::nullopt};
  return {TargetName::Kind::Set, py_to_label_name(name)};
}

frame::Series series_with_index_tz(frame::Series series, const std::optional<std::string>& tz) {
  if (!tz) return series;
  try {
    index::Index zoned = index::index_with_tz(index::index_clone(series.index), *tz);
    return frame::series_new(series.name, std::move(zoned), series.values);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

IntervalOverlaps interval_index_overlaps(const index::Index& intervals) {
  using namespace reindex_args_local;
  IntervalOverlaps out;
  for (const IndexLabel& l : index::index_values_slice(intervals))
    if (l.is(IndexLabelKind::Interval)) out.sorted.push_back(l.as_interval());
  // Stable: equal intervals keep their order.
  std::stable_sort(out.sorted.begin(), out.sorted.end(), [](const IntervalValue& a, const IntervalValue& b) {
    int c = total_cmp(a.left, b.left);
    return c != 0 ? c < 0 : total_cmp(a.right, b.right) < 0;
  });
  for (std::size_t i = 1; i < out.sorted.size() && !out.overlapping; ++i)
    out.overlapping = share_point(out.sorted[i - 1], out.sorted[i]);
  return out;
}

std::optional<std::vector<IndexLabel>> interval_targets_for_points(const index::Index& current,
                                                                  std::span<const IndexLabel> targets) {
  using namespace reindex_args_local;
  if (index::index_is_empty(current) || index::index_label_kinds(current) != index::kKindInterval) return std::nullopt;
  auto numeric = [](const IndexLabel& l) { return l.is(IndexLabelKind::Int64) || l.is(IndexLabelKind::Float64); };
  if (std::none_of(targets.begin(), targets.end(), numeric)) return std::nullopt;
  IntervalOverlaps iv = interval_index_overlaps(current);
  if (iv.overlapping) raise_value_error("cannot reindex on an axis with duplicate labels");
  std::vector<IndexLabel> out(targets.begin(), targets.end());
  bool changed = false;
  for (IndexLabel& l : out) {
    double x;
    if (l.is(IndexLabelKind::Int64)) {
      x = static_cast<double>(l.as_int64());
    } else if (l.is(IndexLabelKind::Float64) && !std::isnan(l.as_f64())) {
      x = l.as_f64();
    } else {
      continue;
    }
    for (const IntervalValue& v : iv.sorted) {
      if (!contains(v, x)) continue;
      IndexLabel found = IndexLabel::interval(v);
      changed = changed || !types::label_eq(found, l);
      l = std::move(found);
      break;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

bool tz_naive_aware_mismatch(const index::Index& current, const index::Index& target) {
  if (current.tz().has_value() == target.tz().has_value()) return false;
  auto all_datetime = [](const index::Index& idx) {
    index::LabelKindSet kinds = index::index_label_kinds(idx);
    return (kinds & ~index::kKindDatetime64) == 0;
  };
  return all_datetime(current) && all_datetime(target);
}

std::vector<std::uint64_t> level_reindex_positions(const index::MultiIndex& mi, std::uint64_t level,
                                                   std::span<const IndexLabel> targets) {
  absl::flat_hash_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> target_pos;
  for (std::uint64_t i = 0; i < targets.size(); ++i)
    if (!target_pos.emplace(targets[i], i).second)
      raise_not_implemented("Index._join_level on non-unique index is not implemented");
  std::vector<index::Index> levels;
  try {
    for (std::uint64_t k = 0; k <= level; ++k) levels.push_back(index::multiindex_level_index(mi, k));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  // Per earlier level: each row's rank among that level's distinct labels in label order.
  std::vector<std::vector<std::uint64_t>> ranks(level);
  for (std::uint64_t k = 0; k < level; ++k) {
    auto labels = index::index_values_slice(levels[k]);
    std::vector<const IndexLabel*> distinct;
    absl::flat_hash_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> seen;
    for (const IndexLabel& l : labels)
      if (seen.emplace(l, 0).second) distinct.push_back(&l);
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](const IndexLabel* a, const IndexLabel* b) { return types::label_cmp(*a, *b) < 0; });
    for (std::uint64_t r = 0; r < distinct.size(); ++r) seen[*distinct[r]] = r;
    ranks[k].reserve(labels.size());
    for (const IndexLabel& l : labels) ranks[k].push_back(seen.find(l)->second);
  }
  auto level_labels = index::index_values_slice(levels[level]);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;  // (row, target position)
  for (std::uint64_t r = 0; r < level_labels.size(); ++r) {
    auto it = target_pos.find(level_labels[r]);
    if (it != target_pos.end()) kept.emplace_back(r, it->second);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
    for (std::uint64_t k = 0; k < level; ++k)
      if (ranks[k][a.first] != ranks[k][b.first]) return ranks[k][a.first] < ranks[k][b.first];
    return a.second < b.second;
  });
  std::vector<std::uint64_t> out;
  out.reserve(kept.size());
  for (const auto& k : kept) out.push_back(k.first);
  return out;
}

std::optional<types::DType> reindex_fill_dtype(const frame::DataFrame& frame,
                                               const std::optional<types::Scalar>& fill_value) {
  using namespace reindex_args_local;
  using types::DTypeKind;
  using types::ScalarTag;
  const std::uint64_t n = frame::frame_column_names(frame).size();
  if (n == 0) return std::nullopt;
  const columnar::Column* first = frame::frame_column_at(frame, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const columnar::Column* c = frame::frame_column_at(frame, i);
    if (c->utf8_flag() || !(c->dtype() == first->dtype()) || c->narrow_width() != first->narrow_width())
      return std::nullopt;
  }
  std::optional<types::Scalar> fill = fill_value;
  if (fill && scalar_counts_absent(*fill)) fill.reset();
  switch (first->dtype().kind()) {
    case DTypeKind::Utf8:
      return types::DType(DTypeKind::Utf8);
    case DTypeKind::Int64:
      if (!fill) return types::DType(DTypeKind::Float64);
      if (fill->is(ScalarTag::Int64)) return std::nullopt;
      if (fill->is(ScalarTag::Float64)) return types::DType(DTypeKind::Float64);
      return types::DType(DTypeKind::Utf8);
    case DTypeKind::Bool:
      if (fill && fill->is(ScalarTag::Bool)) return std::nullopt;
      return types::DType(DTypeKind::Utf8);
    default:
      return std::nullopt;
  }
}

}  // namespace qv::py
