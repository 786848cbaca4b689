// JSON documents of frames and series in the six orients, JSON lines of a frame's records,
// and indentation of compact JSON text. Object values are displayed through their host
// objects: call on the thread that may touch them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::frame {

// orient: "split", "records", "index", "columns", "values" or "table"; floats with at most
// `double_precision` decimals. FrameError on an unknown orient, duplicate labels the
// orient cannot key by, and table-orient conflicts.
std::string to_json_impl(const DataFrame& frame, std::string_view orient, std::uint32_t double_precision,
                         bool index);
std::string series_json_writer(const Series& series, std::string_view orient, std::uint32_t double_precision,
                               bool index);
// One JSON object per row (the records orient), each ended by a line feed.
std::string json_lines_of_records(const DataFrame& frame, std::uint32_t double_precision);
// The same document with every element of a non-empty array or object on its own line,
// indented `spaces` per level; strings are copied unchanged.
std::string json_indent(std::string_view compact, std::uint32_t spaces);

// `s` as a quoted JSON string: quote, backslash and control characters escaped (\u00xx
// for those without a short form); text without any is copied whole.
void append_json_string(std::string& out, std::string_view s);
// A float as every JSON orient writes it: at most `precision` decimals, trailing zeros
// trimmed (one kept after the point), exponent form for very large or small magnitudes;
// non-finite values as null.
void append_json_f64(std::string& out, double x, std::uint32_t precision);

}  // namespace qv::frame
