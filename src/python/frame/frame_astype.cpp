// DataFrame.astype in two passes: the conversions that follow Python's own rules (mixed
// object columns, int() of texts and floats), then the engine casts. Every step works on a
// working copy, so the input frame is never changed and a failure leaves nothing applied.
#include <cstdint>
#include <string_view>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "columnar/storage/column_views.h"
#include "frame/model/column_convert.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_astype.h"
#include "frame/model/set_columns.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/astype.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_dtype_methods.h"
#include "python/frame/frame_from_data.h"

namespace qv::py {

namespace {
namespace frame_astype_local {

using columnar::Column;
using frame::DataFrame;

// One (column name, dtype argument) entry of the work list.
struct WorkItem {
  std::string name;
  nb::handle dtype;
};

// Column positions by name text, built once per frame; the views borrow the frame's names.
class PositionsByName {
 public:
  explicit PositionsByName(const DataFrame& frame) {
    const auto names = frame::frame_column_names(frame);
    for (std::uint64_t j = 0; j < names.size(); ++j) map_[names[j]].push_back(j);
  }
  const std::vector<std::uint64_t>& operator()(std::string_view name) const {
    static const std::vector<std::uint64_t> kNone;
    auto it = map_.find(name);
    return it == map_.end() ? kNone : it->second;
  }

 private:
  absl::flat_hash_map<std::string_view, std::vector<std::uint64_t>> map_;
};

// Pass 1 for one column: the converted column, or none when no Python-level rule applies.
// Engine errors met on the way are raised as their Python exceptions.
std::optional<Column> python_level_conversion(const Column& column, nb::handle dtype) {
  try {
    if (columnar::column_utf8_has_non_text(column)) {
      std::optional<types::DType> target;
      try {
        target = py_to_dtype(dtype);
      } catch (nb::python_error&) {
        // Pass 2 raises the unknown name where it matters.
      }
      if (target) {
        if (auto converted = astype_column_to_dtype(column, *target)) return converted;
      }
    }
    return checked_integer_astype(column, dtype);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

DataFrame replace_at(const DataFrame& frame, std::uint64_t position, Column column) {
  try {
    return frame::frame_isetitem(frame, position, std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// How pass 1 ended: the working frame (when some column changed), or the failure.
struct PassOne {
  std::optional<DataFrame> working;
  std::optional<nb::python_error> failure;
};

PassOne python_level_pass(const DataFrame& frame, const std::vector<WorkItem>& work, bool is_dict) {
  PassOne out;
  const PositionsByName positions_of(frame);
  for (const WorkItem& item : work) {
    for (std::uint64_t position : positions_of(item.name)) {
      // Each namesake is converted from its own values, read from the input frame.
      const Column* column = frame::frame_column_at(frame, position);
      if (column == nullptr) continue;
      std::optional<Column> converted;
      try {
        converted = python_level_conversion(*column, item.dtype);
      } catch (nb::python_error& e) {
        if (!is_dict) {
          out.failure.emplace(std::move(e));
          return out;
        }
        const std::string text = py_str_text(e.value());
        try {
          raise_value_error(fmt::format("{}: Error while type casting for column '{}'", text, item.name));
        } catch (nb::python_error& wrapped) {
          out.failure.emplace(std::move(wrapped));
        }
        return out;
      }
      if (!converted) continue;
      if (!out.working) out.working = frame::frame_clone(frame);
      out.working = replace_at(*out.working, position, std::move(*converted));
    }
  }
  return out;
}

// The string list, last for both forms: every column bearing a listed name, by position.
DataFrame to_string_columns(DataFrame result, const std::vector<std::string>& names) {
  if (names.empty()) return result;
  std::vector<std::uint64_t> targets;
  {
    const PositionsByName positions_of(result);
    for (const std::string& name : names)
      for (std::uint64_t position : positions_of(name)) targets.push_back(position);
  }
  for (std::uint64_t position : targets) {
    const Column* column = frame::frame_column_at(result, position);
    if (column == nullptr) continue;
    Column converted = column_to_string_dtype(*column);
    result = replace_at(result, position, std::move(converted));
  }
  return result;
}

struct DictPlan {
  std::vector<std::string> object_names;
  std::vector<std::string> string_names;
  struct Width {
    std::string name;
    NarrowArg width;
  };
  std::vector<Width> widths;
  std::vector<std::pair<std::string, types::DType>> typed;
};

DictPlan classify_dict(const DataFrame& frame, const std::vector<WorkItem>& work) {
  DictPlan plan;
  for (const WorkItem& item : work) {
    if (frame::frame_column(frame, item.name) == nullptr) {
      raise_key_error(fmt::format(
          "Only a column name can be used for the key in a dtype mappings argument. '{}' not found in columns.",
          item.name));
    }
    if (is_object_dtype_arg(item.dtype)) {
      plan.object_names.push_back(item.name);
    } else if (is_string_dtype_arg(item.dtype)) {
      plan.string_names.push_back(item.name);
    } else if (const NarrowArg w = dtype_arg_width(item.dtype); w.flavour < 2) {
      plan.widths.push_back({item.name, w});
    } else {
      plan.typed.emplace_back(item.name, py_to_dtype(item.dtype));
    }
  }
  return plan;
}

std::vector<WorkItem> dict_work_list(const DataFrame& frame, nb::handle dtype, nb::dict& keep) {
  keep = normalize_column_dict_keys(frame, dtype);
  std::vector<WorkItem> work;
  for (auto [key, value] : keep) work.push_back({std::string(arg_str(key, "dtype")), value});
  return work;
}

}  // namespace frame_astype_local
}  // namespace

frame::DataFrame py_frame_astype(const frame::DataFrame& frame, nb::handle dtype, bool ignore_errors) {
  using namespace frame_astype_local;
  const bool is_dict = PyDict_Check(dtype.ptr()) != 0;
  nb::dict normalised;
  std::vector<WorkItem> work;
  if (is_dict) {
    work = dict_work_list(frame, dtype, normalised);
  } else {
    // Every name once: pass 1 reaches each namesake by its position.
    absl::flat_hash_set<std::string_view> seen;
    for (std::string_view name : frame::frame_column_names(frame))
      if (seen.insert(name).second) work.push_back({std::string(name), dtype});
  }

  PassOne first = python_level_pass(frame, work, is_dict);
  if (first.failure) {
    if (ignore_errors) return frame::frame_clone(frame);
    throw std::move(*first.failure);
  }
  const DataFrame& base = first.working ? *first.working : frame;

  // An engine cast failure: a copy of the input under "ignore", else ValueError.
  auto engine_cast = [&](auto&& cast) -> std::optional<DataFrame> {
    try {
      return cast();
    } catch (const qv::Error& e) {
      if (ignore_errors) return std::nullopt;
      throw frame_error_to_value_error(e);
    }
  };

  std::vector<std::string> string_names;
  std::optional<DataFrame> result;
  if (!is_dict) {
    if (is_object_dtype_arg(dtype)) return frame_columns_to_object(frame, nullptr);
    if (is_string_dtype_arg(dtype)) {
      result.emplace(frame::frame_clone(frame));
      string_names = frame::frame_column_names_owned(frame);
    } else if (const NarrowArg w = dtype_arg_width(dtype); w.flavour < 2) {
      auto cast = engine_cast([&] { return frame::frame_columns_to_array_kind(base, w.code, w.flavour); });
      if (!cast) return frame::frame_clone(frame);
      result.emplace(std::move(*cast));
    } else {
      const types::DType target = py_to_dtype(dtype);
      auto cast = engine_cast([&] { return frame::frame_astype_all(base, target); });
      if (!cast) return frame::frame_clone(frame);
      result.emplace(std::move(*cast));
    }
  } else {
    DictPlan plan = classify_dict(frame, work);
    auto cast = engine_cast([&] { return frame::frame_astype_columns(base, plan.typed); });
    if (!cast) return frame::frame_clone(frame);
    result.emplace(std::move(*cast));
    if (!plan.object_names.empty()) result.emplace(frame_columns_to_object(*result, &plan.object_names));
    for (const DictPlan::Width& w : plan.widths) {
      auto narrowed = engine_cast(
          [&] { return frame::frame_column_to_array_kind(*result, w.name, w.width.code, w.width.flavour); });
      if (!narrowed) return frame::frame_clone(frame);
      result.emplace(std::move(*narrowed));
    }
    string_names = std::move(plan.string_names);
  }
  return to_string_columns(std::move(*result), string_names);
}

}  // namespace qv::py
