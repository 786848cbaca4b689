#include "python/readers/select_columns_arg.h"

#include <string>
#include <vector>

#include "frame/model/column_select.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"

namespace qv::py {

frame::DataFrame select_columns_arg(const frame::DataFrame& frame, nb::handle columns) {
  if (!columns.is_valid() || columns.is_none()) return frame;
  const std::vector<std::string> names = arg_str_list(columns, "columns");
  try {
    return frame::select_columns(frame, names);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
