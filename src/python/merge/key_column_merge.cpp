// The last step of every merge route: key columns made mergeable, the engine merge, the
// validation texts users know, and the typed column labels given back.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/set_columns.h"
#include "index/index_build.h"
#include "join/merge_frames.h"
#include "python/convert/user_dtype_name.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace key_column_merge_local {

using columnar::Column;
using frame::DataFrame;
using types::DTypeKind;

enum KeyKind : int { NaiveDatetime = 0, ZonedDatetime = 1, Duration = 2, PeriodKind = 3, Number = 4, Text = 5, Other = 6 };

bool is_categorical(const Column& c) { return c.categories() != nullptr || c.dtype().kind() == DTypeKind::Categorical; }

// Text only when every present value is text and one is present; a text buffer answers
// without materialising scalars.
bool utf8_all_text(const Column& c) {
  if (c.utf8_flag()) return true;
  if (columnar::column_utf8_view(c) && !columnar::column_utf8_has_non_text(c) && !columnar::column_has_nulls(c)) {
    return columnar::column_len(c) > 0;
  }
  bool any = false;
  for (const types::Scalar& v : columnar::column_values(c)) {
    if (v.is_missing()) continue;
    if (!v.is(types::ScalarTag::Utf8)) return false;
    any = true;
  }
  return any;
}

int merge_key_kind(const Column& c) {
  if (is_categorical(c)) return Other;
  switch (c.dtype().kind()) {
    case DTypeKind::Datetime64: return c.dtype().tz() ? ZonedDatetime : NaiveDatetime;
    case DTypeKind::Timedelta64: return Duration;
    case DTypeKind::Period: return PeriodKind;
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable: return Number;
    case DTypeKind::Utf8: return utf8_all_text(c) ? Text : Other;
    default: return Other;
  }
}

int kind_group(int kind) { return kind == ZonedDatetime ? NaiveDatetime : kind; }
bool is_time_kind(int kind) { return kind <= PeriodKind; }

bool refused_pair(int l, int r) {
  if ((is_time_kind(l) || is_time_kind(r)) && kind_group(l) != kind_group(r)) return true;
  if (kind_group(l) == NaiveDatetime && kind_group(r) == NaiveDatetime && l != r) return true;
  return (l == Number && r == Text) || (l == Text && r == Number);
}

// 'b', 'i', 'f', or 0 for no storage class.
char storage_class(const Column& c) {
  switch (c.dtype().kind()) {
    case DTypeKind::BoolNullable: return 'b';
    case DTypeKind::Bool: return columnar::column_has_nulls(c) ? 0 : 'b';
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable: return 'i';
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable: return 'f';
    default: return 0;
  }
}

bool scalar_value_eq(const types::Scalar& a, const types::Scalar& b) {
  return a.tag() == b.tag() && types::label_eq(types::scalar_to_index_label(a), types::scalar_to_index_label(b));
}

bool categories_match(const columnar::CategoricalMeta* a, const columnar::CategoricalMeta* b) {
  if (!a || !b) return a == b;
  if (a->ordered != b->ordered || a->categories.size() != b->categories.size()) return false;
  if (a->ordered) {
    for (std::size_t i = 0; i < a->categories.size(); ++i) {
      if (!scalar_value_eq(a->categories[i], b->categories[i])) return false;
    }
    return true;
  }
  return std::all_of(a->categories.begin(), a->categories.end(), [&](const types::Scalar& x) {
    return std::any_of(b->categories.begin(), b->categories.end(),
                       [&](const types::Scalar& y) { return scalar_value_eq(x, y); });
  });
}

bool needs_conversion(const Column& l, const Column& r) {
  const bool lc = is_categorical(l);
  const bool rc = is_categorical(r);
  if (lc && rc) return !categories_match(l.categories(), r.categories());
  if (!lc && !rc && user_dtype_name(l) == user_dtype_name(r)) return false;
  if (!lc && !rc) {
    const char a = storage_class(l);
    const char b = storage_class(r);
    if (a && b) {
      if (a == b) return false;
      if ((a == 'i' && b == 'f') || (a == 'f' && b == 'i')) return false;
      return true;
    }
  }
  const int lk = merge_key_kind(l);
  const int rk = merge_key_kind(r);
  if (!lc && !rc && lk == rk && kind_group(lk) == NaiveDatetime) return false;
  return true;
}

// The key column through Series.astype: "object", or the categories' own dtype for a
// categorical column.
DataFrame frame_with_key_as_object(const DataFrame& frame, const std::string& key) {
  const Column* column = frame::frame_column(frame, key);
  if (!column) return frame::frame_clone(frame);
  nb::object series = new_series_object(
      frame::series_new_named(key, index::index_clone(frame.index), columnar::column_clone(*column)));
  // A categorical key takes its categories' own dtype, read from the categories themselves.
  nb::object target = nb::str("object");
  if (const columnar::CategoricalMeta* meta = column->categories()) {
    try {
      Column categories = columnar::column_from_scalars(meta->categories);
      target = nb::str(user_dtype_name(categories).c_str());
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  nb::object converted = series.attr("astype")(target);
  SharedRef<PySeries> ref = extract_shared<PySeries>(converted);
  try {
    return frame::frame_set_column(frame, key, columnar::column_clone(ref->value.values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::python_error validation_error(const std::string& text) {
  if (text.find("validate='one_to_one' failed: left and right keys are not unique") != std::string::npos) {
    return merge_error("Merge keys are not unique in either left or right dataset; not a one-to-one merge");
  }
  static constexpr std::pair<const char*, const char*> kChecks[] = {
      {"one_to_one", "left"}, {"one_to_one", "right"}, {"one_to_many", "left"}, {"many_to_one", "right"}};
  for (const auto& [mode, side] : kChecks) {
    if (text.find(fmt::format("validate='{}' failed: {} keys are not unique", mode, side)) != std::string::npos) {
      std::string hyphened(mode);
      std::replace(hyphened.begin(), hyphened.end(), '_', '-');
      return merge_error(fmt::format("Merge keys are not unique in {} dataset; not a {} merge", side, hyphened));
    }
  }
  PyErr_SetString(PyExc_ValueError, text.c_str());
  return nb::python_error();
}

// Typed labels of the columns whose names reach the result unchanged.
void collect_kept_labels(const DataFrame& side, const DataFrame& other, const std::vector<std::string>& own_keys,
                         const std::vector<std::string>& other_keys, std::vector<types::IndexLabel>& out) {
  for (std::string_view name : frame::frame_column_names(side)) {
    types::IndexLabel label = frame::frame_column_label(side, name);
    if (label.is(types::IndexLabelKind::Utf8)) continue;
    bool kept = frame::frame_column(other, name) == nullptr;
    for (std::size_t j = 0; !kept && j < own_keys.size() && j < other_keys.size(); ++j) {
      kept = own_keys[j] == name && other_keys[j] == name;
    }
    if (kept) out.push_back(std::move(label));
  }
}

}  // namespace key_column_merge_local
}  // namespace

nb::python_error merge_error(std::string_view text) {
  PyErr_SetString(exception_class(ExcClass::MergeError).ptr(), std::string(text).c_str());
  return nb::python_error();
}

void require_unique_key_labels(const frame::DataFrame& frame, const std::vector<std::string>& keys) {
  const auto names = frame::frame_column_names(frame);
  for (const std::string& key : keys) {
    if (std::count(names.begin(), names.end(), key) > 1) {
      raise_value_error(fmt::format("The column label '{}' is not unique.", key));
    }
  }
}

frame::DataFrame merge_on_key_columns(const ParsedMerge& parsed, const frame::DataFrame& left, const frame::DataFrame& right,
                               const std::vector<std::string>& left_keys, const std::vector<std::string>& right_keys) {
  using namespace key_column_merge_local;
  require_unique_key_labels(left, left_keys);
  require_unique_key_labels(right, right_keys);
  std::optional<DataFrame> left_work;
  std::optional<DataFrame> right_work;
  for (std::size_t j = 0; j < std::min(left_keys.size(), right_keys.size()); ++j) {
    const DataFrame& lf = left_work ? *left_work : left;
    const DataFrame& rf = right_work ? *right_work : right;
    const Column* l = frame::frame_column(lf, left_keys[j]);
    const Column* r = frame::frame_column(rf, right_keys[j]);
    if (!l || !r) continue;
    if (refused_pair(merge_key_kind(*l), merge_key_kind(*r))) {
      raise_value_error(fmt::format(
          "You are trying to merge on {} and {} columns for key '{}'. If you wish to proceed you should use dizuro.concat",
          user_dtype_name(*l), user_dtype_name(*r), left_keys[j]));
    }
    if (!needs_conversion(*l, *r)) continue;
    DataFrame new_left = frame_with_key_as_object(lf, left_keys[j]);
    DataFrame new_right = frame_with_key_as_object(rf, right_keys[j]);
    left_work = std::move(new_left);
    right_work = std::move(new_right);
  }
  join::MergeRequest request;
  request.how = parsed.how;
  request.left_on = left_keys;
  request.right_on = right_keys;
  request.indicator = parsed.indicator;
  request.suffixes = parsed.suffixes;
  request.sort = parsed.sort;
  request.validate = parsed.validate;
  DataFrame out = [&] {
    try {
      return join::merge_frames(left_work ? *left_work : left, right_work ? *right_work : right, request);
    } catch (const qv::Error& e) {
      throw validation_error(frame::frame_error_display(e));
    }
  }();
  if (!out.index.range_span()) {
    if (std::optional<index::RangeSpan> span = index::index_affine_span(out.index)) out.index.set_range_span(span);
  }
  std::vector<types::IndexLabel> labels;
  collect_kept_labels(left, right, left_keys, right_keys, labels);
  collect_kept_labels(right, left, right_keys, left_keys, labels);
  if (!labels.empty()) out = restore_column_labels(std::move(out), labels);
  return out;
}

}  // namespace qv::py
