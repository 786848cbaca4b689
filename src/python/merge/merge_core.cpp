// The merge core: the remaining arguments checked in their order, index levels named as
// keys moved into columns, the keys resolved and one of the three routes taken.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/debug_text.h"
#include "python/errors/py_errors.h"
#include "python/indexing/frame_column_keys.h"
#include "python/merge/merge_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace merge_core_local {

using frame::DataFrame;

bool absent(nb::handle h) { return !h.is_valid() || h.is_none(); }

join::MergeHow parse_how(std::string_view how) {
  if (how == "inner") return join::MergeHow::Inner;
  if (how == "left") return join::MergeHow::Left;
  if (how == "right") return join::MergeHow::Right;
  if (how == "outer") return join::MergeHow::Outer;
  if (how == "cross") return join::MergeHow::Cross;
  raise_value_error(fmt::format("unknown how={}'; expected inner/left/right/outer/cross", quoted_debug_text(how)));
}

join::MergeValidate parse_validate(std::string_view v) {
  if (v == "1:1" || v == "one_to_one") return join::MergeValidate::OneToOne;
  if (v == "1:m" || v == "one_to_many") return join::MergeValidate::OneToMany;
  if (v == "m:1" || v == "many_to_one") return join::MergeValidate::ManyToOne;
  if (v == "m:m" || v == "many_to_many") return join::MergeValidate::ManyToMany;
  std::string text = fmt::format("\"{}\" is not a valid argument. Valid arguments are:", v);
  for (const char* valid : {"1:1", "1:m", "m:1", "m:m", "one_to_one", "one_to_many", "many_to_one", "many_to_many"}) {
    text += fmt::format("\n- \"{}\"", valid);
  }
  raise_value_error(text);
}

std::optional<std::string> parse_indicator(nb::handle indicator) {
  if (absent(indicator)) return std::nullopt;
  if (PyBool_Check(indicator.ptr())) {
    return indicator.ptr() == Py_True ? std::optional<std::string>("_merge") : std::nullopt;
  }
  return std::string(arg_str(indicator, "indicator"));
}

std::optional<join::SuffixPair> parse_suffixes(nb::handle suffixes) {
  if (absent(suffixes)) return std::nullopt;
  if (!PyTuple_Check(suffixes.ptr())) {
    raise_arg_error("suffixes", fmt::format("'{}' object cannot be converted to 'PyTuple'", type_name_of(suffixes)));
  }
  const Py_ssize_t n = PyTuple_GET_SIZE(suffixes.ptr());
  if (n != 2) {
    PyErr_Format(PyExc_ValueError, "argument 'suffixes': expected tuple of length 2, but got tuple of length %zd", n);
    throw nb::python_error();
  }
  auto side = [&](Py_ssize_t i) -> std::optional<std::string> {
    nb::handle item = PyTuple_GET_ITEM(suffixes.ptr(), i);
    if (item.is_none()) return std::nullopt;
    return std::string(arg_str(item, "suffixes"));
  };
  return join::SuffixPair{side(0), side(1)};
}

// Absent, None or a failed conversion give no names.
std::vector<std::string> key_names_lenient(nb::handle key) {
  if (absent(key)) return {};
  try {
    return column_name_list(key).value_or(std::vector<std::string>{});
  } catch (const nb::python_error&) {
    return {};
  }
}

struct Promotion {
  DataFrame frame;
  std::vector<std::string> names;
};

// Index levels named by the key (and no column of that name) moved into columns.
std::optional<Promotion> frame_with_key_levels_as_columns(const DataFrame& frame, nb::handle key) {
  const std::vector<std::string> names = key_names_lenient(key);
  // Only a name that is no column can be promoted; most merges stop here, without Python.
  if (std::all_of(names.begin(), names.end(),
                  [&](const std::string& n) { return frame::frame_column(frame, n) != nullptr; })) {
    return std::nullopt;
  }
  nb::object obj = new_dataframe_object(frame::frame_clone(frame));
  nb::object index_names = obj.attr("index").attr("names");
  std::vector<std::string> promoted;
  for (const std::string& name : names) {
    if (frame::frame_column(frame, name) != nullptr) continue;
    const int contained = PySequence_Contains(index_names.ptr(), nb::str(name.c_str(), name.size()).ptr());
    if (contained < 0) throw nb::python_error();
    if (contained) promoted.push_back(name);
  }
  if (promoted.empty()) return std::nullopt;
  nb::object reset;
  if (nb::len(index_names) < 2) {
    reset = obj.attr("reset_index")();
  } else {
    nb::list level;
    for (const std::string& name : promoted) level.append(nb::str(name.c_str(), name.size()));
    nb::dict kwargs;
    kwargs["level"] = level;
    reset = obj.attr("reset_index")(**kwargs);
  }
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(reset);
  return Promotion{frame::frame_clone(ref->value), std::move(promoted)};
}

// Promoted names not matched by a key of the same name at the same position on the other side.
void collect_unmatched(const std::vector<std::string>& promoted, const std::vector<std::string>& own,
                       const std::vector<std::string>& other, std::vector<std::string>& out) {
  for (const std::string& name : promoted) {
    auto it = std::find(own.begin(), own.end(), name);
    if (it == own.end()) continue;
    const std::size_t pos = static_cast<std::size_t>(it - own.begin());
    if (pos >= other.size() || other[pos] != name) out.push_back(name);
  }
}

[[noreturn]] void raise_combined_keys() {
  throw merge_error(
      "Can only pass argument \"on\" OR \"left_on\" and \"right_on\", not a combination of both.");
}

}  // namespace merge_core_local
}  // namespace

std::optional<std::vector<std::string>> column_name_list(nb::handle key) {
  auto text_of = [](PyObject* item) {
    Py_ssize_t len = 0;
    const char* text = PyUnicode_AsUTF8AndSize(item, &len);
    if (!text) throw nb::python_error();
    return std::string(text, static_cast<std::size_t>(len));
  };
  if (PyUnicode_Check(key.ptr())) return std::vector<std::string>{text_of(key.ptr())};
  if (PyBytes_Check(key.ptr()) || !PySequence_Check(key.ptr())) return std::nullopt;
  nb::object fast = nb::steal(PySequence_Fast(key.ptr(), ""));
  if (!fast.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  PyObject** items = PySequence_Fast_ITEMS(fast.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!PyUnicode_Check(items[i])) return std::nullopt;
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(text_of(items[i]));
  return out;
}

std::vector<std::string> merge_key_names(const frame::DataFrame& frame, nb::handle key) {
  if (auto names = column_name_list(normalize_column_key(frame, key))) return std::move(*names);
  raise_type_error("merge keys must be a column name or a list of column names");
}

frame::DataFrame merge_impl(const frame::DataFrame& left, const frame::DataFrame& right, const MergeArgs& args) {
  using namespace merge_core_local;
  // 1-2: index levels named as keys become columns, then the merge runs again on them.
  std::optional<Promotion> lp = frame_with_key_levels_as_columns(left, args.left_on);
  std::optional<Promotion> rp = frame_with_key_levels_as_columns(right, args.right_on);
  if (lp || rp) {
    DataFrame out = merge_impl(lp ? lp->frame : left, rp ? rp->frame : right, args);
    const std::vector<std::string> lnames = key_names_lenient(args.left_on);
    const std::vector<std::string> rnames = key_names_lenient(args.right_on);
    std::vector<std::string> dropped;
    if (lp) collect_unmatched(lp->names, lnames, rnames, dropped);
    if (rp) collect_unmatched(rp->names, rnames, lnames, dropped);
    if (dropped.empty()) return out;
    std::vector<std::string> kept;
    for (std::string_view name : frame::frame_column_names(out)) {
      if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) kept.emplace_back(name);
    }
    try {
      return frame::select_columns(out, kept);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  ParsedMerge parsed;
  parsed.how = parse_how(args.how);
  parsed.how_text = std::string(args.how);
  if (args.validate) parsed.validate = parse_validate(*args.validate);
  parsed.indicator = parse_indicator(args.indicator);
  parsed.suffixes = parse_suffixes(args.suffixes);
  parsed.sort = args.sort;

  const bool on = !absent(args.on);
  const bool left_on = !absent(args.left_on);
  const bool right_on = !absent(args.right_on);
  // A cross merge pairs every row with every row: keys would be ignored without a word.
  if (parsed.how == join::MergeHow::Cross && (on || left_on || right_on || args.left_index || args.right_index)) {
    throw merge_error("Can not pass on, right_on, left_on or set right_index=True or left_index=True");
  }
  if (args.left_index) {
    if (right_on && !left_on && !on && !args.right_index) {
      return merge_index_against_column(parsed, left, right, true, merge_key_names(right, args.right_on));
    }
  } else if (args.right_index) {
    if (left_on && !right_on && !on) {
      return merge_index_against_column(parsed, left, right, false, merge_key_names(left, args.left_on));
    }
  } else {
    std::vector<std::string> lkeys;
    std::vector<std::string> rkeys;
    if (on) {
      if (left_on || right_on) raise_combined_keys();
      lkeys = merge_key_names(left, args.on);
      rkeys = merge_key_names(right, args.on);
    } else if (left_on && right_on) {
      lkeys = merge_key_names(left, args.left_on);
      rkeys = merge_key_names(right, args.right_on);
    } else if (left_on || right_on) {
      raise_combined_keys();
    } else if (parsed.how != join::MergeHow::Cross) {
      for (std::string_view name : frame::frame_column_names(left)) {
        if (frame::frame_column(right, name) != nullptr) lkeys.emplace_back(name);
      }
      if (lkeys.empty()) {
        throw merge_error(
            "No common columns to perform merge on. Merge options: left_on=None, right_on=None, "
            "left_index=False, right_index=False");
      }
      rkeys = lkeys;
    }
    return merge_on_key_columns(parsed, left, right, lkeys, rkeys);
  }
  if (args.left_index && args.right_index && !on && !left_on && !right_on) {
    return merge_index_on_index(parsed, left, right);
  }
  raise_not_supported("merge with left_index/right_index mixed with column keys");
}

}  // namespace qv::py
