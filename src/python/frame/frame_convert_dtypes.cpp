// convert_dtypes' shared argument check and the checked frame and series conversions.
#include <fmt/format.h>

#include "frame/model/column_convert.h"
#include "frame/model/infer_objects.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_dtype_methods.h"

namespace qv::py {

std::uint64_t check_convert_dtypes_options(bool infer_objects, bool convert_string, bool convert_integer,
                                           bool convert_boolean, bool convert_floating,
                                           std::string_view dtype_backend) {
  if (dtype_backend == "pyarrow") raise_not_supported("convert_dtypes(dtype_backend='pyarrow')");
  if (dtype_backend != "numpy_nullable") {
    raise_value_error(fmt::format(
        "dtype_backend {} is invalid, only 'numpy_nullable' and 'pyarrow' are allowed.", dtype_backend));
  }
  frame::ConvertDtypesFlags flags;
  flags.infer_objects = infer_objects;
  flags.convert_string = convert_string;
  flags.convert_integer = convert_integer;
  flags.convert_boolean = convert_boolean;
  flags.convert_floating = convert_floating;
  return flags.to_word();
}

frame::DataFrame frame_convert_dtypes_checked(const frame::DataFrame& frame, bool infer_objects,
                                              bool convert_string, bool convert_integer, bool convert_boolean,
                                              bool convert_floating, std::string_view dtype_backend) {
  const std::uint64_t word = check_convert_dtypes_options(infer_objects, convert_string, convert_integer,
                                                          convert_boolean, convert_floating, dtype_backend);
  try {
    return frame::frame_convert_dtypes(frame, word);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::Series series_convert_dtypes_checked(const frame::Series& series, bool infer_objects, bool convert_string,
                                            bool convert_integer, bool convert_boolean, bool convert_floating,
                                            std::string_view dtype_backend) {
  const std::uint64_t word = check_convert_dtypes_options(infer_objects, convert_string, convert_integer,
                                                          convert_boolean, convert_floating, dtype_backend);
  try {
    return frame::series_convert_dtypes(series, frame::ConvertDtypesFlags::from_word(word));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
