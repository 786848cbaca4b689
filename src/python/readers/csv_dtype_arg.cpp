// The dtype argument of read_csv: the engine map, casts, categoricals and re-reads.
#include "python/readers/csv_read_plan.h"

#include <fmt/format.h>

#include <Python.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_convert.h"
#include "frame/model/frame_astype.h"
#include "frame/model/set_columns.h"
#include "io/io_error.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/astype.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/type_objects.h"

namespace qv::py {

namespace {
namespace csv_dtype_arg_local {

using types::DTypeKind;

constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr std::uint8_t kFloat32Code = 7;

// A dtype mapping's key as a column text: integers (not bools) by their decimal text.
std::string dtype_key_text(nb::handle key) {
  if (!PyBool_Check(key.ptr()) && PyIndex_Check(key.ptr())) {
    nb::object index = nb::steal(PyNumber_Index(key.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    const long long v = PyLong_AsLongLong(index.ptr());
    if (!(v == -1 && PyErr_Occurred())) return std::to_string(v);
    PyErr_Clear();
  }
  return std::string(arg_str(key, "dtype"));
}

bool names_category(nb::handle value) {
  if (is_instance_of(value, ClassId::CategoricalDtype)) return true;
  try {
    return dtype_arg_name(value) == "category";
  } catch (nb::python_error&) {
    // No name to be had: py_to_dtype gives the error that explains it.
    return false;
  }
}

CsvCastEntry narrow_cast(std::optional<std::string> column, NarrowArg narrow) {
  return CsvCastEntry{std::move(column), false, narrow.code, narrow.flavour == 1};
}

types::DType narrow_read_dtype(NarrowArg narrow) {
  if (narrow.code == kFloat32Code) return narrow.flavour == 1 ? DTypeKind::Float64Nullable : DTypeKind::Float64;
  return narrow.flavour == 1 ? DTypeKind::Int64Nullable : DTypeKind::Int64;
}

void classify_mapping(nb::handle dtype, io::CsvReadOptions& options, CsvDtypePlan& plan) {
  auto& map = options.dtype ? *options.dtype : options.dtype.emplace();
  // A snapshot of the items: dtype names are looked up through Python, which may change the dict.
  nb::list items = nb::borrow<nb::dict>(dtype).items();
  for (nb::handle item : items) {
    nb::handle key = PyTuple_GET_ITEM(item.ptr(), 0);
    nb::handle value = PyTuple_GET_ITEM(item.ptr(), 1);
    std::string column = dtype_key_text(key);
    if (names_category(value)) {
      plan.categoricals[key] = value;
      map[column] = DTypeKind::Utf8;
      continue;
    }
    if (is_string_dtype_arg(value)) {
      plan.casts.push_back(CsvCastEntry{column, true, 0, false});
      map[column] = DTypeKind::Utf8;
      continue;
    }
    const NarrowArg narrow = dtype_arg_width(value);
    if (narrow.flavour != 2) {
      plan.casts.push_back(narrow_cast(column, narrow));
      map[column] = narrow_read_dtype(narrow);
      continue;
    }
    map[column] = py_to_dtype(value);
  }
}

// The rows of a text column as texts; missing rows are none.
template <class F>
void for_each_text(const columnar::Column& column, F&& f) {
  if (auto view = columnar::column_utf8_view(column)) {
    for (std::uint64_t i = 0; i < view->rows(); ++i) {
      const std::uint64_t a = view->offsets[i];
      if (!f(std::string_view(view->bytes.data() + a, view->offsets[i + 1] - a))) return;
    }
    return;
  }
  for (const types::Scalar& value : columnar::column_values(column)) {
    if (!value.is(types::ScalarTag::Utf8)) continue;
    if (!f(std::string_view(value.as_utf8()))) return;
  }
}

// An integer text: blanks, an optional sign, digits, blanks.
struct IntegerText {
  bool negative = false;
  bool fits_u64 = true;
  std::uint64_t magnitude = 0;
};

std::optional<IntegerText> parse_integer_text(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  IntegerText out;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.negative = t[i++] == '-';
  const std::size_t digits_start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    if (out.fits_u64 && (__builtin_mul_overflow(out.magnitude, std::uint64_t{10}, &out.magnitude) ||
                         __builtin_add_overflow(out.magnitude, static_cast<std::uint64_t>(t[i] - '0'), &out.magnitude))) {
      out.fits_u64 = false;
    }
    ++i;
  }
  if (i == digits_start) return std::nullopt;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i != t.size()) return std::nullopt;
  return out;
}

constexpr std::uint64_t kI64MaxMagnitude = 9223372036854775807ULL;

bool fits_i64(const IntegerText& v) {
  if (!v.fits_u64) return false;
  return v.negative ? v.magnitude <= kI64MaxMagnitude + 1 : v.magnitude <= kI64MaxMagnitude;
}

// Whether a float column's texts must stay texts to keep their digits. Integers past the
// signed 64-bit range lose digits as float64, so a column of integer texts holding one is
// kept as text whether or not it also holds a negative. Texts are scanned in order: the
// first text that is no integer keeps float64 (a float such as 1e20), unless an integer
// past the unsigned 64-bit range came before it.
bool texts_need_text_storage(const columnar::Column& texts) {
  bool beyond_i64 = false;
  bool stop = false;
  for_each_text(texts, [&](std::string_view t) {
    const std::optional<IntegerText> v = parse_integer_text(t);
    if (v && fits_i64(*v)) return true;
    beyond_i64 = v.has_value();
    stop = true;
    return false;
  });
  if (!stop || !beyond_i64) return false;
  // In order: a text that is no integer keeps float64, an integer past 64 bits keeps text.
  bool keep = true;
  for_each_text(texts, [&](std::string_view t) {
    const std::optional<IntegerText> v = parse_integer_text(t);
    if (!v) {
      keep = false;
      return false;
    }
    if (!v->fits_u64 || (v->negative && !fits_i64(*v))) return false;  // past any 64-bit range: text
    return true;
  });
  return keep;
}

bool holds_whole_number_past_i64(const columnar::Column& column) {
  auto big = [](double x) { return std::isfinite(x) && std::fabs(x) >= kTwoPow63 && std::trunc(x) == x; };
  if (auto view = columnar::column_f64_with_validity(column)) {
    // The value test first: the validity lookup is needed only for the rare big value.
    for (std::size_t i = 0; i < view->values.size(); ++i) {
      if (!big(view->values[i])) continue;
      if (!view->validity || columnar::validity_is_valid(*view->validity, i)) return true;
    }
    return false;
  }
  for (const types::Scalar& value : columnar::column_values(column)) {
    if (value.is(types::ScalarTag::Float64) && big(value.as_f64())) return true;
  }
  return false;
}

frame::DataFrame reread(std::string_view text, const io::CsvReadOptions& options,
                        std::map<std::string, types::DType> map) {
  io::CsvReadOptions copy = options;
  copy.dtype = std::move(map);
  return with_io_errors([&] { return io::read_csv_frame(text, copy); });
}

frame::DataFrame text_reread(const frame::DataFrame& frame, std::string_view text,
                             const io::CsvReadOptions& options, nb::handle index_col) {
  std::vector<nb::handle> keys;
  nb::object list_items;
  if (index_col.is_valid() && !index_col.is_none() && index_col.ptr() != Py_True && index_col.ptr() != Py_False) {
    if (PyList_Check(index_col.ptr())) {
      list_items = nb::steal(PySequence_List(index_col.ptr()));
      if (!list_items.is_valid()) throw nb::python_error();
      for (nb::handle item : nb::borrow<nb::list>(list_items)) keys.push_back(item);
    } else {
      keys.push_back(index_col);
    }
  }
  std::vector<std::string> index_names;
  for (nb::handle key : keys) {
    try {
      index_names.push_back(resolve_column_key(frame, key));
    } catch (nb::python_error&) {
      // An index entry that names no column leaves every column to the text read.
    }
  }
  std::map<std::string, types::DType> map;
  for (std::string_view name : frame::frame_column_names(frame)) {
    if (std::find(index_names.begin(), index_names.end(), name) != index_names.end()) continue;
    map.emplace(std::string(name), DTypeKind::Utf8);
  }
  return reread(text, options, std::move(map));
}

frame::DataFrame big_integer_reread(frame::DataFrame frame, std::string_view text, const io::CsvReadOptions& options) {
  std::vector<std::string> candidates;
  const bool has_map = options.dtype && !options.dtype->empty();
  const auto names = frame::frame_column_names(frame);
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const std::string name(names[i]);
    if (has_map && options.dtype->count(name) != 0) continue;
    if (std::find(candidates.begin(), candidates.end(), name) != candidates.end()) continue;
    const columnar::Column* column = frame::frame_column_at(frame, i);
    if (column == nullptr || !columnar::column_dtype(*column).is(DTypeKind::Float64)) continue;
    if (holds_whole_number_past_i64(*column)) candidates.push_back(name);
  }
  if (candidates.empty()) return frame;

  std::map<std::string, types::DType> map = options.dtype ? *options.dtype : std::map<std::string, types::DType>{};
  for (const std::string& name : candidates) map[name] = DTypeKind::Utf8;
  const frame::DataFrame texts = reread(text, options, std::move(map));
  for (const std::string& name : candidates) {
    const columnar::Column* column = frame::frame_column(texts, name);
    if (column == nullptr || !texts_need_text_storage(*column)) continue;
    columnar::Column copy = columnar::column_clone(*column);
    frame = with_engine_errors([&] { return frame::frame_set_column(frame, name, std::move(copy)); });
  }
  return frame;
}

// Integer casts wrap values past their range and drop fractions; a value read from the
// file must keep its value, so such a column is refused instead. The range is [lo, hi).
void check_integer_fits(const columnar::Column& column, std::string_view name, std::string_view kind, double lo,
                        double hi) {
  auto refuse = [&](const std::string& value, const char* why) {
    raise_value_error(fmt::format("cannot read column '{}' as {}: {} {}", name, kind, value, why));
  };
  auto check_int = [&](std::int64_t n) {
    const bool below = lo >= 0.0 ? n < 0 : static_cast<double>(n) < lo;
    if (below || static_cast<double>(n) >= hi) refuse(std::to_string(n), "is out of range");
  };
  auto check_float = [&](double x) {
    if (std::isnan(x)) return;
    if (x < lo || x >= hi) refuse(fmt::format("{}", x), "is out of range");
    if (x != std::trunc(x)) refuse(fmt::format("{}", x), "is not a whole number");
  };
  if (const auto ints = columnar::column_i64_with_validity(column)) {
    for (std::size_t i = 0; i < ints->values.size(); ++i) {
      if (ints->validity == nullptr || columnar::validity_is_valid(*ints->validity, i)) check_int(ints->values[i]);
    }
  } else if (const auto floats = columnar::column_f64_with_validity(column)) {
    for (std::size_t i = 0; i < floats->values.size(); ++i) {
      if (floats->validity == nullptr || columnar::validity_is_valid(*floats->validity, i)) {
        check_float(floats->values[i]);
      }
    }
  } else if (types::is_numeric_kind(columnar::column_dtype(column).kind())) {
    // Nullable and other stored forms without a typed view.
    for (const types::Scalar& v : columnar::column_values(column)) {
      if (v.is_missing()) continue;
      if (v.is(types::ScalarTag::Int64)) check_int(v.as_int64());
      if (v.is(types::ScalarTag::Float64)) check_float(v.as_f64());
    }
  }
}

void check_narrow_fits(const columnar::Column& column, const CsvCastEntry& entry, std::string_view name) {
  if (entry.to_string || entry.code > 6) return;
  struct Range {
    const char* kind;
    double lo;
    double hi;
  };
  static constexpr std::array<Range, 7> kRanges{{{"int8", -128.0, 128.0},
                                                 {"int16", -32768.0, 32768.0},
                                                 {"int32", -2147483648.0, 2147483648.0},
                                                 {"uint8", 0.0, 256.0},
                                                 {"uint16", 0.0, 65536.0},
                                                 {"uint32", 0.0, 4294967296.0},
                                                 {"uint64", 0.0, 18446744073709551616.0}}};
  const Range& r = kRanges[entry.code];
  check_integer_fits(column, name, r.kind, r.lo, r.hi);
}

columnar::Column cast_column(const columnar::Column& column, const CsvCastEntry& entry, std::string_view name) {
  check_narrow_fits(column, entry, name);
  try {
    if (entry.to_string) return column_to_string_dtype(column);
    return frame::column_to_array_kind(column, entry.code, entry.nullable ? 1 : 0);
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace csv_dtype_arg_local
}  // namespace

void classify_csv_dtype(nb::handle dtype, io::CsvReadOptions& options, CsvDtypePlan& plan) {
  using namespace csv_dtype_arg_local;
  if (!dtype.is_valid() || dtype.is_none()) return;
  if (PyDict_Check(dtype.ptr())) {
    classify_mapping(dtype, options, plan);
    return;
  }
  if (is_string_dtype_arg(dtype)) {
    plan.casts.push_back(CsvCastEntry{std::nullopt, true, 0, false});
    return;
  }
  const NarrowArg narrow = dtype_arg_width(dtype);
  if (narrow.flavour != 2) {
    plan.casts.push_back(narrow_cast(std::nullopt, narrow));
    return;
  }
  plan.scalar = py_to_dtype(dtype);
}

frame::DataFrame apply_csv_rereads(frame::DataFrame frame, std::string_view text,
                                   const io::CsvReadOptions& options, CsvDtypePlan& plan, nb::handle index_col) {
  using namespace csv_dtype_arg_local;
  if (plan.scalar) {
    if (!plan.scalar->is(DTypeKind::Utf8)) return frame;
    frame = text_reread(frame, text, options, index_col);
    plan.scalar.reset();
  }
  return big_integer_reread(std::move(frame), text, options);
}

frame::DataFrame apply_csv_casts(frame::DataFrame frame, const CsvDtypePlan& plan) {
  using namespace csv_dtype_arg_local;
  if (plan.scalar) {
    if (plan.scalar->is(types::DTypeKind::Int64) || plan.scalar->is(types::DTypeKind::Int64Nullable)) {
      for (const std::string& name : frame::frame_column_names_owned(frame)) {
        if (const columnar::Column* column = frame::frame_column(frame, name)) {
          check_integer_fits(*column, name, types::dtype_name(*plan.scalar), -9223372036854775808.0,
                             9223372036854775808.0);
        }
      }
    }
    frame = with_engine_errors([&] { return frame::frame_astype_all(frame, *plan.scalar); });
  }
  for (const CsvCastEntry& entry : plan.casts) {
    std::vector<std::string> targets;
    if (entry.column) {
      if (frame::frame_column(frame, *entry.column) != nullptr) targets.push_back(*entry.column);
    } else {
      targets = frame::frame_column_names_owned(frame);
    }
    for (const std::string& name : targets) {
      const columnar::Column* column = frame::frame_column(frame, name);
      if (column == nullptr) continue;
      columnar::Column converted = cast_column(*column, entry, name);
      frame = with_engine_errors([&] { return frame::frame_set_column(frame, name, std::move(converted)); });
    }
  }
  return frame;
}

frame::DataFrame apply_csv_categoricals(frame::DataFrame frame, const CsvDtypePlan& plan) {
  if (!plan.categoricals.is_valid() || plan.categoricals.size() == 0) return frame;
  nb::object object = new_dataframe_object(std::move(frame));
  nb::object columns = object.attr("columns");
  nb::dict kept;
  nb::list items = plan.categoricals.items();
  for (nb::handle item : items) {
    nb::handle key = PyTuple_GET_ITEM(item.ptr(), 0);
    const int present = PySequence_Contains(columns.ptr(), key.ptr());
    if (present < 0) throw nb::python_error();
    if (present == 1) kept[key] = nb::handle(PyTuple_GET_ITEM(item.ptr(), 1));
  }
  nb::object result = object.attr("astype")(kept);
  return extract_dataframe_clone(result);
}

}  // namespace qv::py
