// from_dummies: the name (or category) of the column holding each row's 1, per variable.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "python/args/signature.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/module/class_values.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace from_dummies_local {

using types::Scalar;
using types::ScalarTag;

bool counts_as_one(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return v.as_bool();
    case ScalarTag::Int64: return v.as_int64() == 1;
    case ScalarTag::Float64: return std::fabs(v.as_f64() - 1.0) < 0.000001;
    default: return false;
  }
}

struct Variable {
  std::string name;
  std::vector<std::pair<std::string, const columnar::Column*>> members;  // (category, column)
};

columnar::Column decode(const Variable& var, std::uint64_t rows, const std::optional<std::string>& fallback) {
  std::vector<std::span<const Scalar>> cells;
  cells.reserve(var.members.size());
  for (const auto& [category, column] : var.members) cells.push_back(columnar::column_values(*column));
  std::vector<Scalar> out;
  out.reserve(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::string* hit = nullptr;
    for (std::size_t m = 0; m < cells.size(); ++m) {
      if (!counts_as_one(cells[m][r])) continue;
      if (hit != nullptr) raise_value_error("Dummy DataFrame contains rows with multiple 1s");
      hit = &var.members[m].first;
    }
    if (hit == nullptr) {
      if (!fallback) raise_value_error("Dummy DataFrame contains rows with no 1s");
      hit = &*fallback;
    }
    out.push_back(Scalar::utf8(*hit));
  }
  try {
    return columnar::column_from_scalars(std::move(out));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace from_dummies_local
}  // namespace

nb::object from_dummies_function(nb::handle args, nb::handle kwargs);

nb::object from_dummies_function(nb::handle args, nb::handle kwargs) {
  using namespace from_dummies_local;
  static const Signature sig("from_dummies", {pos_required("data"), pos("sep"), pos("default_category")});
  BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::string> sep;
  if (a.present(1)) sep = std::string(arg_str(a[1], "sep"));
  frame::DataFrame table = [&] {
    if (PyDataFrame* value = downcast<PyDataFrame>(a[0])) {
      SharedRef<PyDataFrame> ref = borrow_shared(*value, nb::borrow(a[0]));
      return frame::frame_clone(ref->value);
    }
    return py_dataframe_new(a[0], nb::handle(), nb::handle(), nb::handle());
  }();
  std::optional<std::string> fallback;
  if (a.present(2)) {
    // A mapping means one default per prefix; its text would become every row's value.
    if (PyDict_Check(a[2].ptr())) raise_not_supported("from_dummies(default_category=dict)");
    fallback = nb::cast<std::string>(nb::str(a[2]));
  }

  const auto names = frame::frame_column_names(table);
  const std::uint64_t rows = frame::frame_row_count(table);
  std::vector<Variable> variables;
  if (!sep) {
    Variable all;
    for (std::uint64_t i = 0; i < names.size(); ++i) all.members.emplace_back(std::string(names[i]), frame::frame_column_at(table, i));
    variables.push_back(std::move(all));
  } else {
    absl::flat_hash_map<std::string, std::size_t> by_prefix;
    for (std::uint64_t i = 0; i < names.size(); ++i) {
      const std::string_view name = names[i];
      const std::size_t at = name.find(*sep);
      if (at == std::string_view::npos) {
        raise_value_error(fmt::format("Dummy column '{}' does not contain separator '{}'", name, *sep));
      }
      std::string prefix(name.substr(0, at));
      auto [it, inserted] = by_prefix.try_emplace(prefix, variables.size());
      if (inserted) variables.push_back({prefix, {}});
      variables[it->second].members.emplace_back(std::string(name.substr(at + sep->size())),
                                                 frame::frame_column_at(table, i));
    }
  }
  frame::ColumnMap columns;
  frame::NameList out_names;
  for (const auto& var : variables) {
    columnar::Column decoded = decode(var, rows, fallback);
    if (!columns.contains(var.name)) out_names.push_back(var.name);
    columns.insert_or_assign(var.name, std::move(decoded));
  }
  try {
    return new_dataframe_object(
        frame::frame_new_plain(index::index_clone(table.index), std::move(columns), std::move(out_names)));
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

}  // namespace qv::py
