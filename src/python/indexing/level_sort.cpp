#include "python/indexing/level_sort.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "frame/model/column_meta.h"
#include "frame/sort/frame_sort.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"

namespace qv::py {

namespace {
namespace level_sort_local {

bool ls_absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

[[noreturn]] void ls_raise_ascending() { raise_type_error("ascending must be a bool or sequence of bools"); }

// The directions of a sequence of bools; none when `ascending` is no sequence (a str is
// none either). A sequence holding anything but bools is refused.
std::optional<std::vector<bool>> ls_bool_sequence(nb::handle ascending) {
  if (ls_absent(ascending) || PyBool_Check(ascending.ptr()) || PyUnicode_Check(ascending.ptr()) ||
      !PySequence_Check(ascending.ptr())) {
    return std::nullopt;
  }
  std::vector<bool> out;
  for (nb::handle item : nb::iter(ascending)) {
    if (!PyBool_Check(item.ptr())) ls_raise_ascending();
    out.push_back(item.ptr() == Py_True);
  }
  return out;
}

}  // namespace level_sort_local
}  // namespace

using namespace level_sort_local;

bool parse_ascending(nb::handle ascending) {
  if (ls_absent(ascending)) return true;
  if (PyBool_Check(ascending.ptr())) return ascending.ptr() == Py_True;
  if (auto seq = ls_bool_sequence(ascending)) return seq->empty() ? true : seq->front();
  ls_raise_ascending();
}

std::vector<std::uint64_t> multiindex_sort_permutation(const index::MultiIndex& mi, nb::handle level,
                                                       nb::handle ascending, bool sort_remaining,
                                                       std::string_view na_position) {
  const std::vector<std::uint64_t> listed = ls_absent(level) ? std::vector<std::uint64_t>{} : resolve_levels(level, mi);
  const std::uint64_t nlevels = index::multiindex_nlevels(mi);
  std::vector<std::uint64_t> keys;
  std::vector<bool> directions;
  if (auto seq = ls_bool_sequence(ascending)) {
    if (!listed.empty()) {
      if (seq->size() != listed.size()) raise_value_error("level must have same length as ascending");
      keys = listed;
      directions = *seq;
    } else {
      const std::size_t pairs = std::min<std::size_t>(seq->size(), nlevels);
      for (std::size_t i = 0; i < pairs; ++i) {
        keys.push_back(i);
        directions.push_back((*seq)[i]);
      }
    }
  } else {
    const bool d = parse_ascending(ascending);
    keys = listed;
    if (sort_remaining || listed.empty()) {
      for (std::uint64_t l = 0; l < nlevels; ++l) {
        if (std::find(listed.begin(), listed.end(), l) == listed.end()) keys.push_back(l);
      }
    }
    directions.assign(keys.size(), d);
  }
  try {
    index::multiindex_check_levels(mi);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  // Level errors above win over a bad na_position.
  frame::NaPosition na = frame::NaPosition::Last;
  if (na_position == "first") {
    na = frame::NaPosition::First;
  } else if (na_position != "last") {
    raise_value_error(fmt::format("invalid na_position: {}", na_position));
  }
  // std::vector<bool> gives no span: the directions go through a plain array.
  std::unique_ptr<bool[]> dirs(new bool[directions.size() + 1]);
  for (std::size_t i = 0; i < directions.size(); ++i) dirs[i] = directions[i];
  try {
    return frame::multiindex_sort_positions(mi, keys, std::span<const bool>(dirs.get(), directions.size()), false,
                                            na);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<frame::DataFrame> frame_result_or_inplace(frame::DataFrame& frame, frame::DataFrame result,
                                                        bool inplace) {
  result = frame::inherit_frame_metadata(std::move(result), frame);
  if (inplace) {
    frame = std::move(result);
    return std::nullopt;
  }
  return result;
}

}  // namespace qv::py
