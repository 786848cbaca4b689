// A compact text of an engine frame for table-driven tests:
// "name:dtype[v, ...] ... rows=n" with NA for missing cells.
#pragma once

#include <string>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py::test {

inline std::string cell_text(const columnar::Column& c, std::size_t i) {
  if (!columnar::validity_is_valid(c.validity(), i)) return "NA";
  const types::Scalar& v = columnar::column_values(c)[i];
  switch (v.tag()) {
    case types::ScalarTag::Int64: return std::to_string(v.as_int64());
    case types::ScalarTag::Float64: return fmt::format("{}", v.as_f64());
    case types::ScalarTag::Bool: return v.as_bool() ? "T" : "F";
    case types::ScalarTag::Utf8: return "'" + v.as_utf8() + "'";
    case types::ScalarTag::Object: return "obj";
    default: return types::scalar_debug(v);
  }
}

inline std::string frame_cells_text(const frame::DataFrame& f) {
  std::string out;
  const auto names = frame::frame_column_names(f);
  for (std::size_t j = 0; j < names.size(); ++j) {
    const columnar::Column* c = frame::frame_column_at(f, j);
    out += std::string(names[j]) + ":" + types::dtype_debug(c->dtype()) + "[";
    for (std::size_t i = 0; i < columnar::column_len(*c); ++i) out += (i ? ", " : "") + cell_text(*c, i);
    out += "] ";
  }
  return out + fmt::format("rows={}", index::index_len(f.index));
}

}  // namespace qv::py::test
