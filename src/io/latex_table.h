// A frame as a LaTeX tabular (booktabs rules).
#pragma once

#include <string>

#include "frame/model/data_frame.h"

namespace qv::io {

struct LatexOptions {
  std::string na_rep;
  bool index = true;
  bool escape = false;
};

// "\begin{tabular}{lrr}\n\toprule\n … \bottomrule\n\end{tabular}\n": "l" for the index and
// text columns, "r" for bool and number columns; cells joined by " & ".
std::string render_latex_table(const frame::DataFrame& frame, const LatexOptions& options);

// The LaTeX escape of one cell.
std::string latex_escape(std::string_view text);

}  // namespace qv::io
