// The Python-layer work behind DataFrame.pivot_table.
#pragma once

#include <optional>
#include <string>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// Absent arguments (None included) are invalid handles.
struct PivotTableArgs {
  nb::handle values, index, columns, aggfunc, fill_value;
  bool margins = false;
  bool dropna = true;
  std::string margins_name = "All";
  std::optional<bool> observed;
  bool sort = true;
};

// The pivot table of the DataFrame object as a new DataFrame.
nb::object py_frame_pivot_table(nb::handle frame_obj, const PivotTableArgs& args);

}  // namespace qv::py
