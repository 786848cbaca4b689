// wide_to_long: stub-named column groups reshaped into one block of rows per suffix.
#include <fmt/format.h>

#include <nanobind/stl/string.h>

#include <charconv>
#include <set>
#include <string>
#include <utility>

#include "frame/model/column_labels.h"
#include "frame/reshape/frame_melt.h"
#include "frame/reshape/reshape_axes.h"
#include "frame/select/index_columns.h"
#include "frame/select/set_index.h"
#include "index/index_build.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/stack_join_helpers.h"

namespace qv::py {

namespace {
namespace wide_to_long_local {

// A str gives one text; a sequence of str its items; anything else the error.
std::vector<std::string> str_or_str_list(nb::handle value, std::string_view error) {
  if (std::optional<std::vector<std::string>> names = column_name_list(value)) return std::move(*names);
  raise_value_error(error);
}

// An optional sign and decimal digits that fit 64 bits.
std::optional<std::int64_t> integer_suffix(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The values of the named column repeated `times` times.
void append_repeated(std::vector<types::Scalar>& out, const columnar::Column& column, std::uint64_t times) {
  const auto values = columnar::column_values(column);
  for (std::uint64_t k = 0; k < times; ++k) out.insert(out.end(), values.begin(), values.end());
}

}  // namespace wide_to_long_local
}  // namespace

nb::object py_wide_to_long(nb::handle args, nb::handle kwargs) {
  using namespace wide_to_long_local;
  static const Signature sig("wide_to_long", {pos_required("df"), pos_required("stubnames"), pos_required("i"),
                                              pos_required("j"), pos("sep"), pos("suffix")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string j(arg_str(a[3], "j"));
  const std::string sep(a.given(4) ? arg_str(a[4], "sep") : std::string_view());
  nb::object suffix = a.given(5) ? nb::borrow(a[5]) : nb::object(nb::str("\\d+"));
  if (a.given(5)) (void)arg_str(a[5], "suffix");
  auto ref = try_borrow_shared<PyDataFrame>(a[0]);
  if (!ref) raise_type_error("df must be a DataFrame");
  const frame::DataFrame& frame = (*ref)->value;
  const std::vector<std::string> stubs = str_or_str_list(a[1], "stubnames must be str or list of str");
  const std::vector<std::string> ids = str_or_str_list(a[2], "i must be str or list of str");
  // An id that is no column would otherwise be filled with made-up row positions.
  std::vector<std::string> missing;
  for (const std::string& id : ids) {
    if (frame::frame_column(frame, id) == nullptr) missing.push_back(id);
  }
  if (!missing.empty()) {
    nb::list shown;
    for (const std::string& m : missing) shown.append(nb::str(m.data(), m.size()));
    raise_key_error(fmt::format("{} not in the columns", nb::cast<std::string>(nb::repr(shown))));
  }
  nb::object fullmatch = nb::module_::import_("re").attr("fullmatch");

  const frame::NameList columns = frame::frame_column_names_owned(frame);
  std::set<std::string> suffixes;  // byte order: 10 before 2
  for (const std::string& stub : stubs) {
    const std::string prefix = stub + sep;
    for (const std::string& name : columns) {
      if (!name.starts_with(prefix)) continue;
      const std::string rest = name.substr(prefix.size());
      if (nb::bool_(fullmatch(suffix, nb::str(rest.data(), rest.size())))) suffixes.insert(rest);
    }
  }
  std::set<std::string> used;
  for (const std::string& stub : stubs) {
    for (const std::string& s : suffixes) used.insert(stub + sep + s);
  }
  std::vector<std::string> others;
  for (const std::string& name : columns) {
    if (std::find(ids.begin(), ids.end(), name) == ids.end() && !used.contains(name)) others.push_back(name);
  }

  const std::uint64_t n = frame::frame_row_count(frame);
  const std::uint64_t times = suffixes.size();
  std::vector<std::pair<std::string, std::vector<types::Scalar>>> entries;
  for (const std::string& id : ids) {
    std::vector<types::Scalar> values;
    values.reserve(n * times);
    append_repeated(values, *frame::frame_column(frame, id), times);
    entries.emplace_back(id, std::move(values));
  }
  {
    std::vector<types::Scalar> values;
    values.reserve(n * times);
    for (const std::string& s : suffixes) {
      const auto number = integer_suffix(s);
      const types::Scalar v = number ? types::Scalar::int64(*number) : types::Scalar::utf8(s);
      values.insert(values.end(), n, v);
    }
    entries.emplace_back(j, std::move(values));
  }
  for (const std::string& name : others) {
    std::vector<types::Scalar> values;
    values.reserve(n * times);
    append_repeated(values, *frame::frame_column(frame, name), times);
    entries.emplace_back(name, std::move(values));
  }
  for (const std::string& stub : stubs) {
    std::vector<types::Scalar> values;
    values.reserve(n * times);
    for (const std::string& s : suffixes) {
      if (const columnar::Column* column = frame::frame_column(frame, stub + sep + s)) {
        append_repeated(values, *column, 1);
      } else {
        values.insert(values.end(), n, types::Scalar::null(types::NullKind::NaN));
      }
    }
    entries.emplace_back(stub, std::move(values));
  }

  frame::DataFrame long_frame = [&] {
    try {
      return frame::frame_from_columns_and_index(std::move(entries), std::nullopt);
    } catch (const qv::Error& e) {
      raise_value_error(engine_error_display(e));
    }
  }();
  try {
    std::vector<std::string> keys = ids;
    keys.push_back(j);
    return new_dataframe_object(frame::frame_set_index(std::move(long_frame), std::move(keys), true, "/"));
  } catch (const qv::Error& e) {
    throw frame_error_to_value_error(e);
  }
}

}  // namespace qv::py
