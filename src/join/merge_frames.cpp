#include "join/merge_frames.h"

#include <unordered_map>
#include <unordered_set>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "join/join_driver.h"
#include "join/key_tuples.h"

namespace qv::join {
namespace {
namespace merge_frames_local {

using columnar::NarrowWidth;
using types::DTypeKind;
using Kind = NumericForm::Kind;

struct SourcePair {
  const Column* source;
  const Column* right_key;  // set for a key shared by both sides
};

bool is_int_dtype(DTypeKind k) { return k == DTypeKind::Int64 || k == DTypeKind::Int64Nullable; }
bool is_float_dtype(DTypeKind k) { return k == DTypeKind::Float64 || k == DTypeKind::Float64Nullable; }

Column with_code(Column c, NarrowWidth code) {
  columnar::ColumnParts parts = std::move(c).into_parts();
  parts.narrow_width = code;
  return Column(std::move(parts));
}

// The promoted code of both key sides, put on R where R's dtype can carry it.
Column reconcile(Column r, NumericForm a, NumericForm b) {
  const auto code = storage_code_for(promote_numeric_forms(a, b));
  const DTypeKind k = r.dtype().kind();
  if (!code) {
    if (!r.narrow_width()) return r;
    const types::DType own = r.dtype();
    return columnar::column_astype(r, own);
  }
  if (*code == NarrowWidth::Float32) {
    if (is_float_dtype(k) && r.narrow_width() != NarrowWidth::Float32) return with_code(std::move(r), *code);
    return r;
  }
  if (is_int_dtype(k) && (k == DTypeKind::Int64Nullable || !columnar::column_has_nulls(r)) &&
      r.narrow_width() != code)
    return with_code(std::move(r), *code);
  return r;
}

bool shared_key_name(const MergeRequest& request, const std::string& label) {
  for (std::size_t j = 0; j < request.left_on.size() && j < request.right_on.size(); ++j)
    if (request.left_on[j] == request.right_on[j] && request.left_on[j] == label) return true;
  return false;
}


struct KeyAnalysis {
  bool right_only = false;
  bool matched = false;
};

KeyAnalysis analyse_keys(const DataFrame& left, const DataFrame& right, const MergeRequest& request) {
  const auto lk = resolve_key_columns(left, request.left_on, "left");
  const auto rk = resolve_key_columns(right, request.right_on, "right");
  const KeyTuples lt = build_key_tuples(lk);
  const KeyTuples rt = build_key_tuples(rk);
  std::unordered_set<KeyTupleView, KeyTupleViewHash, KeyTupleViewEq> seen;
  seen.reserve(lt.rows());
  for (std::uint64_t i = 0; i < lt.rows(); ++i) seen.insert(KeyTupleView{lt.row(i)});
  KeyAnalysis a;
  for (std::uint64_t i = 0; i < rt.rows(); ++i) {
    if (seen.contains(KeyTupleView{rt.row(i)})) a.matched = true;
    else a.right_only = true;
  }
  if (request.how == MergeHow::Outer) a.matched = lt.rows() > 0;
  return a;
}

std::vector<SourcePair> source_pairs(const DataFrame& left, const DataFrame& right, const MergeRequest& request) {
  const bool pairing = request.how != MergeHow::Cross && !request.left_on.empty() && !request.right_on.empty();
  std::vector<SourcePair> out;
  const auto left_names = frame::frame_column_names_owned(left);
  for (std::uint64_t k = 0; k < left_names.size(); ++k) {
    const Column* c = frame::frame_column_at(left, k);
    if (c == nullptr) throw projection_mismatch_error();
    const Column* rk = nullptr;
    if (pairing && shared_key_name(request, left_names[k])) {
      rk = frame::frame_column(right, left_names[k]);
      if (rk == nullptr) throw projection_mismatch_error();
    }
    out.push_back({c, rk});
  }
  const auto right_names = frame::frame_column_names_owned(right);
  for (std::uint64_t k = 0; k < right_names.size(); ++k) {
    if (pairing && shared_key_name(request, right_names[k])) continue;
    const Column* c = frame::frame_column_at(right, k);
    if (c == nullptr) throw projection_mismatch_error();
    out.push_back({c, nullptr});
  }
  return out;
}

}  // namespace merge_frames_local
}  // namespace

std::optional<NumericForm> numeric_form_of(const Column& column) {
  using namespace merge_frames_local;
  const DTypeKind k = column.dtype().kind();
  const auto code = column.narrow_width();
  if (k == DTypeKind::Bool || k == DTypeKind::BoolNullable)
    return code ? std::nullopt : std::optional<NumericForm>(NumericForm{Kind::Boolean, 0});
  if (is_int_dtype(k)) {
    if (!code) return NumericForm{Kind::Signed, 64};
    switch (*code) {
      case NarrowWidth::Int8: return NumericForm{Kind::Signed, 8};
      case NarrowWidth::Int16: return NumericForm{Kind::Signed, 16};
      case NarrowWidth::Int32: return NumericForm{Kind::Signed, 32};
      case NarrowWidth::UInt8: return NumericForm{Kind::Unsigned, 8};
      case NarrowWidth::UInt16: return NumericForm{Kind::Unsigned, 16};
      case NarrowWidth::UInt32: return NumericForm{Kind::Unsigned, 32};
      case NarrowWidth::UInt64: return NumericForm{Kind::Unsigned, 64};
      default: return std::nullopt;
    }
  }
  if (is_float_dtype(k)) {
    if (!code) return NumericForm{Kind::Float, 64};
    if (*code == NarrowWidth::Float32) return NumericForm{Kind::Float, 32};
  }
  return std::nullopt;
}

NumericForm promote_numeric_forms(NumericForm a, NumericForm b) {
  using Kind = NumericForm::Kind;
  if (a.kind == Kind::Boolean) return b;
  if (b.kind == Kind::Boolean) return a;
  if (a.kind == b.kind) return {a.kind, std::max(a.width, b.width)};
  if (a.kind == Kind::Float || b.kind == Kind::Float) {
    const NumericForm f = a.kind == Kind::Float ? a : b;
    const NumericForm i = a.kind == Kind::Float ? b : a;
    return i.width <= 16 ? f : NumericForm{Kind::Float, 64};
  }
  const NumericForm s = a.kind == Kind::Signed ? a : b;
  const NumericForm u = a.kind == Kind::Signed ? b : a;
  if (s.width > u.width) return s;
  if (u.width < 64) return {Kind::Signed, static_cast<std::uint8_t>(2 * u.width)};
  return {Kind::Float, 64};
}

std::optional<columnar::NarrowWidth> storage_code_for(NumericForm request) {
  using columnar::NarrowWidth;
  using Kind = NumericForm::Kind;
  switch (request.kind) {
    case Kind::Signed:
      if (request.width == 8) return NarrowWidth::Int8;
      if (request.width == 16) return NarrowWidth::Int16;
      if (request.width == 32) return NarrowWidth::Int32;
      return std::nullopt;
    case Kind::Unsigned:
      if (request.width == 8) return NarrowWidth::UInt8;
      if (request.width == 16) return NarrowWidth::UInt16;
      if (request.width == 32) return NarrowWidth::UInt32;
      if (request.width == 64) return NarrowWidth::UInt64;
      return std::nullopt;
    case Kind::Float:
      if (request.width == 32) return NarrowWidth::Float32;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

frame::FrameError projection_mismatch_error() {
  return frame::FrameError::compatibility_rejected("merge output projection does not match source positions");
}

std::optional<std::pair<DataFrame, RenameList>> dedupe_side_labels(const DataFrame& frame,
                                                                   std::span<const std::string> keys,
                                                                   const char* side) {
  const frame::NameList labels = frame::frame_column_names_owned(frame);
  std::unordered_map<std::string, std::uint64_t> counts;
  for (const auto& l : labels) ++counts[l];
  const std::unordered_set<std::string> key_set(keys.begin(), keys.end());
  frame::NameList names = labels;
  RenameList renames;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    if (counts[labels[i]] < 2 || key_set.contains(labels[i])) continue;
    names[i] = std::string("\x01i17d4-") + side + std::to_string(i);
    renames.emplace_back(names[i], labels[i]);
  }
  if (renames.empty()) return std::nullopt;
  return std::make_pair(frame::frame_set_column_names(frame, std::move(names)), std::move(renames));
}

DataFrame merge_frames(const DataFrame& left, const DataFrame& right, const MergeRequest& request) {
  using namespace merge_frames_local;
  const SuffixPair suffixes = effective_suffixes(request);
  check_indicator_name(request.indicator);
  const auto left_dedup = dedupe_side_labels(left, request.left_on, "l");
  const auto right_dedup = dedupe_side_labels(right, request.right_on, "r");
  const DataFrame& l_in = left_dedup ? left_dedup->first : left;
  const DataFrame& r_in = right_dedup ? right_dedup->first : right;
  DataFrame out = hash_merge(l_in, r_in, request);

  const std::vector<SourcePair> pairs = source_pairs(left, right, request);
  const std::uint64_t width = frame::frame_shape(out).second;
  if (width != pairs.size() + (request.indicator ? 1 : 0)) throw projection_mismatch_error();
  if (request.indicator && column_name_at(out, pairs.size()) != request.indicator) throw projection_mismatch_error();

  const bool wants_analysis = [&] {
    if (request.how != MergeHow::Right && request.how != MergeHow::Outer) return false;
    for (const auto& p : pairs) {
      if (!p.right_key) continue;
      if (numeric_form_of(*p.source) && numeric_form_of(*p.right_key) &&
          p.source->narrow_width() != p.right_key->narrow_width())
        return true;
    }
    return false;
  }();
  std::optional<KeyAnalysis> analysis;
  if (wants_analysis) analysis = analyse_keys(left, right, request);

  std::vector<Column> columns;
  columns.reserve(width);
  bool changed = false;
  for (std::uint64_t k = 0; k < width; ++k) columns.push_back(*frame::frame_column_at(out, k));
  for (std::uint64_t k = 0; k < pairs.size(); ++k) {
    const SourcePair& p = pairs[k];
    Column& r = columns[k];
    if (!p.right_key) {
      if (!p.source->narrow_width()) continue;
      r = columnar::column_inherit_flags(std::move(r), *p.source);
      changed = true;
      continue;
    }
    const auto a = numeric_form_of(*p.source);
    const auto b = numeric_form_of(*p.right_key);
    if (!a || !b) continue;
    changed = true;
    if (request.how == MergeHow::Inner || request.how == MergeHow::Left) {
      r = columnar::column_finish_like(std::move(r), *p.source);
    } else if (!analysis) {
      if (!r.narrow_width()) r = reconcile(std::move(r), *a, *b);
    } else if (analysis->right_only) {
      r = analysis->matched ? reconcile(std::move(r), *a, *b) : columnar::column_finish_like(std::move(r), *p.right_key);
    } else {
      r = columnar::column_finish_like(std::move(r), *p.source);
    }
  }
  if (changed) out = frame::frame_with_columns(out, std::move(columns));

  if (left_dedup || right_dedup) {
    std::unordered_map<std::string, std::string> map;
    auto restore = [&](const RenameList& renames, const DataFrame& other, const std::vector<std::string>& other_keys,
                       const std::optional<std::string>& own, const std::optional<std::string>& other_suffix) {
      const std::unordered_set<std::string> keys(other_keys.begin(), other_keys.end());
      for (const auto& [t, g] : renames) {
        if (frame::frame_column(other, g) == nullptr || keys.contains(g)) {
          map[t] = g;
        } else {
          map[t] = g + own.value_or("");
          if (!map.contains(g)) map[g] = g + other_suffix.value_or("");
        }
      }
    };
    if (left_dedup) restore(left_dedup->second, right, request.right_on, suffixes.first, suffixes.second);
    if (right_dedup) restore(right_dedup->second, left, request.left_on, suffixes.second, suffixes.first);
    frame::NameList names = frame::frame_column_names_owned(out);
    for (auto& n : names)
      if (const auto it = map.find(n); it != map.end()) n = it->second;
    out = frame::frame_set_column_names(out, std::move(names));
  }
  return out;
}

}  // namespace qv::join
