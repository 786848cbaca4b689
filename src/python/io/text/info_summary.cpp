#include "python/io/text/info_summary.h"
#include "frame/render/text_format.h"

#include <Python.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/series_info.h"
#include "index/index.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_numpy_members.h"
#include "python/frame/frame_support_text.h"
#include "python/module/objects.h"
#include "python/reductions/reduction_small_helpers.h"

namespace qv::py {

namespace {
namespace info_summary_local {


using Row = std::array<std::string, 4>;

// "RangeIndex" when every label is the Int64 of its position (or there is none).
bool labels_are_positions(const index::Index& idx) {
  if (const std::optional<index::RangeSpan> span = idx.range_span()) {
    if (span->start == 0 && span->step == 1) return true;
  }
  std::int64_t pos = 0;
  for (const types::IndexLabel& label : index::index_values_slice(idx)) {
    if (!label.is(types::IndexLabelKind::Int64) || label.as_int64() != pos) return false;
    ++pos;
  }
  return true;
}

std::string label_text(const types::IndexLabel& label) {
  std::string out;
  types::label_display(label, out);
  return out;
}

// The memory line's figure: one decimal, the unit stepping by 1024 up to TB.
std::pair<std::string, const char*> memory_figure(double value) {
  static constexpr std::array<const char*, 5> kUnits = {"bytes", "KB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value *= 1.0 / 1024.0;
    ++unit;
  }
  return {fmt::format("{:.1f}", value), kUnits[unit]};
}

}  // namespace info_summary_local
}  // namespace

nb::object frame_info_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace info_summary_local;
  static const Signature sig("DataFrame.info",
                             {pos("verbose"), pos("buf"), pos("max_cols"), pos("memory_usage"), pos("show_counts")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<bool> verbose = a.given(0) ? arg_opt_bool(a[0], "verbose") : std::nullopt;
  const std::optional<std::uint64_t> max_cols = a.given(2) ? arg_opt_count(a[2], "max_cols") : std::nullopt;
  const std::optional<bool> show_counts = a.given(4) ? arg_opt_bool(a[4], "show_counts") : std::nullopt;

  std::string text;
  {
    auto ref = extract_shared<PyDataFrame>(self);
    const frame::DataFrame& f = ref->value;
    const auto [rows, cols] = frame::frame_shape(f);

    text += py_str_text(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))));
    text += '\n';

    const char* kind = labels_are_positions(f.index) ? "RangeIndex" : "Index";
    if (rows > 0) {
      const std::span<const types::IndexLabel> labels = index::index_values_slice(f.index);
      text += fmt::format("{}: {} entries, {} to {}\n", kind, rows, label_text(labels.front()),
                          label_text(labels.back()));
    } else {
      text += fmt::format("{}: 0 entries\n", kind);
    }

    std::vector<std::string> names, dtypes;
    names.reserve(cols);
    dtypes.reserve(cols);
    for (std::uint64_t j = 0; j < cols; ++j) {
      names.push_back(frame::column_name_at(f, j).value_or(std::string()));
      const columnar::Column* column = frame::frame_column_at(f, j);
      dtypes.push_back(column != nullptr ? narrow_dtype_name(*column) : std::string());
    }

    if (cols == 0) {
      text += "Empty DataFrame\n";
    } else if (verbose.value_or(cols <= max_cols.value_or(100))) {
      text += fmt::format("Data columns (total {} columns):\n", cols);
      const bool counts = show_counts.value_or(true);
      std::vector<Row> table;
      table.reserve(cols + 1);
      table.push_back({" # ", "Column", counts ? "Non-Null Count" : "", "Dtype"});
      for (std::uint64_t j = 0; j < cols; ++j) {
        std::string count;
        if (counts) {
          const columnar::Column* column = frame::frame_column_at(f, j);
          const std::uint64_t len = columnar::column_len(*column);
          count = fmt::format("{} non-null", len - columnar::validity_count_invalid(column->validity()));
        }
        table.push_back({fmt::format(" {}", j), names[j], std::move(count), dtypes[j]});
      }
      std::array<std::uint64_t, 4> widths{};
      for (const Row& row : table) {
        for (int c = 0; c < 4; ++c) widths[c] = std::max(widths[c], text_char_count(row[c]));
      }
      for (std::uint64_t w : widths) {
        frame::check_format_width(w);
      }
      static constexpr std::array<std::uint64_t, 4> kWithCounts = {0, 1, 2, 3};
      static constexpr std::array<std::uint64_t, 3> kWithout = {0, 1, 3};
      const std::span<const std::uint64_t> chosen =
          counts ? std::span<const std::uint64_t>(kWithCounts) : std::span<const std::uint64_t>(kWithout);
      const auto line = [&](const Row& row) { text += info_table_row({row.begin(), row.end()}, chosen, widths); };
      line(table[0]);
      Row dashes;
      for (int c = 0; c < 4; ++c) dashes[c] = std::string(text_char_count(table[0][c]), '-');
      line(dashes);
      for (std::size_t r = 1; r < table.size(); ++r) line(table[r]);
    } else {
      text += fmt::format("Columns: {} entries, {} to {}\n", cols, names.front(), names.back());
    }

    // Byte order of the names.
    std::map<std::string, std::uint64_t> per_dtype;
    for (const std::string& d : dtypes) ++per_dtype[d];
    text += "dtypes: ";
    bool first = true;
    for (const auto& [name, count] : per_dtype) {
      if (!first) text += ", ";
      first = false;
      text += fmt::format("{}({})", name, count);
    }
    text += '\n';

    bool memory_line = true;
    bool deep = false;
    if (a.present(3)) {
      const int truth = PyObject_IsTrue(a[3].ptr());
      if (truth < 0) PyErr_Clear();  // a failed truth test counts as true
      memory_line = truth != 0;
      if (memory_line && PyUnicode_Check(a[3].ptr())) {
        const char* utf8 = PyUnicode_AsUTF8(a[3].ptr());
        if (utf8 == nullptr) throw nb::python_error();
        deep = std::string_view(utf8) == "deep";
      }
    }
    if (memory_line) {
      const frame::Series usage = frame_memory_usage(f, true, deep);
      std::uint64_t total = 0;
      for (const types::Scalar& v : columnar::column_values(usage.values)) {
        if (v.is(types::ScalarTag::Int64) && v.as_int64() > 0) {
          if (__builtin_add_overflow(total, static_cast<std::uint64_t>(v.as_int64()), &total)) total = UINT64_MAX;
        }
      }
      bool plus = false;
      if (!deep && cols > 0) {
        for (const std::string& d : dtypes) plus = plus || d == "object";
      }
      const auto [figure, unit] = memory_figure(static_cast<double>(total));
      text += fmt::format("memory usage: {}{} {}\n", figure, plus ? "+" : "", unit);
    }
  }

  nb::object target;
  if (a.present(1)) {
    target = nb::borrow(a[1]);
  } else {
    target = nb::module_::import_("sys").attr("stdout");
  }
  target.attr("write")(nb::str(text.data(), text.size()));
  return nb::none();
}

nb::object series_info_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.info", {});
  sig.bind(args, kwargs);
  auto ref = extract_shared<PySeries>(self);
  const std::string text = frame::series_info_text(ref->value);
  return nb::str(text.data(), text.size());
}

}  // namespace qv::py
