// DataFrame data given as a numpy array: bool, int64 and float64 blocks are gathered into
// columns straight from the array's buffer; every other array goes column by column
// through the general array conversion.
#include <Python.h>

#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "columnar/parallel/env_knobs.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"
#include "python/frame/frame_from_numpy.h"
#include "python/series/series_construct.h"

namespace qv::py {

using columnar::Column;

namespace {
namespace frame_from_numpy_local {

constexpr std::string_view kBlockArea = "numpy block worker panicked";

struct BufferView {
  Py_buffer view{};
  bool held = false;
  BufferView() = default;
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;
  ~BufferView() {
    if (held) PyBuffer_Release(&view);
  }
};

// The element codes a native buffer of each element type may report; int64 arrives as
// 'l' or 'q' depending on the platform's C types.
bool format_matches(const char* fmt, std::string_view codes) {
  if (!fmt) return false;
  if (*fmt == '@' || *fmt == '=' || *fmt == '<') ++fmt;
  return fmt[0] != '\0' && fmt[1] == '\0' && codes.find(fmt[0]) != std::string_view::npos;
}

nb::object attr(nb::handle obj, const char* name) {
  nb::object v = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!v.is_valid()) throw nb::python_error();
  return v;
}

enum class BlockKind : std::uint8_t { Bool, I64, F64 };

// One range of rows of every column: strided reads of the source, contiguous writes. Rows
// are walked in short blocks so that the lines of a block stay in cache while each
// column takes its values from them.
template <class T>
struct Gather {
  const char* base;
  Py_ssize_t row_stride;
  Py_ssize_t col_stride;
  std::vector<T*> outs;

  // Bit 0: some value is NaN; bit 1: some value is not finite (float64 only).
  std::vector<std::uint8_t> run(std::uint64_t r0, std::uint64_t r1) const {
    constexpr std::uint64_t kBlock = 256;
    std::vector<std::uint8_t> flags(outs.size(), 0);
    for (std::uint64_t b0 = r0; b0 < r1; b0 += kBlock) {
      const std::uint64_t b1 = std::min(r1, b0 + kBlock);
      for (std::size_t j = 0; j < outs.size(); ++j) {
        T* out = outs[j];
        const char* src = base + static_cast<Py_ssize_t>(j) * col_stride;
        if (row_stride == static_cast<Py_ssize_t>(sizeof(T))) {
          std::memcpy(out + b0, src + static_cast<Py_ssize_t>(b0) * row_stride, (b1 - b0) * sizeof(T));
        } else {
          for (std::uint64_t i = b0; i < b1; ++i) {
            std::memcpy(out + i, src + static_cast<Py_ssize_t>(i) * row_stride, sizeof(T));
          }
        }
        if constexpr (std::is_same_v<T, std::uint8_t>) {
          for (std::uint64_t i = b0; i < b1; ++i) out[i] = out[i] != 0;
        } else if constexpr (std::is_same_v<T, double>) {
          // x - x is NaN exactly for NaN and the infinities: one branch-free pass.
          bool bad = false;
          for (std::uint64_t i = b0; i < b1; ++i) {
            const double d = out[i] - out[i];
            bad |= d != d;
          }
          if (bad) {
            flags[j] |= 2;
            for (std::uint64_t i = b0; i < b1; ++i) {
              if (out[i] != out[i]) flags[j] |= 1;
            }
          }
        }
      }
    }
    return flags;
  }
};

template <class T>
std::vector<Column> gather_block(const Py_buffer& view, std::uint64_t nrows, std::uint64_t ncols) {
  const std::uint64_t cells = nrows * ncols;
  const std::uint64_t workers = columnar::elementwise_workers(cells);
  std::vector<std::vector<T>> columns(ncols);
  // Sizing touches every page of the new buffers: done column by column on the workers
  // too, so the page faults do not run on one thread.
  auto allocate = [&](std::uint64_t j0, std::uint64_t j1) {
    for (std::uint64_t j = j0; j < j1; ++j) {
      columns[j].reserve(nrows);
      advise_huge_pages(columns[j].data(), nrows * sizeof(T));
      columns[j].resize(nrows);
    }
    return columnar::Done{};
  };
  Gather<T> gather{static_cast<const char*>(view.buf), view.strides[0], view.strides[1], {}};
  std::vector<std::vector<std::uint8_t>> flags;
  if (workers < 2 || ncols == 0) {
    allocate(0, ncols);
    for (auto& c : columns) gather.outs.push_back(c.data());
    flags.push_back(gather.run(0, nrows));
  } else {
    columnar::par_row_ranges_scope(ncols, columnar::ceil_div(ncols, std::min(workers, ncols)), allocate, kBlockArea);
    for (auto& c : columns) gather.outs.push_back(c.data());
    flags = columnar::par_row_ranges_scope(
        nrows, columnar::ceil_div(nrows, workers), [&](std::uint64_t r0, std::uint64_t r1) { return gather.run(r0, r1); },
        kBlockArea);
  }
  std::vector<Column> out;
  out.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      out.push_back(columnar::column_from_bool_vec(std::move(columns[j])));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      out.push_back(columnar::column_from_i64_values(std::move(columns[j])));
    } else {
      std::uint8_t f = 0;
      for (const auto& part : flags) f |= part[j];
      out.push_back(columnar::column_from_f64_vec_flagged(std::move(columns[j]), (f & 1) != 0, (f & 2) == 0));
    }
  }
  return out;
}

std::vector<std::uint64_t> read_shape(nb::handle array, nb::object& shape) {
  shape = attr(array, "shape");
  nb::object items = nb::steal(PySequence_Tuple(shape.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  std::vector<std::uint64_t> out;
  for (nb::handle item : items) {
    const Py_ssize_t v = PyNumber_AsSsize_t(item.ptr(), PyExc_OverflowError);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    out.push_back(v < 0 ? 0 : static_cast<std::uint64_t>(v));
  }
  return out;
}

[[noreturn]] void raise_shape_mismatch(std::uint64_t nrows, std::uint64_t ncols, std::uint64_t count) {
  raise_value_error(
      fmt::format("Shape of passed values is ({}, {}), indices imply ({}, {})", nrows, ncols, nrows, count));
}

}  // namespace frame_from_numpy_local
}  // namespace

std::optional<std::vector<Column>> numpy_block_to_columns(nb::handle array, std::uint64_t nrows, std::uint64_t ncols) {
  using namespace frame_from_numpy_local;
  nb::object dtype = attr(array, "dtype");
  const int native = PyObject_IsTrue(attr(dtype, "isnative").ptr());
  if (native < 0) throw nb::python_error();
  if (native == 0) return std::nullopt;
  const std::string name = py_text(attr(dtype, "name"), "name");
  BlockKind kind;
  nb::object source = nb::borrow(array);
  if (name == "bool") {
    kind = BlockKind::Bool;
    source = nb::steal(PyObject_CallMethod(array.ptr(), "view", "s", "uint8"));
    if (!source.is_valid()) throw nb::python_error();
  } else if (name == "int64") {
    kind = BlockKind::I64;
  } else if (name == "float64") {
    kind = BlockKind::F64;
  } else {
    return std::nullopt;
  }
  BufferView hold;
  if (PyObject_GetBuffer(source.ptr(), &hold.view, PyBUF_RECORDS_RO) != 0) throw nb::python_error();
  hold.held = true;
  const Py_buffer& v = hold.view;
  const std::string_view codes = kind == BlockKind::Bool ? "B" : kind == BlockKind::I64 ? "lq" : "d";
  const Py_ssize_t itemsize = kind == BlockKind::Bool ? 1 : 8;
  if (!format_matches(v.format, codes) || v.itemsize != itemsize || v.ndim != 2 ||
      static_cast<std::uint64_t>(v.shape[0]) != nrows || static_cast<std::uint64_t>(v.shape[1]) != ncols) {
    raise_py(PyExc_BufferError,
             fmt::format("buffer contents are not compatible with {}",
                         kind == BlockKind::Bool ? "u8" : kind == BlockKind::I64 ? "i64" : "f64"));
  }
  switch (kind) {
    case BlockKind::Bool: return gather_block<std::uint8_t>(v, nrows, ncols);
    case BlockKind::I64: return gather_block<std::int64_t>(v, nrows, ncols);
    case BlockKind::F64: break;
  }
  return gather_block<double>(v, nrows, ncols);
}

frame::DataFrame frame_from_ndarray(const FrameDataRequest& request) {
  using namespace frame_from_numpy_local;
  nb::handle data = request.data;
  nb::object shape;
  const std::vector<std::uint64_t> dims = read_shape(data, shape);
  std::uint64_t nrows = 0, ncols = 1;
  std::vector<Column> columns;
  if (dims.size() == 2) {
    nrows = dims[0];
    ncols = dims[1];
    if (auto block = numpy_block_to_columns(data, nrows, ncols)) {
      columns = std::move(*block);
    } else {
      columns.reserve(ncols);
      nb::object full = nb::steal(PySlice_New(nullptr, nullptr, nullptr));
      for (std::uint64_t j = 0; j < ncols; ++j) {
        nb::object key = nb::make_tuple(full, j);
        nb::object column = nb::steal(PyObject_GetItem(data.ptr(), key.ptr()));
        if (!column.is_valid()) throw nb::python_error();
        columns.push_back(array_item_to_column(column));
      }
    }
  } else if (dims.size() == 1) {
    nrows = dims[0];
    columns.push_back(array_item_to_column(data));
  } else {
    nb::object text = nb::steal(PyObject_Repr(shape.ptr()));
    if (!text.is_valid()) throw nb::python_error();
    raise_value_error(fmt::format("Must pass 2-d input. shape={}", py_text(text, "shape")));
  }
  std::vector<std::string> names;
  if (request.column_names) {
    if (request.column_names->size() != ncols) raise_shape_mismatch(nrows, ncols, request.column_names->size());
    names = *request.column_names;
  } else {
    names.reserve(ncols);
    for (std::uint64_t j = 0; j < ncols; ++j) names.push_back(std::to_string(j));
  }
  // Without an index argument the default labels stay a lazy range.
  index::Index row_index = request.index.is_valid()
                               ? index::index_new(axis_labels_or_default(request.index, nrows))
                               : index::default_range_index(static_cast<std::int64_t>(nrows));
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(ncols);
  for (std::uint64_t j = 0; j < ncols; ++j) pairs.emplace_back(names[j], std::move(columns[j]));
  try {
    return frame::frame_from_store(std::move(row_index), std::nullopt, frame::column_store_from_pairs(std::move(pairs)),
                                   std::move(names), std::nullopt);
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

}  // namespace qv::py
