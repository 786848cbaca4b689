#include "python/indexing/level_args.h"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/model/row_ops.h"
#include "index/label_name.h"
#include "index/multi_edit.h"
#include "index/multi_flatten.h"
#include "python/convert/py_str.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

std::uint64_t resolve_level(nb::handle level, const index::MultiIndex& mi) {
  const auto n = static_cast<std::int64_t>(index::multiindex_nlevels(mi));
  if (PyLong_Check(level.ptr()) && !PyBool_Check(level.ptr())) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(level.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    // A level name that is an integer wins over the position it would also be.
    for (std::size_t k = 0; k < mi.names.size(); ++k) {
      const auto& name = mi.names[k];
      if (name && name->label && name->label->is(types::IndexLabelKind::Int64) && overflow == 0 &&
          name->label->as_int64() == v) {
        return k;
      }
    }
    if (overflow != 0 || v >= n || v < -n) {
      raise_index_error(fmt::format("Too many levels: Index has only {} levels, not {}", n,
                                    overflow != 0 ? py_str_text(level) : std::to_string(v < 0 ? v : v + 1)));
    }
    return static_cast<std::uint64_t>(v < 0 ? v + n : v);
  }
  const index::LabelName wanted = py_to_label_name(level);
  for (std::size_t k = 0; k < mi.names.size(); ++k) {
    if (mi.names[k] && index::label_name_eq(*mi.names[k], wanted)) return k;
  }
  raise_key_error(fmt::format("Level {} not found", py_str_text(level)));
}

std::optional<std::vector<types::IndexLabel>> resolve_flat_level(nb::handle level, const index::Index& idx,
                                                                 const index::MultiIndex* mi) {
  if (mi) return mi->levels[resolve_level(level, *mi)];
  if (PyLong_Check(level.ptr()) && !PyBool_Check(level.ptr())) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(level.ptr(), &overflow);
    if (n == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow == 0 && (n == 0 || n == -1)) return std::nullopt;
    if (overflow > 0 || n > 0) {
      const std::string shown = overflow != 0 ? py_str_text(nb::int_(nb::borrow(level)) + nb::int_(1))
                                              : std::to_string(n + 1);
      raise_index_error(fmt::format("Too many levels: Index has only 1 level, not {}", shown));
    }
    raise_index_error(
        fmt::format("Too many levels: Index has only 1 level, {} is not a valid level number", py_str_text(level)));
  }
  const std::string wanted = py_str_text(level);
  const auto& name = idx.name();
  if (name && name->text == wanted) return std::nullopt;
  raise_key_error(fmt::format("Requested level ({}) does not match index name ({})", wanted,
                              name ? name->text : std::string("None")));
}

index::MultiIndex swaplevel_index(const index::MultiIndex& mi, nb::handle i, nb::handle j) {
  const bool i_given = i.is_valid() && !i.is_none();
  const bool j_given = j.is_valid() && !j.is_none();
  nb::object i_obj = i_given ? nb::borrow(i) : nb::int_(-2);
  nb::object j_obj = j_given ? nb::borrow(j) : nb::int_(-1);
  const std::uint64_t a = resolve_level(i_obj, mi);
  const std::uint64_t b = resolve_level(j_obj, mi);
  try {
    return index::multiindex_swaplevel(mi, a, b);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

index::Index index_as_multiindex(index::MultiIndex mi) {
  try {
    index::Index flat = index::multiindex_to_flat_index(mi, ", ");
    return index::index_with_row_multiindex(std::move(flat), std::move(mi));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

frame::DataFrame replace_frame_index(const frame::DataFrame& frame, index::Index index) {
  try {
    // The engine setter keeps a flat index; a MultiIndex the index carries becomes the
    // frame's own row record.
    std::optional<index::MultiIndex> mi;
    if (const auto& carried = index.row_multiindex()) mi = index::multiindex_clone(*carried);
    frame::DataFrame out = frame::frame_set_row_index(frame, std::move(index));
    out.row_multiindex = std::move(mi);
    return out;
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object index_label_to_py(const types::IndexLabel& label, const index::Index& index) {
  if (label.is(types::IndexLabelKind::Datetime64) && index.tz() && !types::label_is_missing(label)) {
    return new_object(PyTimestamp{{}, index.tz(), label.as_datetime_ns(), StampUnit::ns});
  }
  return label_to_py(label);
}

}  // namespace qv::py
