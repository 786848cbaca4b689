// Engine values the Python methods build just before wrapping them in new objects, and the
// hand-offs that move a Series across the Python boundary item by item.
//
// The builders take engine values, return a new one or throw the engine error
// (frame::FrameError); the Python caller converts it like any engine error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// The checks of the engine's frame constructors, on a store handed over possibly lazy.
using frame::frame_from_store_with_labels;

// The column axis name replaced (none clears it).
frame::DataFrame frame_with_columns_name(frame::DataFrame frame, std::optional<index::LabelName> name);
frame::DataFrame frame_with_columns_name_str(frame::DataFrame frame, std::optional<std::string_view> name);

// Record the typed labels of columns whose text alone would not give the label back.
frame::DataFrame frame_with_column_label(frame::DataFrame frame, types::IndexLabel label);
frame::DataFrame frame_with_column_labels(frame::DataFrame frame, std::span<const types::IndexLabel> labels);
// One label per item of a Python list (none for a str item or an item that does not convert);
// a str item still may not share its text with another item's label.
frame::DataFrame frame_with_column_labels_from_list(frame::DataFrame frame, nb::handle list);
// The items of several Python lists, one list after the other.
frame::DataFrame frame_with_column_labels_from_lists(frame::DataFrame frame, std::span<const nb::handle> lists);
// One label per item of a Python iterator; a failing step gives no label.
frame::DataFrame frame_with_column_labels_from_iter(frame::DataFrame frame, nb::handle iterator);
frame::DataFrame frame_with_column_labels_pair(frame::DataFrame frame, std::span<const types::IndexLabel> first,
                                               std::span<const types::IndexLabel> second);
// Utf8 labels dropped first.
frame::DataFrame frame_with_non_text_column_labels(frame::DataFrame frame,
                                                   std::span<const types::IndexLabel> labels);

// The key-name part of a grouping record.
struct GroupingKeys {
  std::uint64_t key_count = 0;
  std::vector<std::optional<index::LabelName>> key_names;
};
GroupingKeys groupby_with_key_names(GroupingKeys grouping, std::vector<std::optional<index::LabelName>> names);

frame::Series series_from_label_vectors(index::LabelName name, std::vector<types::IndexLabel> labels,
                                        std::vector<types::Scalar> values);
frame::Series categorical_series_from_codes(std::string_view name, std::vector<std::int64_t> codes,
                                            std::vector<types::Scalar> categories, bool ordered);
frame::Series categorical_series_from_codes(const index::LabelName& name, std::vector<std::int64_t> codes,
                                            std::vector<types::Scalar> categories, bool ordered);

frame::Series series_with_name(const frame::Series& source, index::LabelName name);
frame::Series series_with_name_string(const frame::Series& source, std::string name);
frame::Series series_with_name_ref(const frame::Series& source, const std::string& name);
frame::Series series_with_name_str(const frame::Series& source, std::string_view name);

// A copy of the index with the name replaced (null / none: unnamed).
index::Index index_with_name(const index::Index& index, const index::LabelName* name);
index::Index index_with_name_str(const index::Index& index, std::optional<std::string_view> name);

// ---- hand-offs ----
// The engine Series (a copy) of one Series object; TypeError naming Series otherwise, the
// borrow error when it is being changed.
frame::Series series_value_of_item(nb::handle item);
// Every item of an iterable of Series objects; the first failing item raises.
std::vector<frame::Series> series_values_from_iterable(nb::handle iterable);
// One __array_ufunc__ input: a 1-D ndarray becomes a Series over the caller's index and
// name; a list or any other object passes through; an N-D array passes through except for
// "outer" (NotImplementedError).
nb::object ufunc_input_as_series(const frame::Series& caller, const index::LabelName& name,
                                 std::string_view method, nb::handle input);
std::vector<nb::object> ufunc_inputs_as_series(const frame::Series& caller, const index::LabelName& name,
                                               std::string_view method, nb::handle inputs);
// A grouped window method on one group's piece, wrapped as a new DataFrame or Series
// object; kwargs may be None / null.
nb::object call_method_on_group_piece(std::string_view method, nb::handle args, nb::handle kwargs,
                                      const frame::DataFrame& piece);
nb::object call_method_on_group_piece(std::string_view method, nb::handle args, nb::handle kwargs,
                                      const frame::Series& piece);

}  // namespace qv::py
