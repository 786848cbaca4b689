// Frames to 2-D numpy arrays. Typed frames are written column by column into the rows of one
// owned (columns, rows) block, each column one bulk copy, and handed out as its transpose;
// frames without a common dtype become object arrays.
#include "python/frame/frame_ndarray.h"

#include <Python.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <nanobind/ndarray.h>

#include "columnar/cast/cast.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/dense_view.h"
#include "frame/model/column_labels.h"
#include "python/convert/to_column_internal.h"
#include "python/convert/to_numpy.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/singletons.h"
#include "types/error.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace frame_ndarray_local {

constexpr std::int64_t kNaTValue = std::numeric_limits<std::int64_t>::min();
constexpr std::string_view kNarrowNumpyNames[] = {"int8",   "int16",  "int32",  "uint8",
                                                  "uint16", "uint32", "uint64", "float32"};

// Below this many cells the copies run on the calling thread.
constexpr std::uint64_t kParallelCells = std::uint64_t{1} << 20;

// The canonical quiet NaN: sign 0, all exponent bits, only the top fraction bit.
double canonical_nan() {
  const std::uint64_t bits = 0x7FF8000000000000ULL;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

nb::object call_method_s(nb::handle obj, const char* name, const char* arg) {
  nb::object r = nb::steal(PyObject_CallMethod(obj.ptr(), name, "s", arg));
  if (!r.is_valid()) throw nb::python_error();
  return r;
}

nb::object get_attr(nb::handle obj, const char* name) {
  nb::object r = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!r.is_valid()) throw nb::python_error();
  return r;
}

// An uninitialised buffer of `count` elements of T, freed by the array that wraps it.
template <class T>
struct OwnedBlock {
  std::unique_ptr<T[]> data;
  std::size_t count = 0;
};

template <class T>
OwnedBlock<T> new_block(std::size_t count) {
  OwnedBlock<T> b;
  b.data.reset(new T[count ? count : 1]);
  b.count = count;
  advise_huge_pages(b.data.get(), count * sizeof(T));
  return b;
}

// The block as a C-ordered (d0, d1) array that owns it.
template <class T>
nb::object wrap_block(OwnedBlock<T> block, std::size_t d0, std::size_t d1) {
  nb::capsule owner(block.data.get(), [](void* p) noexcept { delete[] static_cast<T*>(p); });
  T* data = block.data.release();
  std::size_t shape[2] = {d0, d1};
  return nb::cast(nb::ndarray<nb::numpy, T, nb::ndim<2>>(data, 2, shape, owner), nb::rv_policy::reference);
}

bool is_masked(const Column& c) {
  const DTypeKind k = c.dtype().kind();
  return k == DTypeKind::BoolNullable || k == DTypeKind::Int64Nullable || k == DTypeKind::Float64Nullable;
}

bool is_tz_datetime(const Column& c) { return c.dtype().is(DTypeKind::Datetime64) && c.dtype().tz().has_value(); }

bool all_valid(const Column& c) { return columnar::validity_all_valid(c.validity()); }

// The run of one column for a typed block named `name`; the column outlives the run.
BlockRowRun run_for_column(const Column& column, std::string_view name) {
  BlockRowRun run;
  using K = BlockRowRun::Kind;
  if (name == "float64") {
    if (auto s = columnar::column_f64_slice(column)) {
      run.kind = K::F64;
      run.f64 = *s;
      return run;
    }
    if (auto s = columnar::column_i64_slice(column)) {
      run.kind = K::I64ToF64;
      run.i64 = *s;
      return run;
    }
    if (auto fv = columnar::column_f64_with_validity(column); fv && fv->values.size() == columnar::column_len(column)) {
      run.kind = K::F64Masked;
      run.f64 = fv->values;
      run.validity = fv->validity;
      return run;
    }
    if (auto iv = columnar::column_i64_with_validity(column); iv && iv->values.size() == columnar::column_len(column)) {
      run.kind = K::I64ToF64Masked;
      run.i64 = iv->values;
      run.validity = iv->validity;
      return run;
    }
  } else if (name == "int64") {
    if (auto s = columnar::column_i64_slice(column)) {
      run.kind = K::I64;
      run.i64 = *s;
      return run;
    }
  } else if (name == "bool") {
    if (auto s = columnar::column_bool_slice(column)) {
      run.kind = K::Bool;
      run.bytes = *s;
      return run;
    }
  } else if (name == "datetime64[ns]" || name == "timedelta64[ns]") {
    auto s = name == "datetime64[ns]" ? columnar::column_datetime_i64_slice(column)
                                      : columnar::column_timedelta_i64_slice(column);
    if (s && s->size() == columnar::column_len(column)) {
      run.i64 = *s;
      if (all_valid(column)) {
        run.kind = K::I64;
      } else {
        run.kind = K::I64Masked;
        run.validity = &column.validity();
      }
      return run;
    }
  }
  run.kind = K::Bytes;
  run.owned = column_to_numpy_typed(column, name);
  run.bytes = run.owned;
  return run;
}

// Writes every run into its row of a row-major block, in parallel for large blocks.
void fill_block_rows(std::uint8_t* block, std::span<const BlockRowRun> runs, std::uint64_t row_len,
                     std::uint64_t elem_size) {
  const std::uint64_t n = runs.size();
  auto work = [&](std::uint64_t i) {
    write_block_row(runs[i], block + i * row_len * elem_size, row_len, elem_size);
    return columnar::Done{};
  };
  columnar::par_map_columns(n, row_len, work, columnar::column_fan_out::kByPosition.with_threshold(kParallelCells));
}

// The common dtype name of the typed path, or none for the object path.
std::optional<std::string_view> common_name(std::span<const std::optional<std::string_view>> names) {
  if (names.empty()) return "float64";
  for (const auto& n : names) {
    if (!n) return std::nullopt;
  }
  if (std::all_of(names.begin(), names.end(), [&](const auto& n) { return *n == *names.front(); })) {
    return *names.front();
  }
  if (std::all_of(names.begin(), names.end(), [](const auto& n) { return *n == "int64" || *n == "float64"; })) {
    return "float64";
  }
  return std::nullopt;
}

// The numpy type of a column's own values for the promotion, from its width tag or dtype;
// nullopt leaves the accumulator unchanged (a bool column).
std::optional<PromotedType> own_type(const Column& c) {
  const DTypeKind k = c.dtype().kind();
  const bool integer = k == DTypeKind::Int64 || k == DTypeKind::Int64Nullable;
  const bool floating = k == DTypeKind::Float64 || k == DTypeKind::Float64Nullable;
  if (auto w = c.narrow_width()) {
    const auto code = static_cast<std::uint8_t>(*w);
    if (code <= 2 && integer) return PromotedType{PromotedKind::Signed, static_cast<std::uint8_t>(8u << code)};
    if (code >= 3 && code <= 6 && integer)
      return PromotedType{PromotedKind::Unsigned, static_cast<std::uint8_t>(8u << (code - 3))};
    if (code == 7 && floating) return PromotedType{PromotedKind::Float, 32};
    return PromotedType{PromotedKind::Failed, 0};
  }
  if (k == DTypeKind::Bool || k == DTypeKind::BoolNullable) return std::nullopt;
  if (integer) return PromotedType{PromotedKind::Signed, 64};
  if (floating) return PromotedType{PromotedKind::Float, 64};
  return PromotedType{PromotedKind::Failed, 0};
}

PromotedType promote_one(PromotedType acc, PromotedType own) {
  using P = PromotedKind;
  if (acc.kind == P::Failed || own.kind == P::Failed) return {P::Failed, 0};
  const std::uint8_t e = own.bits;
  const std::uint8_t m = acc.bits;
  const auto bits = [](unsigned v) { return static_cast<std::uint8_t>(v); };
  switch (own.kind) {
    case P::Signed:
      switch (acc.kind) {
        case P::Bool: return {P::Signed, e};
        case P::Signed: return {P::Signed, std::max(e, m)};
        case P::Unsigned:
          if (e > m) return {P::Signed, e};
          if (m < 64) return {P::Signed, bits(2u * m)};
          return {P::Float, 64};
        case P::Float: return e > 16 ? PromotedType{P::Float, 64} : PromotedType{P::Float, m};
        default: break;
      }
      break;
    case P::Unsigned:
      switch (acc.kind) {
        case P::Bool: return {P::Unsigned, e};
        case P::Signed:
          if (e < m) return {P::Signed, m};
          if (e < 64) return {P::Signed, bits(2u * e)};
          return {P::Float, 64};
        case P::Unsigned: return {P::Unsigned, std::max(e, m)};
        case P::Float: return e > 16 ? PromotedType{P::Float, 64} : PromotedType{P::Float, m};
        default: break;
      }
      break;
    case P::Float:
      switch (acc.kind) {
        case P::Bool: return {P::Float, e};
        case P::Float: return {P::Float, std::max(e, m)};
        case P::Signed:
        case P::Unsigned: return m > 16 ? PromotedType{P::Float, 64} : PromotedType{P::Float, e};
        default: break;
      }
      break;
    default: break;
  }
  return {P::Failed, 0};
}

// The narrow dtype the typed block is cast to, when its columns came from narrow data.
std::optional<std::string_view> narrowed_name(std::span<const Column* const> columns, std::string_view common) {
  if (columns.empty()) return std::nullopt;
  PromotedType start{PromotedKind::Bool, 0};
  if (auto own = own_type(*columns.front())) start = *own;
  if (start.kind == PromotedKind::Failed) return std::nullopt;
  PromotedType promoted = promote_width_tags(columns.subspan(1), start);
  if (promoted.kind == PromotedKind::Failed) return std::nullopt;
  std::optional<std::uint8_t> code = narrow_numpy_code(promoted);
  if (!code) return std::nullopt;
  const bool cast = (common == "float64" && *code == 7) || (common != "float64" && common != "bool" && *code != 7);
  if (!cast || !no_masked_columns(columns)) return std::nullopt;
  return kNarrowNumpyNames[*code];
}

// The lazily transposed numeric frame written in one piece: source column i is row i.
std::optional<nb::object> lazy_transpose_array(const frame::DataFrame& frame, std::uint64_t rows,
                                               std::uint64_t cols) {
  std::optional<frame::DenseSourceView> view = frame::frame_dense_f64_view(frame);
  if (!view) return std::nullopt;
  const DTypeKind kind = view->dtype.kind();
  if (kind != DTypeKind::Float64 && kind != DTypeKind::Int64) return std::nullopt;
  if (rows == 0 || cols == 0) return std::nullopt;
  const bool floats = kind == DTypeKind::Float64;
  std::vector<BlockRowRun> runs;
  runs.reserve(view->sources.size());
  for (const Column& source : view->sources) {
    BlockRowRun run;
    if (floats) {
      if (auto s = columnar::column_f64_slice(source)) {
        run.kind = BlockRowRun::Kind::F64;
        run.f64 = *s;
      } else if (auto i = columnar::column_i64_slice(source)) {
        run.kind = BlockRowRun::Kind::I64ToF64;
        run.i64 = *i;
      } else {
        return std::nullopt;
      }
    } else {
      auto i = columnar::column_i64_slice(source);
      if (!i || columnar::column_f64_slice(source)) return std::nullopt;
      run.kind = BlockRowRun::Kind::I64;
      run.i64 = *i;
    }
    if (run.len() != cols) return std::nullopt;
    runs.push_back(std::move(run));
  }
  if (runs.size() != rows) return std::nullopt;
  if (floats) {
    OwnedBlock<double> block = new_block<double>(rows * cols);
    fill_block_rows(reinterpret_cast<std::uint8_t*>(block.data.get()), runs, cols, 8);
    return wrap_block(std::move(block), rows, cols);
  }
  OwnedBlock<std::int64_t> block = new_block<std::int64_t>(rows * cols);
  fill_block_rows(reinterpret_cast<std::uint8_t*>(block.data.get()), runs, cols, 8);
  return call_method_s(wrap_block(std::move(block), rows, cols), "view", "int64");
}

// The typed block of columns x rows cells, as a (rows, columns) view.
nb::object typed_block(std::span<const Column* const> columns, std::uint64_t rows, std::string_view name) {
  const std::uint64_t cols = columns.size();
  std::vector<BlockRowRun> runs;
  runs.reserve(cols);
  for (const Column* c : columns) runs.push_back(run_for_column(*c, name));
  nb::object block;
  if (name == "bool") {
    OwnedBlock<bool> b = new_block<bool>(rows * cols);
    fill_block_rows(reinterpret_cast<std::uint8_t*>(b.data.get()), runs, rows, 1);
    block = wrap_block(std::move(b), cols, rows);
  } else if (name == "float64") {
    OwnedBlock<double> b = new_block<double>(rows * cols);
    fill_block_rows(reinterpret_cast<std::uint8_t*>(b.data.get()), runs, rows, 8);
    block = wrap_block(std::move(b), cols, rows);
  } else {
    OwnedBlock<std::int64_t> b = new_block<std::int64_t>(rows * cols);
    fill_block_rows(reinterpret_cast<std::uint8_t*>(b.data.get()), runs, rows, 8);
    // The view gives numpy's own int64 type ('l'), and the time dtypes their unit.
    block = call_method_s(wrap_block(std::move(b), cols, rows), "view", std::string(name).c_str());
  }
  return get_attr(block, "T");
}

// Object block: every cell its Python object, written into the rows of a (columns, rows)
// array; a cell that is itself a list stays one cell.
nb::object object_block(nb::handle numpy, std::span<const Column* const> columns, std::uint64_t rows) {
  const std::uint64_t cols = columns.size();
  nb::object shape = nb::make_tuple(cols, rows);
  nb::object block = numpy.attr("empty")(shape, nb::arg("dtype") = "object");
  for (std::uint64_t i = 0; i < cols; ++i) {
    const Column& c = *columns[i];
    const bool own_rules = is_masked(c) || c.utf8_flag() || is_tz_datetime(c);
    nb::object row = nb::steal(PySequence_GetItem(block.ptr(), static_cast<Py_ssize_t>(i)));
    if (!row.is_valid()) throw nb::python_error();
    std::span<const Scalar> values = columnar::column_values(c);
    const std::uint64_t n = std::min<std::uint64_t>(values.size(), rows);
    for (std::uint64_t j = 0; j < n; ++j) {
      nb::object cell = own_rules ? scalar_to_py(c, values[j]) : engine_scalar_to_py(values[j]);
      if (PySequence_SetItem(row.ptr(), static_cast<Py_ssize_t>(j), cell.ptr()) != 0) throw nb::python_error();
    }
  }
  return get_attr(block, "T");
}

nb::object object_array_of(std::span<const nb::object> items) {
  nb::object numpy = nb::module_::import_("numpy");
  nb::object arr = numpy.attr("empty")(items.size(), nb::arg("dtype") = "object");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (PySequence_SetItem(arr.ptr(), static_cast<Py_ssize_t>(i), items[i].ptr()) != 0) throw nb::python_error();
  }
  return arr;
}

Column checked_astype(const Column& column, DTypeKind target) {
  try {
    return columnar::column_astype(column, types::DType(target));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

bool cell_missing(const Scalar& v) {
  if (v.is(ScalarTag::Null)) return true;
  if (v.is(ScalarTag::Float64)) return v.as_f64() != v.as_f64();
  if (v.is(ScalarTag::Timedelta64)) return v.as_timedelta_ns() == kNaTValue;
  if (v.is(ScalarTag::Datetime64)) return v.as_datetime_ns() == kNaTValue;
  if (v.is(ScalarTag::Period)) return v.as_period().ordinal == kNaTValue;
  return false;
}

}  // namespace frame_ndarray_local
}  // namespace

std::uint64_t BlockRowRun::len() const {
  using namespace frame_ndarray_local;
  switch (kind) {
    case Kind::F64:
    case Kind::F64Masked: return f64.size();
    case Kind::I64ToF64:
    case Kind::I64:
    case Kind::I64ToF64Masked:
    case Kind::I64Masked: return i64.size();
    case Kind::Bytes:
    case Kind::Bool: return bytes.size();
  }
  return 0;
}

void write_block_row(const BlockRowRun& run, std::uint8_t* row, std::uint64_t row_len, std::uint64_t elem_size) {
  using namespace frame_ndarray_local;
  using K = BlockRowRun::Kind;
  switch (run.kind) {
    case K::F64: {
      const std::uint64_t n = std::min<std::uint64_t>(run.f64.size(), row_len);
      if (n) std::memcpy(row, run.f64.data(), n * 8);
      return;
    }
    case K::I64: {
      const std::uint64_t n = std::min<std::uint64_t>(run.i64.size(), row_len);
      if (n) std::memcpy(row, run.i64.data(), n * 8);
      return;
    }
    case K::I64ToF64: {
      const std::uint64_t n = std::min<std::uint64_t>(run.i64.size(), row_len);
      auto* out = reinterpret_cast<double*>(row);
      for (std::uint64_t i = 0; i < n; ++i) out[i] = static_cast<double>(run.i64[i]);
      return;
    }
    case K::F64Masked: {
      const std::uint64_t n = std::min<std::uint64_t>(run.f64.size(), row_len);
      auto* out = reinterpret_cast<double*>(row);
      const double nan = canonical_nan();
      for (std::uint64_t i = 0; i < n; ++i)
        out[i] = columnar::validity_is_valid(*run.validity, i) ? run.f64[i] : nan;
      return;
    }
    case K::I64ToF64Masked: {
      const std::uint64_t n = std::min<std::uint64_t>(run.i64.size(), row_len);
      auto* out = reinterpret_cast<double*>(row);
      const double nan = canonical_nan();
      for (std::uint64_t i = 0; i < n; ++i)
        out[i] = columnar::validity_is_valid(*run.validity, i) ? static_cast<double>(run.i64[i]) : nan;
      return;
    }
    case K::I64Masked: {
      const std::uint64_t n = std::min<std::uint64_t>(run.i64.size(), row_len);
      auto* out = reinterpret_cast<std::int64_t*>(row);
      for (std::uint64_t i = 0; i < n; ++i)
        out[i] = columnar::validity_is_valid(*run.validity, i) ? run.i64[i] : kNaTValue;
      return;
    }
    case K::Bool: {
      const std::uint64_t n = std::min<std::uint64_t>(run.bytes.size(), row_len);
      for (std::uint64_t i = 0; i < n; ++i) row[i] = run.bytes[i] != 0;
      return;
    }
    case K::Bytes: {
      const std::uint64_t n = std::min<std::uint64_t>(run.bytes.size() / elem_size, row_len);
      if (n) std::memcpy(row, run.bytes.data(), n * elem_size);
      return;
    }
  }
}

std::vector<std::uint8_t> transposed_block_bytes(std::uint64_t byte_len, std::span<const BlockRowRun> runs,
                                                 std::uint64_t row_len) {
  if (row_len == 0) QV_PANIC("chunk size must be non-zero");
  std::vector<std::uint8_t> out(byte_len, 0);
  const std::uint64_t rows = std::min<std::uint64_t>(byte_len / 8 / row_len, runs.size());
  for (std::uint64_t i = 0; i < rows; ++i) write_block_row(runs[i], out.data() + i * row_len * 8, row_len, 8);
  return out;
}

std::vector<std::optional<std::string_view>> column_numpy_dtype_names(std::span<const Column* const> columns) {
  using namespace frame_ndarray_local;
  std::vector<std::optional<std::string_view>> out;
  out.reserve(columns.size());
  for (const Column* c : columns) {
    const bool valid = all_valid(*c);
    std::optional<std::string_view> name;
    switch (c->dtype().kind()) {
      case DTypeKind::Bool:
        if (valid) name = "bool";
        break;
      case DTypeKind::Int64: name = valid ? "int64" : "float64"; break;
      case DTypeKind::Float64: name = "float64"; break;
      case DTypeKind::Timedelta64: name = "timedelta64[ns]"; break;
      case DTypeKind::Datetime64:
        if (!c->dtype().tz()) name = "datetime64[ns]";
        break;
      default: break;
    }
    out.push_back(name);
  }
  return out;
}

PromotedType promote_width_tags(std::span<const Column* const> columns, PromotedType start) {
  using namespace frame_ndarray_local;
  PromotedType acc = start;
  for (const Column* c : columns) {
    if (acc.kind == PromotedKind::Failed) return acc;
    std::optional<PromotedType> own = own_type(*c);
    if (!own) continue;
    acc = promote_one(acc, *own);
  }
  return acc;
}

std::optional<std::uint8_t> narrow_numpy_code(PromotedType type) {
  switch (type.kind) {
    case PromotedKind::Signed:
      if (type.bits == 8) return 0;
      if (type.bits == 16) return 1;
      if (type.bits == 32) return 2;
      return std::nullopt;
    case PromotedKind::Unsigned:
      if (type.bits == 8) return 3;
      if (type.bits == 16) return 4;
      if (type.bits == 32) return 5;
      if (type.bits == 64) return 6;
      return std::nullopt;
    case PromotedKind::Float:
      if (type.bits == 32) return 7;
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool no_masked_columns(std::span<const Column* const> columns) {
  using namespace frame_ndarray_local;
  return std::none_of(columns.begin(), columns.end(), [](const Column* c) { return is_masked(*c); });
}

std::optional<nb::object> column_to_numpy_masked(const Column& column) {
  using namespace frame_ndarray_local;
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::BoolNullable || kind == DTypeKind::Int64Nullable || kind == DTypeKind::Float64Nullable) {
    if (columnar::column_has_nulls(column)) {
      if (kind == DTypeKind::BoolNullable) {
        nb::module_::import_("numpy");
        std::span<const Scalar> values = columnar::column_values(column);
        std::vector<nb::object> items;
        items.reserve(values.size());
        for (const Scalar& v : values) {
          if (v.is(ScalarTag::Bool)) items.push_back(nb::bool_(v.as_bool()));
          else items.push_back(na_singleton());
        }
        return object_array_of(items);
      }
      Column cast = checked_astype(column, DTypeKind::Float64);
      if (kind == DTypeKind::Float64Nullable) return column_to_numpy(columnar::column_finish_like(std::move(cast), column));
      return column_to_numpy(cast);
    }
    const DTypeKind plain = kind == DTypeKind::BoolNullable    ? DTypeKind::Bool
                            : kind == DTypeKind::Int64Nullable ? DTypeKind::Int64
                                                               : DTypeKind::Float64;
    return column_to_numpy(columnar::column_finish_like(checked_astype(column, plain), column));
  }
  if (is_tz_datetime(column)) {
    // Each value as its zoned Timestamp (NaT for missing), as the Series' tolist gives them.
    std::span<const Scalar> values = columnar::column_values(column);
    std::vector<nb::object> items;
    items.reserve(values.size());
    for (const Scalar& v : values) items.push_back(scalar_to_py(column, v));
    return object_array_of(items);
  }
  return std::nullopt;
}

nb::object missing_mask_ndarray(std::span<const Column* const> columns, std::uint64_t rows) {
  using namespace frame_ndarray_local;
  nb::module_::import_("numpy");
  const std::uint64_t cols = columns.size();
  OwnedBlock<bool> block = new_block<bool>(rows * cols);
  bool* out = block.data.get();
  for (std::uint64_t k = 0; k < cols; ++k) {
    const Column& c = *columns[k];
    std::span<const Scalar> values = columnar::column_values(c);
    if (values.size() < rows) QV_PANIC("row index within the column's length");
    for (std::uint64_t j = 0; j < rows; ++j) out[j * cols + k] = cell_missing(values[j]);
  }
  nb::object arr = wrap_block(std::move(block), rows, cols);
  if (cols == 1) {
    nb::object shape = nb::make_tuple(rows);
    nb::object r = nb::steal(PyObject_CallMethod(arr.ptr(), "reshape", "O", shape.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    return r;
  }
  return arr;
}

nb::object frame_ndarray(const frame::DataFrame& frame) {
  using namespace frame_ndarray_local;
  nb::object numpy = nb::module_::import_("numpy");
  const auto [rows, cols] = frame::frame_shape(frame);
  if (auto fast = lazy_transpose_array(frame, rows, cols)) return std::move(*fast);

  std::vector<const Column*> columns;
  columns.reserve(cols);
  for (std::uint64_t i = 0; i < cols; ++i) {
    const Column* c = frame::frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC("column position within the frame");
    if (columnar::column_len(*c) != rows) QV_PANIC("column length equals the row count");
    columns.push_back(c);
  }

  if (columns.size() == 1) {
    const Column& only = *columns.front();
    if (!is_tz_datetime(only) && (is_masked(only) || only.utf8_flag())) {
      std::optional<nb::object> arr = column_to_numpy_masked(only);
      nb::object one = arr ? std::move(*arr) : column_to_numpy(only);
      nb::object shape = nb::make_tuple(rows, 1);
      nb::object r = nb::steal(PyObject_CallMethod(one.ptr(), "reshape", "O", shape.ptr()));
      if (!r.is_valid()) throw nb::python_error();
      return r;
    }
  }

  const std::vector<std::optional<std::string_view>> names = column_numpy_dtype_names(columns);
  const std::optional<std::string_view> common = common_name(names);
  if (!common) return object_block(numpy, columns, rows);

  nb::object result;
  if (rows == 0 || cols == 0) {
    nb::object shape = nb::make_tuple(rows, cols);
    result = numpy.attr("empty")(shape, nb::arg("dtype") = nb::str(common->data(), common->size()));
  } else {
    result = typed_block(columns, rows, *common);
  }
  if (auto narrow = narrowed_name(columns, *common)) {
    return call_method_s(result, "astype", std::string(*narrow).c_str());
  }
  return result;
}

}  // namespace qv::py
