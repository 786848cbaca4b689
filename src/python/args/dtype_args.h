// dtype= arguments (texts, numpy dtypes and scalar types, Python types, the module's dtype
// objects and classes) turned into what the engine understands, and the Python dtype a
// column reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// A narrow numeric width asked for by a dtype argument. code: 0 int8, 1 int16, 2 int32,
// 3 uint8, 4 uint16, 5 uint32, 6 uint64, 7 float32. flavour: 0 numpy name, 1 nullable
// extension name, 2 not a narrow width (the code is then meaningless).
struct NarrowArg {
  std::uint8_t code = 0;
  std::uint8_t flavour = 2;
};

// The argument's dtype name: a str (the two "string[...]" storages normalised to "string"),
// a type's __name__, a `name` attribute that is a str, else str() of it (whose error is
// raised as nb::python_error).
std::string dtype_arg_name(nb::handle arg);
// The engine dtype; TypeError "data type '{}' not understood" for a name it does not know.
types::DType py_to_dtype(nb::handle arg);
// Never raises: any failure answers flavour 2.
NarrowArg dtype_arg_width(nb::handle arg);
// Never raise; errors met on the way answer false.
bool is_object_dtype_arg(nb::handle arg);
bool is_string_dtype_arg(nb::handle arg);
bool is_masked_int_dtype_arg(nb::handle arg);

// "string[pyarrow]" and "string[python]" become "string"; other texts are unchanged.
std::string normalize_string_dtype_name(std::string_view name);

// The user-facing name of an engine dtype ("datetime64[ns, UTC]" with its zone). Call it as
// py::dtype_name: argument lookup also finds types::dtype_name, which omits the zone.
std::string dtype_name(const types::DType& dtype);
// The column's dtype name: its narrow width first ("int8" … "float32", capitalised for the
// masked dtypes), "string" for a string column, "object" for a Bool column with missing
// values, the period name with its frequency, else dtype_name.
std::string column_dtype_name(const columnar::Column& column);
// The user-facing name: the width tag's name ("int8" …, "Int8" … for masked dtypes),
// "string" for a string column, else dtype_name ("object" for text and object data).
std::string narrow_dtype_name(const columnar::Column& column);
// The numpy dtype name numpy itself represents ("bool", "int64", "float64", "object",
// "datetime64[ns]", "timedelta64[ns]", or a narrow width's name); none for masked dtypes,
// string columns and extension dtypes.
std::optional<std::string> plain_numpy_dtype_name(const columnar::Column& column);
// The Python dtype object a column reports (a numpy dtype, or one of the module's dtype
// objects); raises the error of importing numpy or of numpy.dtype.
nb::object column_dizuro_dtype(const columnar::Column& column);
// The categories_dtype= text of CategoricalDtype's repr.
std::string categories_dtype_text(std::span<const types::Scalar> categories);
// The Python dtype object a dtype name stands for: numpy.dtype(name), CategoricalDtype for
// "category", DatetimeTZDtype for "datetime64[ns, <zone>]", PeriodDtype for "period[<freq>]".
nb::object index_dtype_object(std::string_view name);

}  // namespace qv::py
