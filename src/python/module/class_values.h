// The native value each Python object of the module owns. A class whose methods do not exist
// yet holds only its borrow flag; its fields arrive with its methods.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "index/period_index.h"
#include "python/module/borrow.h"
#include "python/module/class_ids.h"
#include "python/window/window_records.h"
#include "types/period_freq.h"
#include "types/once_cell.h"
#include "types/scalar.h"

namespace qv::frame {
struct SeriesGroupIds;
// As series_grouping.h declares it; named here so that states can hold the cell.
using SeriesGroupIdsCell = OnceCell<std::optional<SeriesGroupIds>>;
}  // namespace qv::frame

namespace qv::py {

namespace nb = nanobind;

// ---- core ----
struct PySeries : Borrowable {
  frame::Series value;
};
struct PyDataFrame : Borrowable {
  frame::DataFrame value;
};
struct PyIndex : Borrowable {
  index::Index value;
};
struct PyRangeIndex : PyIndex {};
struct PyMultiIndex : PyIndex {
  index::MultiIndex multi;
};
struct PyDatetimeIndex : PyIndex {
  index::Index typed;  // the typed instants
};
struct PyTimedeltaIndex : PyIndex {
  index::Index typed;  // the typed durations
};
struct PyPeriodIndex : PyIndex {
  index::PeriodIndex periods;
};
struct PyCategoricalIndex : PyIndex {
  std::vector<types::Scalar> categories;
  bool ordered = false;
};
struct PyIntervalIndex : PyIndex {
  std::string closed = "right";
};
// `.index` / `.columns` of a Series or DataFrame: renaming renames the owner's axis.
struct OwnerLink {
  nb::object owner;
  bool links_columns = false;
};
struct PyLinkedIndex : PyIndex, OwnerLink {};
struct PyLinkedRangeIndex : PyRangeIndex, OwnerLink {};
struct PyLinkedDatetimeIndex : PyDatetimeIndex, OwnerLink {};
struct PyLinkedTimedeltaIndex : PyTimedeltaIndex, OwnerLink {};
struct PyFlags : Borrowable {
  bool allows_duplicate_labels = true;
};

// ---- indexing: a copy of the value and the object it came from ----
template <ClassId Id>
struct SeriesIndexer : Borrowable {
  frame::Series value;
  nb::object owner;
};
template <ClassId Id>
struct FrameIndexer : Borrowable {
  frame::DataFrame value;
  nb::object owner;
};
using PySeriesLoc = SeriesIndexer<ClassId::SeriesLoc>;
using PySeriesILoc = SeriesIndexer<ClassId::SeriesILoc>;
using PySeriesAt = SeriesIndexer<ClassId::SeriesAt>;
using PySeriesIAt = SeriesIndexer<ClassId::SeriesIAt>;
using PyDataFrameLoc = FrameIndexer<ClassId::DataFrameLoc>;
using PyDataFrameILoc = FrameIndexer<ClassId::DataFrameILoc>;
using PyDataFrameAt = FrameIndexer<ClassId::DataFrameAt>;
using PyDataFrameIAt = FrameIndexer<ClassId::DataFrameIAt>;
struct PyIndexSlice : Borrowable {};

// ---- scalars ----
enum class StampUnit : std::uint8_t { s = 0, ms = 1, us = 2, ns = 3 };
struct PyTimestamp : Borrowable {
  std::optional<std::string> zone;  // absent: naive
  std::int64_t value = 0;           // nanoseconds since the epoch (UTC instant when zoned)
  StampUnit unit = StampUnit::ns;
};
struct PyTimedelta : Borrowable {
  std::int64_t value = 0;  // nanoseconds; never the NaT value
};
struct PyComponents : Borrowable {
  std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0,
               microseconds = 0, nanoseconds = 0;
};
struct PyPeriod : Borrowable {
  std::int64_t ordinal = 0;
  types::PeriodFreq freq{};
};
struct PyInterval : Borrowable {
  double left = 0.0;
  double right = 0.0;
  std::string closed = "right";
  bool integer_ends = false;
};
struct PyDateOffset : Borrowable {
  std::int64_t n = 1;
  bool normalize = false;
  std::int64_t years = 0, months = 0, weeks = 0, days = 0, hours = 0, minutes = 0, seconds = 0,
               microseconds = 0, nanoseconds = 0;
  std::optional<std::int64_t> year, month, day, hour, minute, second, microsecond, nanosecond;
  std::optional<std::string> anchor;
  std::optional<std::string> kind;
  std::optional<std::string> params_text;
  std::optional<std::string> rule_code;
};
struct PyNAType : Borrowable {};
struct PyNaTType : Borrowable {};

// ---- dtypes ----
template <ClassId Id>
struct EmptyDtype : Borrowable {};
using PyBooleanDtype = EmptyDtype<ClassId::BooleanDtype>;
using PyInt8Dtype = EmptyDtype<ClassId::Int8Dtype>;
using PyInt16Dtype = EmptyDtype<ClassId::Int16Dtype>;
using PyInt32Dtype = EmptyDtype<ClassId::Int32Dtype>;
using PyInt64Dtype = EmptyDtype<ClassId::Int64Dtype>;
using PyUInt8Dtype = EmptyDtype<ClassId::UInt8Dtype>;
using PyUInt16Dtype = EmptyDtype<ClassId::UInt16Dtype>;
using PyUInt32Dtype = EmptyDtype<ClassId::UInt32Dtype>;
using PyUInt64Dtype = EmptyDtype<ClassId::UInt64Dtype>;
using PyFloat32Dtype = EmptyDtype<ClassId::Float32Dtype>;
using PyFloat64Dtype = EmptyDtype<ClassId::Float64Dtype>;
struct PyStringDtype : Borrowable {
  std::string storage = "python";
};
struct PyCategoricalDtype : Borrowable {
  std::optional<std::vector<types::Scalar>> categories;
  bool ordered = false;
};
struct PyDatetimeTZDtype : Borrowable {
  std::string unit = "ns";
  std::string tz;
};
struct PyPeriodDtype : Borrowable {
  std::string freq = "D";
};
struct PyIntervalDtype : Borrowable {
  std::string subtype;
  std::string closed;
};
struct PySparseDtype : Borrowable {
  std::string dtype = "float64";
  std::string fill_value;
};
struct PyArrowDtype : Borrowable {
  std::string pyarrow_dtype;
};

// ---- arrays: one engine Series each ----
struct PyCategorical : Borrowable {
  frame::Series value;
};
struct PyExtensionArray : Borrowable {
  frame::Series value;
};
template <ClassId Id>
struct ArrayOf : PyExtensionArray {};
using PyBooleanArray = ArrayOf<ClassId::BooleanArray>;
using PyIntegerArray = ArrayOf<ClassId::IntegerArray>;
using PyFloatingArray = ArrayOf<ClassId::FloatingArray>;
using PyStringArray = ArrayOf<ClassId::StringArray>;
using PyDatetimeArray = ArrayOf<ClassId::DatetimeArray>;
using PyTimedeltaArray = ArrayOf<ClassId::TimedeltaArray>;
using PyPeriodArray = ArrayOf<ClassId::PeriodArray>;
using PyIntervalArray = ArrayOf<ClassId::IntervalArray>;
using PyNumpyExtensionArray = ArrayOf<ClassId::NumpyExtensionArray>;

// ---- accessors ----
template <ClassId Id>
struct SeriesAccessor : Borrowable {
  frame::Series value;
};
using PySeriesStringMethods = SeriesAccessor<ClassId::SeriesStringMethods>;
using PyDatetimeProperties = SeriesAccessor<ClassId::DatetimeProperties>;
using PySeriesPeriodAccessor = SeriesAccessor<ClassId::PeriodProperties>;
using PyCategoricalAccessor = SeriesAccessor<ClassId::CategoricalAccessor>;
using PyListAccessor = SeriesAccessor<ClassId::ListAccessor>;
using PyStructAccessor = SeriesAccessor<ClassId::StructAccessor>;
struct PyIndexStringMethods : Borrowable {
  index::Index value;
};
struct PyIndexStrMethod : Borrowable {
  index::Index value;
  std::string method;
};
struct PyPeriodPropertiesMethod : Borrowable {
  frame::Series value;
  std::string method;
};
// Holds a Series or a DataFrame, whichever it was made from.
template <ClassId Id>
struct SeriesOrFrame : Borrowable {
  std::optional<frame::Series> series;
  std::optional<frame::DataFrame> frame;
};
using PySparseAccessor = SeriesOrFrame<ClassId::SparseAccessor>;
using PyPlotAccessor = SeriesOrFrame<ClassId::PlotAccessor>;
// A rendered chart: its SVG document and kind text, fixed when made.
struct PyPlotResult : Borrowable {
  std::string svg;
  std::string kind;
};

// ---- grouping, windows, io, display: fields arrive with their subsystems ----
template <ClassId Id>
struct PendingState : Borrowable {};

// A grouped frame whose caller had repeated column labels: the frame as given and, per
// repeated column, the unique encoded name it has in the grouped frame (it holds U+001F)
// beside the label text it stands for.
struct GroupLabelSource {
  frame::DataFrame frame;
  std::vector<std::pair<std::string, std::string>> pairs;  // (encoded text, label text)
};

// The state of a DataFrameGroupBy object; fixed when the object is made. Every method
// builds the engine grouping afresh from it.
struct PyDataFrameGroupBy : Borrowable {
  frame::DataFrame frame = frame::empty_frame();                         // the caller's columns plus private key columns
  std::vector<std::string> key_columns;             // names inside `frame`, one per key
  std::vector<std::optional<index::LabelName>> key_names;  // shown per key; absent when unnamed
  std::vector<types::Scalar> unused_categories;     // of the only, categorical key (observed not True)
  std::optional<std::vector<std::string>> selection;  // chosen value columns
  std::shared_ptr<const frame::SeriesGroupIdsCell> group_cache;  // shared with derived objects
  std::shared_ptr<const GroupLabelSource> label_source;          // repeated column labels only
  bool as_index = true;
  bool sort = true;
  bool dropna = true;
  bool group_keys = true;
};

// The state of a SeriesGroupBy object: direct key (`key` holds the keys, no `key_table`) or
// coded key (`key` holds per-row group codes into `key_table`).
struct PySeriesGroupBy : Borrowable {
  frame::Series values{{}, index::index_new({}), columnar::column_from_i64_values({}), {}, {}};
  frame::Series key{{}, index::index_new({}), columnar::column_from_i64_values({}), {}, {}};
  std::optional<index::Index> key_table;
  std::vector<types::Scalar> unused_categories;
  std::shared_ptr<const frame::SeriesGroupIdsCell> group_cache;
  bool sort = true;
  bool as_index = true;
  bool group_keys = true;
};

// A Grouper: what it was made with, shown and read back, never judged here.
struct PyGrouper : Borrowable {
  std::optional<std::string> key;
  std::optional<std::string> level;
  std::optional<std::string> freq;
  std::int64_t axis = 0;
  bool sort = false;
  bool dropna = true;
};
struct PyRolling : Borrowable {
  RollingRecord record;
};
struct PyWindow : Borrowable {
  WeightedWindowRecord record;
};
// An expanding window over a copy of its target, with the arguments it was made with.
struct PyExpanding : Borrowable {
  std::optional<frame::DataFrame> frame;
  std::optional<frame::Series> series;
  std::optional<std::uint64_t> min_periods;
  nb::object axis;  // as given; invalid when not given
  std::string method = "single";
};
struct PyExponentialMovingWindow : Borrowable {
  EwmRecord record;
};
// A window of one kind over each group's rows: the value frame, the groups (key labels and
// row positions in group order), the key names, the caller's arguments and the ungrouped
// window made from them over the whole value frame.
struct PyGroupedWindow : Borrowable {
  std::string kind;  // "rolling", "expanding", "ewm" or "resample"
  frame::DataFrame values = frame::empty_frame();
  // The source when it is a Series (a window narrowed to one column); `values` is then empty.
  std::optional<frame::Series> series;
  std::vector<types::IndexLabel> group_labels;
  std::vector<std::vector<std::uint64_t>> group_rows;
  index::Index key_index = index::index_new({});  // one entry per group (a row MultiIndex for several keys)
  std::vector<std::optional<index::LabelName>> key_names;
  std::shared_ptr<const GroupLabelSource> label_source;
  nb::object args;    // tuple
  nb::object kwargs;  // dict, or invalid when none were given
  nb::object window;  // the ungrouped window
};
struct PyResampler : Borrowable {
  ResamplerRecord record;
};
// A CSV source read and cut into rows once; each chunk parses the header rows and its own
// rows. Rows are byte ranges of `text`, which holds the whole decoded source.
struct TextRowSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};
struct PyTextFileReader : Borrowable {
  std::optional<std::uint64_t> chunksize;
  std::string header_text;
  std::string text;
  std::vector<TextRowSpan> rows;
  // Without header rows: the first data row of the input, kept even when the footer or nrows
  // left no rows, so that a chunk of no rows still knows the columns.
  std::optional<TextRowSpan> width_row;
  // The byte that ends a row: the line feed, or the read's own line terminator.
  char terminator = '\n';
  std::optional<std::string> sep;
  std::optional<std::string> delimiter;
  std::optional<std::vector<std::string>> names;
  nb::object index_col, usecols, dtype, parse_dates, na_values;
  nb::object kwargs;  // a dict
  bool keep_default_na = true;
  std::uint64_t position = 0;
  bool started = false;
  char default_sep = ',';
};
// An opened workbook: its whole (decompressed) content and its sheet names, never changed.
struct PyExcelFile : Borrowable {
  std::string workbook_bytes;
  std::vector<std::string> sheet_names;
};
// An xlsx writer: its target and the sheets queued for it (none once closed), both behind
// the state's mutex; the workbook is written at close.
struct ExcelWriterSheets;
struct PyExcelWriter : Borrowable {
  nb::object path;
  std::shared_ptr<ExcelWriterSheets> sheets;
};
// Never instantiated: the HDFStore constructor always refuses.
struct PyHDFStore : Borrowable {};
// A Styler: the frame object it styles (never copied) and its settings. `data` is declared
// last so that a release drops the frame before the settings.
struct PyStyler : Borrowable {
  std::string uuid;
  std::optional<std::string> caption;
  std::optional<std::string> table_attributes;
  nb::object data;
};
struct PyGroupbyWindowMethod : Borrowable {
  std::string method;
  nb::object window;
};

// ---- options ----
// The option context's and the options object's values live with the option registry.
struct PyOptionContext;
struct PyOptionsWrapper;

}  // namespace qv::py
