// Index: the engine's sequence of row or column labels.
//
// An Index usually does not hold label values: IndexLabels keeps one compact source
// (a range, an arithmetic run, typed 64-bit values, a text buffer, a view of shared
// labels) and turns it into IndexLabel values only when an operation asks for them,
// once per family of copies. Operations choose their path once from the source
// (ranges by arithmetic, Int64 sources on typed spans) and never loop over a virtual
// per-label accessor.
//
// Labels never change under an index's id: every operation that yields other labels
// builds a new Index with a fresh id, while a copy keeps the id and shares the
// once-computed facts and every process-wide cache entry keyed by it.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "index/label_name.h"
#include "types/index_label.h"
#include "types/once_cell.h"

namespace qv::index {

using types::IndexLabel;
using types::IndexLabelKind;
using LabelVec = std::vector<IndexLabel>;
using SharedLabels = std::shared_ptr<const LabelVec>;
template <class T>
using SharedBuf = columnar::SharedBuf<T>;
using SharedI64 = SharedBuf<std::int64_t>;

// (start, stop, step) of a RangeIndex: stop exclusive, step non-zero.
struct RangeSpan {
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::int64_t step = 1;
  friend bool operator==(const RangeSpan&, const RangeSpan&) = default;
};

// The Int64 values start, start + step, ... (len of them).
struct AffineRun {
  std::int64_t start = 0;
  std::int64_t step = 1;
  std::uint64_t len = 0;
};

// ---- label sources ----
struct UnitRangeSource {  // Int64 start + i
  std::int64_t start;
  std::uint64_t len;
};
struct AffineRangeSource {  // Int64 start + i * step
  std::int64_t start;
  std::int64_t step;
  std::uint64_t len;
};
struct DatetimeRangeSource {  // Datetime64 start + i * step nanoseconds
  std::int64_t start;
  std::int64_t step;
  std::uint64_t len;
};
struct TwoRunSource {  // the first run's Int64 labels, then the second's
  AffineRun first;
  AffineRun second;
};
struct StridedViewSource {  // Int64 values[offset + i * stride]
  SharedI64 values;
  std::uint64_t offset;
  std::uint64_t stride;
  std::uint64_t count;
};
struct Utf8BufferSource {  // Utf8 bytes[offsets[i] .. offsets[i + 1]]
  SharedBuf<char> bytes;
  SharedBuf<std::uint64_t> offsets;
};
struct SliceViewSource {  // labels[offset + i]
  SharedLabels labels;
  std::uint64_t offset;
  std::uint64_t len;
};
struct TypedValuesSource {};  // the typed Int64 values, filled at construction
struct LabelArraySource {};   // the materialised labels, filled at construction

using LabelSource = std::variant<UnitRangeSource, AffineRangeSource, DatetimeRangeSource, TwoRunSource,
                                 StridedViewSource, Utf8BufferSource, SliceViewSource, TypedValuesSource,
                                 LabelArraySource>;

// One source of labels and two once-computed caches. Copying shares the source's
// buffers and the materialised-labels block (a later materialisation through any copy
// serves all), and shares the typed values when they are computed.
class IndexLabels {
 public:
  static IndexLabels from_labels(LabelVec labels);
  static IndexLabels from_int64_values(std::vector<std::int64_t> values);
  static IndexLabels from_shared_int64_values(SharedI64 values);

  const LabelSource& source() const { return source_; }
  template <class S>
  const S* source_as() const {
    return std::get_if<S>(&source_);
  }
  // A unit, affine, two-run or strided Int64 source, or typed values: every label is
  // Int64 without looking at any of them.
  bool is_int64_source() const;

  // Length from the source alone; only a label-array source reads its labels.
  std::uint64_t len() const;

  // Every label, materialised on first use (a slice view reads its shared array). The
  // run stays valid while any copy of this storage lives.
  std::span<const IndexLabel> values() const;
  // The labels when they exist without building them (a slice view, or materialised).
  std::optional<std::span<const IndexLabel>> values_if_available() const;
  // The shared materialised array when it was already built.
  SharedLabels materialised_if_built() const;

  // The typed Int64 values, computed on first use; null when some label is not Int64.
  SharedI64 int64_values() const;
  // Without computing: nullopt while not computed, else the (possibly null) values.
  std::optional<SharedI64> int64_values_if_built() const;

  // Label i from the cheapest form, without materialising (i < len()).
  IndexLabel label_at(std::uint64_t i) const;

 private:
  friend std::optional<IndexLabels> affine_int64_run_storage(AffineRun);
  friend std::optional<IndexLabels> strided_view_storage(SharedI64, std::uint64_t, std::uint64_t, std::uint64_t);
  friend std::optional<IndexLabels> datetime_range_storage(std::int64_t, std::int64_t, std::int64_t);
  friend std::optional<IndexLabels> two_run_int64_storage(AffineRun, AffineRun);
  friend IndexLabels utf8_buffer_storage(SharedBuf<char>, SharedBuf<std::uint64_t>);
  friend std::optional<IndexLabels> slice_view_storage(SharedLabels, std::uint64_t, std::uint64_t);

  explicit IndexLabels(LabelSource source);
  SharedLabels materialise() const;
  SharedI64 compute_int64_values() const;

  LabelSource source_;
  std::shared_ptr<const qv::OnceCell<SharedLabels>> materialised_;
  qv::OnceCell<SharedI64> typed_;
};

// ---- storage builders (none when the arithmetic would overflow or leave a buffer) ----
// A unit range for step 1, else an affine range; none for step 0 with more than one
// value, a negative count, or a last value past the 64-bit range.
std::optional<IndexLabels> affine_int64_storage(std::int64_t start, std::int64_t step, std::int64_t count);
// The same for a run whose length may pass the signed 64-bit range.
std::optional<IndexLabels> affine_int64_run_storage(AffineRun run);
// values[offset + i * stride] for i < count; none for stride 0 with more than one value
// or a last element outside the values.
std::optional<IndexLabels> strided_view_storage(SharedI64 values, std::uint64_t offset, std::uint64_t stride,
                                                std::uint64_t count);
// Datetime64 start + i * step; none as for affine_int64_storage.
std::optional<IndexLabels> datetime_range_storage(std::int64_t start, std::int64_t step, std::int64_t count);
std::optional<IndexLabels> two_run_int64_storage(AffineRun first, AffineRun second);
// Offsets count - 1 text labels; bytes and offsets are checked when labels are read.
IndexLabels utf8_buffer_storage(SharedBuf<char> bytes, SharedBuf<std::uint64_t> offsets);
std::optional<IndexLabels> slice_view_storage(SharedLabels labels, std::uint64_t offset, std::uint64_t len);

// ---- the record ----

// The dtype an index reports when its labels do not decide it.
enum class DtypeHint : std::uint8_t {
  Object = 0,
  Int64 = 1,
  Int32 = 2,
  Float64 = 3,
  Bool = 4,
  Datetime64 = 5,
  Timedelta64 = 6,
  None = 255,
};

// Nonzero: every label has this kind and the labels strictly increase.
enum class SortedKind : std::uint8_t { None = 0, Int64 = 1, Utf8 = 2, Timedelta64 = 3, Datetime64 = 4 };

// Categories of a categorical index.
struct IndexCategories {
  LabelVec labels;
  bool ordered = false;
};

// Hierarchical labels a flat index stands for (defined with the MultiIndex code).
struct MultiIndex;

// Facts of the labels, shared by an index and its copies: the monotonic flags and the
// label fingerprint (lower-case hex SHA-256, filled by the binary-operation code).
struct MonotonicFlags {
  qv::OnceCell<bool> increasing;
  qv::OnceCell<bool> decreasing;
  qv::OnceCell<std::string> fingerprint;
};

class Index {
 public:
  // A fresh id, no name, time zone, frequency, span, categories or row MultiIndex.
  explicit Index(IndexLabels labels);

  std::uint64_t id() const { return id_; }
  const IndexLabels& labels() const { return labels_; }

  const std::optional<LabelName>& name() const { return name_; }
  void set_name(std::optional<LabelName> name) { name_ = std::move(name); }
  // Zone name of datetime labels; index_with_tz checks it, this setter does not.
  const std::optional<std::string>& tz() const { return tz_; }
  void set_tz(std::optional<std::string> tz) { tz_ = std::move(tz); }
  const std::optional<std::string>& freq() const { return freq_; }
  void set_freq(std::optional<std::string> freq) { freq_ = std::move(freq); }
  DtypeHint dtype_hint() const { return dtype_hint_; }
  void set_dtype_hint(DtypeHint hint) { dtype_hint_ = hint; }
  const std::shared_ptr<const IndexCategories>& categories() const { return categories_; }
  void set_categories(std::shared_ptr<const IndexCategories> c) { categories_ = std::move(c); }
  const std::shared_ptr<const MultiIndex>& row_multiindex() const { return row_multiindex_; }
  void set_row_multiindex(std::shared_ptr<const MultiIndex> mi) { row_multiindex_ = std::move(mi); }

  // The span as stored by the range constructors, unchecked.
  const std::optional<RangeSpan>& stored_range_span() const { return range_span_; }
  void set_range_span(std::optional<RangeSpan> span) { range_span_ = span; }
  // The stored span while the labels still equal that range.
  std::optional<RangeSpan> range_span() const;

  // Once-computed facts; constructors that know a fact set it through the cell.
  const MonotonicFlags& monotonic() const { return *monotonic_; }
  const qv::OnceCell<bool>& has_duplicates_cell() const { return has_duplicates_; }
  const qv::OnceCell<SortedKind>& sorted_kind_cell() const { return sorted_kind_; }
  const qv::OnceCell<std::string>& fingerprint_cell() const { return monotonic_->fingerprint; }

 private:
  IndexLabels labels_;
  std::optional<RangeSpan> range_span_;
  std::optional<LabelName> name_;
  std::optional<std::string> tz_;
  std::optional<std::string> freq_;
  std::shared_ptr<const MonotonicFlags> monotonic_;
  std::uint64_t id_;
  qv::OnceCell<bool> has_duplicates_;
  qv::OnceCell<SortedKind> sorted_kind_;
  std::shared_ptr<const MultiIndex> row_multiindex_;
  std::shared_ptr<const IndexCategories> categories_;
  DtypeHint dtype_hint_ = DtypeHint::None;
};

// The next id of the process-wide counter (starts at 1, never reused).
std::uint64_t next_index_id();

Index index_new(LabelVec labels);
inline Index index_from_storage(IndexLabels labels) { return Index(std::move(labels)); }
inline std::uint64_t index_len(const Index& index) { return index.labels().len(); }
inline std::uint64_t index_len_impl(const Index& index) { return index.labels().len(); }
inline bool index_is_empty(const Index& index) { return index_len(index) == 0; }
inline std::span<const IndexLabel> index_values_slice(const Index& index) { return index.labels().values(); }
inline SharedI64 index_int64_values(const Index& index) { return index.labels().int64_values(); }
inline std::optional<SharedI64> index_int64_values_if_built(const Index& index) {
  return index.labels().int64_values_if_built();
}
inline IndexLabels index_labels_clone(const IndexLabels& labels) { return labels; }
// Keeps the id: the copy shares labels, flags and cache entries.
inline Index index_clone(const Index& index) { return index; }
Index index_clone_without_row_multiindex(const Index& index);

// Hash-table adaptors for borrowed labels (keys live in an index being scanned).
struct IndexLabelRefHash {
  std::size_t operator()(const IndexLabel* label) const { return types::IndexLabelHash{}(*label); }
};
struct IndexLabelRefEq {
  bool operator()(const IndexLabel* a, const IndexLabel* b) const { return types::label_eq(*a, *b); }
};

// Each distinct label (by label_eq) to its first position.
using LabelPositionMap = absl::flat_hash_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq>;
LabelPositionMap index_label_first_positions(const Index& index);

}  // namespace qv::index
