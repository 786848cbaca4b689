// merge_ordered, and the suffix and key-renaming steps it shares with merge_asof.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/frame_rename.h"
#include "join/ordered_merge.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace merge_ordered_entry_local {

using frame::DataFrame;

bool absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

std::vector<std::string> key_list(nb::handle key) {
  std::optional<std::vector<std::string>> names = column_name_list(key);
  if (!names) raise_value_error("`on` must be a string or list of strings");
  return std::move(*names);
}

}  // namespace merge_ordered_entry_local
}  // namespace

std::optional<std::pair<std::string, std::string>> two_text_suffixes(nb::handle suffixes) {
  if (!suffixes.is_valid() || suffixes.is_none()) return std::nullopt;
  if (!PyTuple_Check(suffixes.ptr())) {
    raise_arg_error("suffixes", fmt::format("'{}' object cannot be converted to 'PyTuple'", type_name_of(suffixes)));
  }
  const Py_ssize_t n = PyTuple_GET_SIZE(suffixes.ptr());
  if (n != 2) raise_arg_error("suffixes", fmt::format("expected tuple of length 2, but got tuple of length {}", n));
  return std::pair<std::string, std::string>{std::string(arg_str(PyTuple_GET_ITEM(suffixes.ptr(), 0), "suffixes")),
                                             std::string(arg_str(PyTuple_GET_ITEM(suffixes.ptr(), 1), "suffixes"))};
}

frame::DataFrame with_overlap_suffixes(frame::DataFrame frame, const std::vector<std::string>& overlap,
                                       const std::optional<std::pair<std::string, std::string>>& suffixes) {
  if (!suffixes || (suffixes->first == "_x" && suffixes->second == "_y") || overlap.empty()) return frame;
  std::vector<frame::ColumnRename> renames;
  for (const std::string& c : overlap) {
    renames.emplace_back(c + "_x", c + suffixes->first);
    renames.emplace_back(c + "_y", c + suffixes->second);
  }
  try {
    return frame::frame_rename_columns(frame, renames);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::DataFrame right_keys_renamed(const frame::DataFrame& right, const std::vector<std::string>& left_names,
                                    const std::vector<std::string>& right_names, std::string_view call) {
  std::vector<frame::ColumnRename> renames;
  for (std::size_t i = 0; i < left_names.size() && i < right_names.size(); ++i) {
    if (left_names[i] == right_names[i]) continue;
    if (frame::frame_column(right, left_names[i]) != nullptr) {
      raise_not_supported(fmt::format("{} with differently named keys where the right table already has a column '{}'",
                                      call, left_names[i]));
    }
    renames.emplace_back(right_names[i], left_names[i]);
  }
  if (renames.empty()) return frame::frame_clone(right);
  try {
    return frame::frame_rename_columns(right, renames);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object merge_ordered_function(nb::handle args, nb::handle kwargs) {
  using namespace merge_ordered_entry_local;
  static const Signature sig("merge_ordered", {pos_required("left"), pos_required("right"), pos("on"), pos("left_on"),
                                               pos("right_on"), pos("left_by"), pos("right_by"), pos("fill_method"),
                                               pos("suffixes"), pos("how")});
  BoundArgs a = sig.bind(args, kwargs);
  DataFrame left = frame::frame_clone(arg_object<PyDataFrame>(a[0], "left", "DataFrame").value);
  DataFrame right = frame::frame_clone(arg_object<PyDataFrame>(a[1], "right", "DataFrame").value);
  std::optional<std::string> fill_method;
  if (a.given(7)) {
    if (auto text = arg_opt_str(a[7], "fill_method")) fill_method = std::string(*text);
  }
  const auto suffixes = two_text_suffixes(a[8]);
  const bool how_outer = absent(a[9]) || (PyUnicode_Check(a[9].ptr()) && nb::borrow<nb::str>(a[9]).equal(nb::str("outer")));
  reject_unsupported_kwargs("merge_ordered", {{"left_by", absent(a[5])}, {"right_by", absent(a[6])}, {"how", how_outer}});

  std::vector<std::string> keys;
  if (!absent(a[2])) {
    keys = key_list(a[2]);
  } else if (!absent(a[3])) {
    keys = key_list(a[3]);
    // Differently named right keys are renamed on a copy, so each side keeps its own key.
    if (!absent(a[4])) {
      const std::vector<std::string> right_keys = key_list(a[4]);
      if (right_keys.size() != keys.size()) throw merge_error("len(right_on) must equal len(left_on)");
      right = right_keys_renamed(right, keys, right_keys, "merge_ordered");
    }
  } else if (!absent(a[4])) {
    keys = key_list(a[4]);
  } else {
    raise_value_error("merge_ordered requires `on` or `left_on` / `right_on`");
  }
  require_unique_key_labels(left, keys);
  require_unique_key_labels(right, keys);
  std::vector<std::string> overlap;
  for (std::string_view name : frame::frame_column_names(left)) {
    if (std::find(keys.begin(), keys.end(), name) == keys.end() && frame::frame_column(right, name) != nullptr) {
      overlap.emplace_back(name);
    }
  }
  DataFrame out = [&] {
    try {
      return join::merge_ordered_frames(left, right, keys, fill_method);
    } catch (const qv::Error& e) {
      raise_value_error(frame::frame_error_display(e));
    }
  }();
  return new_dataframe_object(with_overlap_suffixes(std::move(out), overlap, suffixes));
}

}  // namespace qv::py
