// The Python-side steps of pct_change: the fill arguments with their deprecation warnings,
// the path through public methods when `freq` is given, and the DataFrame method's work.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/error.h"

namespace qv::py {

namespace nb = nanobind;

struct PctChangeFill {
  std::optional<std::string> method;  // none: no fill
  std::optional<std::uint64_t> limit;
};

// `fill_method` and `limit` are invalid handles when not given. Warns (FutureWarning) on an
// explicit fill method or limit, and once on the default fill when a column has a gap;
// absent gives "pad", None no fill.
PctChangeFill resolve_pct_change_fill(std::string_view class_name, nb::handle fill_method, nb::handle limit,
                                      std::span<const columnar::Column* const> columns);

// (filled / filled.shift(periods, freq=freq) - 1) without repeated labels, reindexed like the
// filled object and carrying the given object's index.
nb::object pct_change_by_freq(nb::handle obj, std::int64_t periods, std::string_view freq,
                              const PctChangeFill& fill);

// pct_change_by_freq on a wrapped copy (the public methods it calls may re-enter the
// caller's object), the result read back as a value of the same type.
frame::Series pct_change_by_freq_of(const frame::Series& series, std::int64_t periods, std::string_view freq,
                                    const PctChangeFill& fill);
frame::DataFrame pct_change_by_freq_of(const frame::DataFrame& frame, std::int64_t periods, std::string_view freq,
                                       const PctChangeFill& fill);

// The work of DataFrame.pct_change on a borrowed frame.
frame::DataFrame frame_pct_change_impl(const frame::DataFrame& frame, std::int64_t periods, nb::handle fill_method,
                                       nb::handle limit, std::optional<std::string_view> freq, nb::handle axis);

}  // namespace qv::py
