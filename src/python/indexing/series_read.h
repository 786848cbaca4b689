// Reading a Series by key: s[key], s.get(key, default) and s.loc[key]. The key decides
// between one label, a label slice, a list of integers (positions or labels), a mask,
// another Series and a callable; nothing here changes the Series or the key.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "python/frame/frame_class.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// The value at a label held once, the rows (a new Series) of a label held several times,
// or the rows a date text spans. KeyError(key) for a label the index lacks.
nb::object series_get_label(const frame::Series& series, nb::handle key);
// Rows from the start label through the stop label, walked by the slice's step.
// ValueError "slice step cannot be zero".
frame::Series series_get_label_slice(const frame::Series& series, nb::handle slice);
// The integers of a non-empty sequence of integers that is neither text, a tuple nor a
// boolean mask; none otherwise. Never raises.
std::optional<std::vector<std::int64_t>> int_key_list(nb::handle key);
// Whether integer keys read positions (true) or labels (false) on this Series' index.
bool int_keys_fall_back_to_positions(const frame::Series& series);
// Integer keys as labels of the index's kind (Float64 on a floating index).
std::vector<types::IndexLabel> int_keys_to_labels(const frame::Series& series, const std::vector<std::int64_t>& keys);

// s[key]; `owner` is what a callable key is called with.
nb::object series_getitem(const frame::Series& series, nb::handle owner, nb::handle key);
// s.loc[key].
nb::object series_loc_getitem(const frame::Series& series, nb::handle owner, nb::handle key);

void define_series_read(SeriesClass& cls);  // __getitem__, get

}  // namespace qv::py
