#include "python/reductions/corr_with.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/series_utils.h"
#include "frame/reductions/corr_inputs.h"
#include "frame/reductions/series_corr.h"
#include "index/position_cache.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace corr_with_local {

using columnar::Column;
using frame::DataFrame;
using frame::Series;
using types::DTypeKind;
using types::IndexLabel;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool numeric_column(const Column& c) { return c.categories() == nullptr && types::is_numeric_kind(c.dtype().kind()); }

[[noreturn]] void raise_non_numeric(std::string_view name) {
  raise_type_error(fmt::format("Could not convert non-numeric column '{}' to float", name));
}

// Whether the column takes part; a non-numeric one is passed over under numeric_only
// and raises otherwise.
bool admit(const Column& c, std::string_view name, bool numeric_only) {
  if (numeric_column(c)) return true;
  if (numeric_only) return false;
  raise_non_numeric(name);
}

// The typed label of column i; the label list and the name list describe one frame.
const IndexLabel& label_at(const std::vector<IndexLabel>& labels, std::uint64_t i) {
  if (i >= labels.size()) QV_PANIC(fmt::format("column label {} of {}", i, labels.size()));
  return labels[i];
}

struct Collected {
  index::LabelVec labels;
  std::vector<double> values;
  bool drop = false;

  void add(IndexLabel label, double value) {
    if (drop && std::isnan(value)) return;
    labels.push_back(std::move(label));
    values.push_back(value);
  }
};

double correlate(SeriesCorrFn fn, const Series& a, const Series& b) {
  return with_engine_errors([&] { return fn(a, b); });
}

Series column_series(const DataFrame& f, std::string_view name, const Column& c) {
  return with_engine_errors([&] {
    return frame::series_new_named(std::string(name), frame::index_clone(f.index), columnar::column_clone(c));
  });
}

Series values_series(const char* name, const index::Index& labels, std::vector<double> values) {
  return with_engine_errors([&] {
    return frame::series_new_named(name, frame::index_clone(labels), columnar::column_from_f64_vec(std::move(values)));
  });
}

// The numeric columns of a frame as float rows: missing cells are NaN.
struct FloatColumns {
  std::vector<frame::F64Values> columns;
  std::vector<double> row(std::uint64_t p) const {
    std::vector<double> out;
    out.reserve(columns.size());
    for (const frame::F64Values& c : columns) out.push_back(c.span()[p]);
    return out;
  }
};

void series_by_columns(const DataFrame& self, const Series& other, SeriesCorrFn fn, bool numeric_only,
                       Collected& out) {
  const auto names = frame::frame_column_names(self);
  const std::vector<IndexLabel> labels = frame::frame_column_labels(self);
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* c = frame::frame_column_at(self, i);
    if (c == nullptr || !admit(*c, names[i], numeric_only)) continue;
    const Series s = column_series(self, names[i], *c);
    out.add(label_at(labels, i), correlate(fn, s, other));
  }
}

void series_by_rows(const DataFrame& self, const Series& other, SeriesCorrFn fn, bool numeric_only,
                    Collected& out) {
  const auto names = frame::frame_column_names(self);
  const std::vector<IndexLabel> labels = frame::frame_column_labels(self);
  const std::uint64_t nrows = frame::frame_row_count(self);
  index::LabelVec kept;
  FloatColumns floats;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* c = frame::frame_column_at(self, i);
    if (c == nullptr || !admit(*c, names[i], numeric_only)) continue;
    kept.push_back(label_at(labels, i));
    floats.columns.push_back(frame::column_as_f64(*c, nrows));
  }
  // Typed column labels, so that an integer column label meets an integer label of
  // `other`.
  const index::Index row_index = index::index_new(std::move(kept));
  for (std::uint64_t p = 0; p < nrows; ++p) {
    const Series row = values_series("row", row_index, floats.row(p));
    out.add(self.index.labels().label_at(p), correlate(fn, row, other));
  }
}

void frames_by_columns(const DataFrame& self, const DataFrame& other, SeriesCorrFn fn, bool numeric_only,
                       Collected& out) {
  const auto self_names = frame::frame_column_names(self);
  const auto other_names = frame::frame_column_names(other);
  const std::vector<IndexLabel> self_labels = frame::frame_column_labels(self);
  const std::vector<IndexLabel> other_labels = frame::frame_column_labels(other);
  // One label's work: either side may be absent or passed over.
  auto one = [&](std::string_view name, const IndexLabel& label, const Column* mine, const Column* theirs) {
    if (theirs != nullptr && !admit(*theirs, name, numeric_only)) theirs = nullptr;
    if (mine != nullptr && !admit(*mine, name, numeric_only)) mine = nullptr;
    if (mine == nullptr && theirs == nullptr) return;
    double value = kNaN;
    if (mine != nullptr && theirs != nullptr) {
      const Series a = column_series(self, name, *mine);
      const Series b = column_series(other, name, *theirs);
      value = correlate(fn, a, b);
    }
    out.add(label, value);
  };
  absl::flat_hash_set<std::string_view> listed(self_names.begin(), self_names.end());
  for (std::uint64_t i = 0; i < self_names.size(); ++i) {
    const Column* mine = frame::frame_column_at(self, i);
    if (mine == nullptr) continue;
    one(self_names[i], label_at(self_labels, i), mine, frame::frame_column(other, self_names[i]));
  }
  for (std::uint64_t j = 0; j < other_names.size(); ++j) {
    if (!listed.insert(other_names[j]).second) continue;
    const Column* theirs = frame::frame_column_at(other, j);
    if (theirs == nullptr) continue;
    one(other_names[j], label_at(other_labels, j), nullptr, theirs);
  }
}

void frames_by_rows(const DataFrame& self, const DataFrame& other, SeriesCorrFn fn, bool numeric_only,
                    Collected& out) {
  const auto names = frame::frame_column_names(self);
  const std::uint64_t self_rows = frame::frame_row_count(self);
  const std::uint64_t other_rows = frame::frame_row_count(other);
  index::LabelVec common;
  FloatColumns mine, theirs;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* theirs_column = frame::frame_column(other, names[i]);
    if (theirs_column == nullptr) continue;  // only shared columns are looked at
    const Column* mine_column = frame::frame_column_at(self, i);
    if (mine_column == nullptr) continue;
    if (!numeric_column(*mine_column) || !numeric_column(*theirs_column)) {
      if (numeric_only) continue;
      raise_non_numeric(names[i]);
    }
    common.push_back(IndexLabel::utf8(std::string(names[i])));
    mine.columns.push_back(frame::column_as_f64(*mine_column, self_rows));
    theirs.columns.push_back(frame::column_as_f64(*theirs_column, other_rows));
  }
  const bool enough = common.size() >= 2;
  const index::Index row_index = index::index_new(std::move(common));

  const index::LabelPositions self_pos = index::index_label_positions(self.index);
  const index::LabelPositions other_pos = index::index_label_positions(other.index);
  index::LabelVec labels;
  labels.reserve(self_rows);
  for (std::uint64_t p = 0; p < self_rows; ++p) labels.push_back(self.index.labels().label_at(p));
  index::LabelPositions listed = self_pos;
  for (std::uint64_t p = 0; p < other_rows; ++p) {
    IndexLabel l = other.index.labels().label_at(p);
    if (listed.emplace(l, p).second) labels.push_back(std::move(l));
  }
  for (IndexLabel& label : labels) {
    double value = kNaN;
    const auto a = self_pos.find(label);
    const auto b = other_pos.find(label);
    if (enough && a != self_pos.end() && b != other_pos.end()) {
      const Series r1 = values_series("r1", row_index, mine.row(a->second));
      const Series r2 = values_series("r2", row_index, theirs.row(b->second));
      // A failed correlation of one row leaves that row NaN.
      try {
        value = fn(r1, r2);
      } catch (const qv::Error&) {
        value = kNaN;
      }
    }
    out.add(std::move(label), value);
  }
}

}  // namespace corr_with_local
}  // namespace

SeriesCorrFn series_corr_function(std::string_view method) {
  if (method == "pearson") return static_cast<SeriesCorrFn>(&frame::series_corr);
  if (method == "kendall") return static_cast<SeriesCorrFn>(&frame::corr_kendall_pairs);
  if (method == "spearman") return static_cast<SeriesCorrFn>(&frame::corr_spearman_pairs);
  return nullptr;
}

frame::Series frame_corrwith(const frame::DataFrame& frame, nb::handle other, nb::handle axis, bool drop,
                             std::optional<std::string_view> method, bool numeric_only) {
  using namespace corr_with_local;
  const std::string_view name = method.value_or("pearson");
  const SeriesCorrFn fn = series_corr_function(name);
  if (fn == nullptr) raise_value_error(fmt::format("unsupported correlation method: '{}'", name));
  const bool by_rows = parse_axis(axis, "DataFrame").value_or(0) == 1;

  Collected out;
  out.drop = drop;
  if (downcast<PySeries>(other) != nullptr) {
    SharedRef<PySeries> ref = extract_shared<PySeries>(other);
    const frame::Series& series = ref->value;
    const bool numeric = !series.categorical && !series.sparse &&
                         types::is_numeric_kind(frame::series_dtype(series).kind());
    if (!numeric) raise_value_error("could not convert non-numeric series to float");
    if (by_rows) {
      series_by_rows(frame, series, fn, numeric_only, out);
    } else {
      series_by_columns(frame, series, fn, numeric_only, out);
    }
  } else if (downcast<PyDataFrame>(other) != nullptr) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(other);
    if (by_rows) {
      frames_by_rows(frame, ref->value, fn, numeric_only, out);
    } else {
      frames_by_columns(frame, ref->value, fn, numeric_only, out);
    }
  } else {
    raise_type_error("other must be a Series or DataFrame");
  }
  return with_engine_errors([&] {
    return frame::series_new_named("", index::index_new(std::move(out.labels)),
                                   columnar::column_from_f64_vec(std::move(out.values)));
  });
}

}  // namespace qv::py
