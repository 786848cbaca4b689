#include "python/io/writers/json_values.h"

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/set_columns.h"
#include "python/args/arg_checks.h"
#include "python/convert/datetime_values.h"
#include "python/convert/host_object_py.h"
#include "python/convert/py_str.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace json_values_local {

using types::Scalar;
using types::ScalarTag;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::string iso_datetime(std::int64_t ns, int digits, bool zoned) {
  const std::int64_t secs = floor_div(ns, 1'000'000'000);
  const std::int64_t frac = ns - secs * 1'000'000'000;
  std::string text = types::format_datetime_ns(secs * 1'000'000'000);
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  if (text.size() == 10) text += "T00:00:00";
  if (digits > 0) {
    std::int64_t div = 1;
    for (int i = 0; i < 9 - digits; ++i) div *= 10;
    text += fmt::format(".{:0{}d}", frac / div, digits);
  }
  if (zoned) text += 'Z';
  return text;
}

std::string iso_duration(std::int64_t ns) {
  constexpr std::int64_t kDay = 86'400'000'000'000;
  const std::int64_t days = floor_div(ns, kDay);
  std::int64_t rest = ns - days * kDay;  // non-negative
  const std::int64_t hours = rest / 3'600'000'000'000;
  rest %= 3'600'000'000'000;
  const std::int64_t minutes = rest / 60'000'000'000;
  rest %= 60'000'000'000;
  const std::int64_t seconds = rest / 1'000'000'000;
  const std::int64_t sub = rest % 1'000'000'000;
  std::string frac;
  if (sub != 0) {
    if (sub % 1'000'000 == 0)
      frac = fmt::format(".{:03d}", sub / 1'000'000);
    else if (sub % 1'000 == 0)
      frac = fmt::format(".{:06d}", sub / 1'000);
    else
      frac = fmt::format(".{:09d}", sub);
  }
  return fmt::format("P{}DT{}H{}M{}{}S", days, hours, minutes, seconds, frac);
}

bool is_python_datetime(nb::handle obj) {
  static nb::handle cls;
  if (!cls.is_valid()) cls = nb::object(nb::module_::import_("datetime").attr("datetime")).release();
  return PyObject_IsInstance(obj.ptr(), cls.ptr()) == 1;
}

}  // namespace json_values_local
}  // namespace

namespace jvl = json_values_local;

frame::DataFrame apply_json_date_unit(const frame::DataFrame& table, std::optional<std::string_view> orient,
                                      std::optional<std::string_view> date_format, std::string_view date_unit) {
  using types::Scalar;
  using types::ScalarTag;
  if (orient && *orient == "table") {
    if (date_format && *date_format == "epoch")
      raise_value_error(
          "Trying to write with `orient='table'` and `date_format='epoch'`. Table Schema requires dates to be "
          "formatted with `date_format='iso'`");
    if (date_unit != "ms") raise_not_supported("to_json(orient='table', date_unit=...)");
    return frame::frame_clone(table);
  }
  std::int64_t divisor = 0;
  int digits = 0;
  if (date_unit == "s") {
    divisor = 1'000'000'000;
  } else if (date_unit == "ms") {
    divisor = 1'000'000;
    digits = 3;
  } else if (date_unit == "us") {
    divisor = 1'000;
    digits = 6;
  } else if (date_unit == "ns") {
    divisor = 1;
    digits = 9;
  } else {
    raise_value_error(fmt::format("Invalid value '{}' for option 'date_unit'", date_unit));
  }
  const bool iso = date_format && *date_format == "iso";
  if (date_unit == "ms" && !iso) return frame::frame_clone(table);

  frame::DataFrame out = frame::frame_clone(table);
  const std::uint64_t ncols = frame::frame_shape(out).second;
  for (std::uint64_t c = 0; c < ncols; ++c) {
    const columnar::Column* col = frame::frame_column_at(out, c);
    if (!col || col->categories()) continue;
    const bool is_dt = col->dtype().is(types::DTypeKind::Datetime64);
    const bool is_td = col->dtype().is(types::DTypeKind::Timedelta64);
    const bool is_object = col->dtype().is(types::DTypeKind::Utf8) && columnar::column_utf8_has_non_text(*col);
    if (!is_dt && !is_td && !is_object) continue;
    const bool zoned = is_dt && col->dtype().tz().has_value();
    std::span<const Scalar> values = columnar::column_values(*col);
    if (is_object) {
      bool temporal = false;
      for (const Scalar& v : values) temporal = temporal || v.is(ScalarTag::Datetime64) || v.is(ScalarTag::Timedelta64);
      if (!temporal) continue;
    }
    std::vector<Scalar> conv;
    conv.reserve(values.size());
    for (const Scalar& v : values) {
      if (v.is_missing()) {
        conv.push_back(is_object ? v : Scalar::null());
      } else if (v.is(ScalarTag::Datetime64)) {
        conv.push_back(iso ? Scalar::utf8(jvl::iso_datetime(v.as_datetime_ns(), digits, zoned))
                           : Scalar::int64(jvl::floor_div(v.as_datetime_ns(), divisor)));
      } else if (v.is(ScalarTag::Timedelta64)) {
        conv.push_back(iso ? Scalar::utf8(jvl::iso_duration(v.as_timedelta_ns()))
                           : Scalar::int64(v.as_timedelta_ns() / divisor));
      } else {
        conv.push_back(v);
      }
    }
    try {
      out = frame::frame_isetitem(out, c, columnar::column_from_scalars(std::move(conv)));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return out;
}

frame::Series convert_object_values_for_json(const frame::Series& series, bool iso) {
  using types::Scalar;
  using types::ScalarTag;
  std::span<const Scalar> values = columnar::column_values(series.values);
  bool engine_datetime = false;
  bool other = false;
  std::vector<nb::handle> py_datetimes;
  for (const Scalar& v : values) {
    if (v.is_missing()) continue;
    if (v.is(ScalarTag::Datetime64)) {
      engine_datetime = true;
      continue;
    }
    if (v.is(ScalarTag::Object)) {
      nb::handle obj = py_object_of(v.as_object());
      if (obj.is_valid() && jvl::is_python_datetime(obj)) continue;
    }
    other = true;
    break;
  }
  try {
    if (!other && engine_datetime && !iso) {
      bool only_engine = true;
      std::vector<std::int64_t> ns;
      std::vector<Scalar> conv;
      for (const Scalar& v : values) {
        if (v.is(ScalarTag::Datetime64))
          conv.push_back(v);
        else if (v.is_missing())
          conv.push_back(Scalar::null(types::NullKind::NaT));
        else
          only_engine = false;
      }
      if (only_engine) {
        columnar::Column col = columnar::column_from_scalars(std::move(conv));
        return frame::series_new(series.name, index::index_clone(series.index), std::move(col));
      }
    } else if (!other && !engine_datetime) {
      bool any = false;
      std::vector<PyDatetimeItem> items;
      items.reserve(values.size());
      DatetimeItemReader reader;
      for (const Scalar& v : values) {
        if (v.is_missing()) {
          items.push_back(PyDatetimeItem::missing());
          continue;
        }
        any = true;
        items.push_back(reader.read(py_object_of(v.as_object())));
      }
      if (any) {
        columnar::Column col = py_datetimes_to_column(items, false, false);
        return frame::series_new(series.name, index::index_clone(series.index), std::move(col));
      }
    }
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return series_convert_object_values(series);
}

index::Index flatten_row_multiindex(const index::MultiIndex& mi) {
  const std::uint64_t h = index::multiindex_height(mi);
  index::LabelVec labels;
  labels.reserve(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    nb::object tup = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(mi.levels.size())));
    if (!tup.is_valid()) throw nb::python_error();
    for (std::size_t l = 0; l < mi.levels.size(); ++l) {
      nb::object v = label_to_py(mi.levels[l][r]);
      PyTuple_SET_ITEM(tup.ptr(), static_cast<Py_ssize_t>(l), v.release().ptr());
    }
    labels.push_back(types::IndexLabel::object(wrap_py_object(tup)));
  }
  return index::index_new(std::move(labels));
}

frame::DataFrame flatten_column_multiindex(const frame::DataFrame& table) {
  const index::MultiIndex& cmi = *table.column_multiindex;
  const std::uint64_t ncols = frame::frame_shape(table).second;
  std::vector<std::pair<std::string, columnar::Column>> pairs;
  frame::NameList names;
  for (std::uint64_t c = 0; c < ncols; ++c) {
    nb::object tup = nb::steal(PyTuple_New(static_cast<Py_ssize_t>(cmi.levels.size())));
    if (!tup.is_valid()) throw nb::python_error();
    for (std::size_t l = 0; l < cmi.levels.size(); ++l) {
      nb::object v = c < cmi.levels[l].size() ? label_to_py(cmi.levels[l][c]) : nb::none();
      PyTuple_SET_ITEM(tup.ptr(), static_cast<Py_ssize_t>(l), v.release().ptr());
    }
    std::string name = py_str_text(tup);
    names.push_back(name);
    pairs.emplace_back(std::move(name), columnar::column_clone(*frame::frame_column_at(table, c)));
  }
  try {
    return frame::frame_from_store(index::index_clone(table.index), frame::copy_multiindex(table.row_multiindex),
                                   frame::column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
