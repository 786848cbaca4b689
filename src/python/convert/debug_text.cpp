// Debug texts of engine values, as shown inside some user-visible messages.
#include "python/convert/debug_text.h"

#include <fmt/format.h>

#include "columnar/storage/column_error.h"
#include "frame/model/frame_error.h"
#include "index/index_errors.h"
#include "types/float_text.h"
#include "types/period_freq.h"
#include "types/types_error.h"
#include "types/zone.h"

namespace qv::py {

std::string label_debug_text(const types::IndexLabel& label) { return types::index_label_debug_fmt(label); }

std::string null_kind_debug_text(types::NullKind kind) { return types::null_kind_name(kind); }

std::string period_freq_debug_text(types::PeriodFreq freq) { return types::period_freq_debug(freq); }

std::string period_debug_text(const types::PeriodValue& p) {
  return fmt::format("Period {{ ordinal: {}, freq: {} }}", p.ordinal, types::period_freq_debug(p.freq));
}

std::string interval_debug_text(const types::IntervalValue& iv) {
  return fmt::format("Interval {{ left: {}, right: {}, closed: {}, subtype: {} }}",
                     types::float_debug_text(iv.left), types::float_debug_text(iv.right),
                     types::interval_closed_debug(iv.closed), types::interval_subtype_debug(iv.subtype));
}

std::string dtype_debug_text(const types::DType& dtype) { return types::dtype_debug(dtype); }

std::string quoted_debug_text(std::string_view text) { return types::debug_quoted_text(text); }

std::string engine_error_debug_text(const qv::Error& error) {
  if (auto* e = dynamic_cast<const types::TypesError*>(&error)) return e->debug();
  if (auto* e = dynamic_cast<const index::IndexEngineError*>(&error)) return e->debug();
  if (auto* e = dynamic_cast<const columnar::ColumnError*>(&error)) return e->debug();
  if (auto* e = dynamic_cast<const frame::FrameError*>(&error)) return e->debug();
  if (auto* e = dynamic_cast<const types::TzError*>(&error)) {
    const char* kind = e->kind() == types::TzError::Kind::Unknown       ? "Unknown"
                       : e->kind() == types::TzError::Kind::NonExistent ? "NonExistent"
                                                                         : "Ambiguous";
    return fmt::format("{}({})", kind, types::debug_quoted_text(e->text()));
  }
  return error.what();
}

}  // namespace qv::py
