#include "python/indexing/level_args.h"

#include <algorithm>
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
#include "python/indexing/iloc_keys.h"

namespace qv::py {


std::uint64_t resolve_level(nb::handle level, const index::MultiIndex& mi) {
  const auto n = static_cast<std::int64_t>(index::multiindex_nlevels(mi));
  if (const std::optional<std::int64_t> k = int_key(level)) {
    const std::int64_t pos = *k < 0 ? *k + n : *k;
    if (pos < 0) {
      raise_index_error(fmt::format("Too many levels: Index has only {} levels, {} is not a valid level number", n, *k));
    }
    if (pos >= n) raise_index_error(fmt::format("Too many levels: Index has only {} levels, not {}", n, *k + 1));
    return static_cast<std::uint64_t>(pos);
  }
  if (!PyUnicode_Check(level.ptr())) {
    raise_type_error(fmt::format("level must be an integer position or a str level name, not '{}'", type_name_of(level)));
  }
  const std::string wanted = py_str_text(level);
  for (std::size_t k = 0; k < mi.names.size(); ++k) {
    if (mi.names[k] && mi.names[k]->text == wanted) return k;
  }
  raise_key_error(fmt::format("Level {} not found", wanted));
}

std::vector<std::uint64_t> resolve_levels(nb::handle level, const index::MultiIndex& mi) {
  std::vector<std::uint64_t> found;
  if (PyList_Check(level.ptr())) {
    for (nb::handle item : nb::iter(level)) found.push_back(resolve_level(item, mi));
  } else {
    found.push_back(resolve_level(level, mi));
  }
  std::vector<std::uint64_t> out;
  for (const std::uint64_t pos : found) {
    if (std::find(out.begin(), out.end(), pos) == out.end()) out.push_back(pos);
  }
  return out;
}

std::optional<std::vector<types::IndexLabel>> resolve_flat_level(nb::handle level, const index::Index& idx,
                                                                 const index::MultiIndex* mi) {
  if (mi) {
    const std::uint64_t pos = resolve_level(level, *mi);
    try {
      const index::Index one = index::multiindex_level_index(*mi, pos);
      const auto labels = index::index_values_slice(one);
      return std::vector<types::IndexLabel>(labels.begin(), labels.end());
    } catch (const qv::Error& e) {
      throw index_error_to_pyerr(e);
    }
  }
  if (const std::optional<std::int64_t> k = int_key(level)) {
    if (*k == 0 || *k == -1) return std::nullopt;
    if (*k >= 1) raise_index_error(fmt::format("Too many levels: Index has only 1 level, not {}", *k + 1));
    raise_index_error(fmt::format("Too many levels: Index has only 1 level, {} is not a valid level number", *k));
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

index::Index joined_label_index(index::MultiIndex mi) {
  std::string name;
  for (std::size_t k = 0; k < mi.names.size(); ++k) {
    if (k > 0) name += '/';
    if (mi.names[k]) name += mi.names[k]->text;
  }
  try {
    index::Index flat = index::multiindex_to_flat_index(mi, "/");
    flat.set_name(index::label_name_from_string(name));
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
