// Column selection on grouped windows (GroupbyWindow[key] and the column fallback of its
// attribute access), and the GroupbyWindow class built around it.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// A parsed selection key: the name texts of the selected columns in key order, and whether
// one label (not a list-like) was given.
struct WindowSelectionKey {
  std::vector<std::string> names;
  bool single = false;
};

// A list, tuple, Series, plain Index or numpy array is a list of labels; anything else is
// one label. Labels are matched against `frame`'s columns (none: nothing matches). KeyError
// "Column not found: {}" for a lone label, "Columns not found: {}" (the missing items'
// reprs joined by ", ") for a list.
WindowSelectionKey parse_window_selection_key(nb::handle key, const frame::DataFrame* frame);

// One label: a Series of that column named by its label over a copy of the row index
// (KeyError with the name when it is missing). Several: a DataFrame of those columns in order.
std::variant<frame::Series, frame::DataFrame> select_window_columns(const frame::DataFrame& frame,
                                                                   const WindowSelectionKey& key);

// A new grouped window over the columns `key` selects, with the same kind, groups and window
// arguments; a rolling window's `on` column becomes the selection's row index. The given
// window is not changed.
PyGroupedWindow select_grouped_window_columns(const PyGroupedWindow& window, nb::handle key);

// The GroupbyWindow type object: item selection and the attribute fallback.
nb::handle build_grouped_window_class();

}  // namespace qv::py
