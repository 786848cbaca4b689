// Python data to engine frames: the kinds of `data` the DataFrame constructor accepts. The
// dispatcher recognises the kind; each kind has its own file. Every entry gives a finished
// engine frame or raises the Python exception (nb::python_error / nb::builtin_exception);
// nothing of a partly built frame is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// The constructor's inputs after argument parsing. Absent arguments are invalid handles.
struct FrameDataRequest {
  nb::handle data;
  nb::handle index;
  nb::handle columns;
  // The dtype argument itself, handed on when the data is rewritten and built again.
  nb::handle dtype;
  // The normalised `columns` argument: one text per requested column, duplicates kept.
  std::optional<std::vector<std::string>> column_names;
  bool dtype_is_object_or_masked_int = false;
  bool dtype_is_object = false;
};

// ---- the constructor ----

// DataFrame(data, index, columns, dtype): every step after argument parsing. Absent and None
// arguments are both invalid handles or None; the result is a finished engine frame.
frame::DataFrame py_dataframe_new(nb::handle data, nb::handle index, nb::handle columns, nb::handle dtype);

// The zone of a DatetimeIndex argument, or of a Series of zone-aware datetimes; none otherwise.
std::optional<std::string> py_object_tz(nb::handle obj);

// ---- conversion of the data ----

// The whole conversion; recognises the kind of `data` and hands it on.
frame::DataFrame frame_from_python_data(const FrameDataRequest& request);

// One entry per kind of data.
frame::DataFrame frame_from_dict(const FrameDataRequest& request);
frame::DataFrame frame_from_series_rows(const FrameDataRequest& request);
frame::DataFrame frame_from_sequence(const FrameDataRequest& request);
frame::DataFrame frame_from_ndarray(const FrameDataRequest& request);

// The value-vector rule shared by the dict, row and record paths; a column error is raised
// as ValueError with its text.
columnar::Column scalars_to_data_column(bool dtype_is_object_or_masked_int, bool dtype_is_object,
                                        std::vector<types::Scalar> values);

// The columns being built: one column per name text (a second one under a text replaces the
// first) and the order in which names were produced or requested, repeats kept.
struct ColumnSet {
  frame::ColumnMap columns;
  std::vector<std::string> order;

  // Stores the column under the name and appends the name to the order.
  void put(std::string name, columnar::Column column);
  bool contains(const std::string& name) const { return columns.find(name) != columns.end(); }
};

// The frame of the row index and the columns in `order`. Each name of the order gets its
// column, a repeated name a copy of it. A column of another length than the index raises
// ValueError with the engine's text.
frame::DataFrame assemble_frame(index::Index row_index, ColumnSet set);

// n copies of one value: typed for booleans, integers and floats; inferred otherwise.
columnar::Column repeat_scalar_column(const types::Scalar& value, std::uint64_t n);

// ---- column labels ----

// The final column axis of a constructed frame (step after the data is converted).
frame::DataFrame frame_final_column_labels(frame::DataFrame frame, nb::handle data, nb::handle columns);
// The frame with the MultiIndex on its column axis: names are each row's label texts joined
// with "_". ValueError "Length mismatch: ..." when the heights differ.
frame::DataFrame frame_relabel_axes(frame::DataFrame frame, index::MultiIndex multiindex);
// The labels of a list or tuple given as `columns`: integers mixed with floats and missing
// labels become floats (missing ones NaN).
std::vector<types::IndexLabel> column_labels_from_values(nb::handle sequence);
// NotImplementedError when two different labels share one text.
void check_label_texts(std::span<const types::IndexLabel> labels);
// The labels of Python values for that check: a str its text label, another value its label;
// a value that gives no label is passed over.
std::vector<types::IndexLabel> labels_for_text_check(nb::handle iterable);

// ---- object columns ----

// The values of a column as engine scalars; zone-aware instants become Timestamp objects.
std::vector<types::Scalar> column_scalar_values(const columnar::Column& column);
// Every column (or the columns bearing one of `names`) re-stored as an object column.
frame::DataFrame frame_columns_to_object(const frame::DataFrame& frame,
                                         const std::vector<std::string>* names = nullptr);

}  // namespace qv::py
