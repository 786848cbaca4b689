#include "python/reshape/period_index_args.h"

#include <array>
#include <cctype>
#include <string>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "index/dt_index_ops.h"
#include "index/index_astype.h"
#include "index/index_meta.h"
#include "index/index_views.h"
#include "index/period_index.h"
#include "index/period_index_ops.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/index/axis_objects.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

using index::Index;

namespace {
namespace period_index_args_local {

constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

[[noreturn]] void pia_unsupported_type(const Index& idx) {
  nb::object wrapped = py_index_from_engine(idx);
  nb::object name = nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(wrapped.ptr())), "__name__"));
  if (!name.is_valid()) throw nb::python_error();
  raise_type_error(fmt::format("unsupported Type {}", nb::cast<std::string>(name)));
}

// A DatetimeIndex's frequency as a period frequency, its count kept.
std::string pia_map_freq(std::string_view freq) {
  std::size_t digits = 0;
  while (digits < freq.size() && (std::isdigit(static_cast<unsigned char>(freq[digits])) || freq[digits] == '-')) {
    ++digits;
  }
  const std::string count(freq.substr(0, digits));
  const std::string_view rest = freq.substr(digits);
  const std::size_t dash = rest.find('-');
  const std::string_view base = rest.substr(0, dash);
  const std::optional<std::string_view> anchor =
      dash == std::string_view::npos ? std::nullopt : std::optional<std::string_view>(rest.substr(dash + 1));
  if (base == "ME" || base == "MS" || base == "BME" || base == "BMS") return count + "M";
  if (base == "QE" || base == "BQE") return fmt::format("{}Q-{}", count, anchor.value_or("DEC"));
  if (base == "YE" || base == "BYE") return fmt::format("{}Y-{}", count, anchor.value_or("DEC"));
  if (base == "QS" || base == "BQS") return fmt::format("{}Q-{}", count, previous_month_code(anchor));
  if (base == "YS" || base == "BYS") return fmt::format("{}Y-{}", count, previous_month_code(anchor));
  return std::string(freq);
}

}  // namespace period_index_args_local
}  // namespace

using namespace period_index_args_local;

std::string_view previous_month_code(std::optional<std::string_view> code) {
  if (!code || code->size() != 3) return "DEC";
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == *code) return kMonths[(i + kMonths.size() - 1) % kMonths.size()];
  }
  return "DEC";
}

std::string period_freq_of_datetime_freq(std::string_view freq) { return pia_map_freq(freq); }

Index index_to_period(const Index& idx, std::optional<std::string_view> freq) {
  nb::object wrapped = py_index_from_engine(idx);
  if (downcast<PyDatetimeIndex>(wrapped) == nullptr) pia_unsupported_type(idx);
  std::string chosen;
  if (freq) {
    chosen = std::string(*freq);
  } else if (idx.freq()) {
    chosen = pia_map_freq(*idx.freq());
  } else {
    raise_value_error("You must pass a freq argument as current index has none.");
  }
  try {
    index::PeriodIndexData periods = index::datetime_index_to_period(idx, chosen);
    periods.name = idx.name();
    Index out = index::period_index_from_labels(periods);
    out.set_name(idx.name());
    if (periods.freq) out.set_freq(std::string(index::period_freq_name(*periods.freq)));
    return out;
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

Index to_period_index(const frame::DataFrame& frame, std::optional<std::string_view> freq) {
  return index_to_period(frame.index, freq);
}

Index index_to_timestamp(const Index& idx, nb::handle freq, std::string_view how) {
  reject_unsupported_kwargs("to_timestamp", {{"freq", !freq.is_valid() || freq.is_none()}});
  const std::optional<index::PeriodIndex> periods = index::index_typed_values(idx);
  if (!periods || periods->periods.empty()) pia_unsupported_type(idx);
  try {
    Index stamps = index::period_index_to_timestamp(*periods, how);
    stamps.set_name(idx.name());
    std::optional<std::string> out_freq;
    if (!how.empty() && (how[0] == 's' || how[0] == 'S')) out_freq = index::index_inferred_freq(stamps);
    return index::index_replace_freq(std::move(stamps), std::move(out_freq));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

}  // namespace qv::py
