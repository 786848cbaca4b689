#include "python/reshape/period_index_args.h"

#include <string>

#include <fmt/format.h>

#include "index/dt_index_ops.h"
#include "index/freq_infer.h"
#include "index/period_index.h"
#include "index/period_index_ops.h"
#include "python/errors/py_errors.h"

namespace qv::py {

using index::Index;
using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace period_index_args_local {

bool pia_datetime_labels(const Index& idx) {
  if (index::index_is_empty(idx)) return idx.dtype_hint() == index::DtypeHint::Datetime64 || idx.tz().has_value();
  for (const IndexLabel& l : index::index_values_slice(idx)) {
    if (l.is(IndexLabelKind::Datetime64)) continue;
    if (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT) continue;
    return false;
  }
  return true;
}

std::string pia_index_class_name(const Index& idx) {
  if (idx.row_multiindex()) return "MultiIndex";
  if (idx.range_span()) return "RangeIndex";
  return "Index";
}

}  // namespace period_index_args_local
}  // namespace

using namespace period_index_args_local;

Index to_period_index(const frame::DataFrame& frame, std::optional<std::string_view> freq) {
  const Index& rows = frame.index;
  if (!pia_datetime_labels(rows)) raise_type_error(fmt::format("unsupported Type {}", pia_index_class_name(rows)));
  std::string chosen;
  if (freq) {
    chosen = std::string(*freq);
  } else if (rows.freq()) {
    chosen = *rows.freq();
  } else if (auto inferred = index::infer_freq_from_index(rows)) {
    chosen = *inferred;
  } else {
    raise_value_error("You must pass a freq argument as current index has none.");
  }
  try {
    const index::PeriodIndexData periods = index::datetime_index_to_period(rows, chosen);
    index::LabelVec labels;
    labels.reserve(periods.periods.size());
    for (const types::PeriodValue& p : periods.periods) labels.push_back(IndexLabel::period(p));
    Index out = index::index_new(std::move(labels));
    out.set_name(rows.name());
    if (periods.freq) out.set_freq(std::string(index::period_freq_name(*periods.freq)));
    return out;
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

}  // namespace qv::py
