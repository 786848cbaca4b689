#include "frame/reductions/all_any.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/reductions/column_results.h"
#include "frame/reductions/row_reduce.h"
#include "index/index.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {

namespace {
namespace all_any_local {

using types::Scalar;
using types::ScalarTag;

enum class Mode { All, Any };

const char* mode_name(Mode mode) { return mode == Mode::All ? "all" : "any"; }

// The answer of all (any) over Scalars: stops at the first deciding value.
bool scalars_decide(std::span<const Scalar> values, Mode mode) {
  const bool deciding = mode == Mode::Any;
  for (const Scalar& v : values) {
    const auto t = cell_truth(v, mode_name(mode));
    if (t && *t == deciding) return deciding;
  }
  return !deciding;
}

template <class T>
bool dense_decide(std::span<const T> values, Mode mode) {
  // NaN compares unequal to zero, so it counts as true here.
  for (const T& x : values) {
    const bool truth = x != T{0};
    if (mode == Mode::All && !truth) return false;
    if (mode == Mode::Any && truth) return true;
  }
  return mode == Mode::All;
}

bool series_decide(const Series& series, Mode mode) {
  const Column& c = series.values;
  if (auto b = columnar::column_bool_slice(c)) return dense_decide<std::uint8_t>(*b, mode);
  if (auto i = columnar::column_i64_slice(c)) return dense_decide<std::int64_t>(*i, mode);
  if (auto f = columnar::column_f64_slice(c)) return dense_decide<double>(*f, mode);
  return scalars_decide(columnar::column_values(c), mode);
}

Series columns_decide(const DataFrame& frame, Mode mode) {
  const std::uint64_t ncols = column_store_len(frame.store);
  std::vector<Scalar> answers;
  answers.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Series s = frame_column_series_at(frame, j);
    answers.push_back(Scalar::boolean(series_decide(s, mode)));
  }
  return series_over_columns_from_scalars(frame, frame_column_labels(frame), std::move(answers));
}

Series rows_decide(const DataFrame& frame, Mode mode) {
  const std::uint64_t nrows = index::index_len(frame.index);
  const std::uint64_t ncols = column_store_len(frame.store);
  std::vector<const Column*> cols;
  cols.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    const Column* c = frame_column_at(frame, j);
    if (c != nullptr) cols.push_back(c);
  }
  const bool deciding = mode == Mode::Any;

  std::vector<std::span<const double>> dense;
  for (const Column* c : cols) {
    auto f = columnar::column_f64_slice(*c);
    if (!f) break;
    if (f->size() < nrows) QV_PANIC("row index in bounds of the column");
    dense.push_back(*f);
  }
  if (!cols.empty() && dense.size() == cols.size()) {
    std::vector<std::uint8_t> out(nrows, deciding ? 0 : 1);
    for (std::uint64_t r = 0; r < nrows; ++r) {
      for (const auto& v : dense) {
        if ((v[r] != 0.0) == deciding) {
          out[r] = deciding ? 1 : 0;
          break;
        }
      }
    }
    return row_result_series(frame, columnar::column_from_bool_vec(std::move(out)));
  }

  std::vector<std::span<const Scalar>> values;
  values.reserve(cols.size());
  for (const Column* c : cols) {
    values.push_back(columnar::column_values(*c));
    if (values.back().size() < nrows) QV_PANIC("row index in bounds of the column");
  }
  std::vector<std::uint8_t> out(nrows, deciding ? 0 : 1);
  for (std::uint64_t r = 0; r < nrows; ++r) {
    for (const auto& v : values) {
      const auto t = cell_truth(v[r], mode_name(mode));
      if (t && *t == deciding) {
        out[r] = deciding ? 1 : 0;
        break;
      }
    }
  }
  return row_result_series(frame, columnar::column_from_bool_vec(std::move(out)));
}

}  // namespace all_any_local
}  // namespace

using namespace all_any_local;

bool series_all(const Series& series) { return series_decide(series, Mode::All); }
bool series_any(const Series& series) { return series_decide(series, Mode::Any); }

Series frame_all_columns(const DataFrame& frame) { return columns_decide(frame, Mode::All); }
Series frame_any_columns(const DataFrame& frame) { return columns_decide(frame, Mode::Any); }
Series frame_all_rows(const DataFrame& frame) { return rows_decide(frame, Mode::All); }
Series frame_any_rows(const DataFrame& frame) { return rows_decide(frame, Mode::Any); }

std::optional<bool> cell_truth(const types::Scalar& v, std::string_view op) {
  switch (v.tag()) {
    case types::ScalarTag::Null: return std::nullopt;
    case types::ScalarTag::Bool: return v.as_bool();
    case types::ScalarTag::Int64: return v.as_int64() != 0;
    case types::ScalarTag::Float64:
      if (v.as_f64() != v.as_f64()) return std::nullopt;
      return v.as_f64() != 0.0;
    case types::ScalarTag::Utf8: return !v.as_utf8().empty();
    case types::ScalarTag::Timedelta64:
      if (v.as_timedelta_ns() == types::kNaT) return std::nullopt;
      return v.as_timedelta_ns() != 0;
    case types::ScalarTag::Datetime64:
      if (v.as_datetime_ns() == types::kNaT) return std::nullopt;
      return v.as_datetime_ns() != 0;
    case types::ScalarTag::Period:
      if (v.as_period().ordinal == types::kNaT) return std::nullopt;
      return v.as_period().ordinal != 0;
    case types::ScalarTag::Interval: return true;
    case types::ScalarTag::Object: {
      const types::ObjectValue& o = v.as_object();
      switch (o.kind()) {
        case types::ObjectValue::Kind::List: return !o.list_items().empty();
        case types::ObjectValue::Kind::Bytes: return !o.bytes_value().empty();
        case types::ObjectValue::Kind::Host:
          if (std::optional<bool> t = o.host().host_truth()) return *t;
          break;
      }
      // bool() of the held object raised: no truth to give.
      throw FrameError::compatibility_rejected(
          std::string(op) + ": the truth value of a Python object cell could not be decided",
          ErrorCategory::TypeError);
    }
  }
  QV_PANIC("scalar tag known");
}

}  // namespace qv::frame
