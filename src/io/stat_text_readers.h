// Readers of statistical-package files, fixed-width text and the clipboard. Their entry
// points and error kinds are fixed here; until the format readers are built each call
// fails with an IoError of kind DeferredReader, which Python sees as NotImplementedError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/model/data_frame.h"
#include "io/io_error.h"

namespace qv::io {

// A Stata .dta file's whole content to a frame; `preserve_dtypes` keeps the file's narrow
// numeric types. Failures are IoError kind Stata.
frame::DataFrame read_stata_bytes(std::string_view bytes, bool preserve_dtypes);

// The SAS file at `path` (SAS7BDAT or XPORT, told apart by the reader). Failures are IoError
// kind Sas.
frame::DataFrame read_sas_file(const std::string& path);

// Column positions of fixed-width text: (start, end) pairs or widths, never both; with
// neither they are inferred from the text. `skiprows` leading lines are passed over.
struct FixedWidthOptions {
  std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> colspecs;
  std::optional<std::vector<std::uint64_t>> widths;
  std::optional<std::uint64_t> skiprows;
};

// Fixed-width UTF-8 text to CSV text (comma-separated, fields quoted with '"' when needed,
// inner quotes doubled). Failures are IoError kind Fwf.
std::string fixed_width_to_csv(std::string_view text, const FixedWidthOptions& options);

// The clipboard's text, from the first clipboard command that works, parsed as
// tab-separated CSV. Failures are IoError kind Clipboard.
frame::DataFrame read_clipboard_frame();

}  // namespace qv::io
