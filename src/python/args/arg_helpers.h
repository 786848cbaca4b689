// Small argument conversions and checks that many method bodies share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "index/index.h"
#include "index/label_name.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {
struct DataFrame;
}

namespace qv::py {

namespace nb = nanobind;

// The rank options, validated: ValueError "na_option must be one of 'keep', 'top', or
// 'bottom'" first, then KeyError carrying the method text (None when absent).
struct RankOptions {
  std::string method;
  std::string na_option;
};
RankOptions parse_rank_options(const std::optional<std::string_view>& method,
                               const std::optional<std::string_view>& na_option);

// Not str/bytes, and has __iter__ or __len__. Never raises.
bool has_iter(nb::handle obj);
// Not str/bytes, and len() and iter() both succeed. Never raises.
bool is_sized_iterable(nb::handle obj);
// The items of a list or tuple (or subclass), as new references; nothing for anything else.
std::optional<std::vector<nb::object>> list_or_tuple_items(nb::handle obj);
// (first, *rest); `rest` may be an invalid handle.
nb::tuple call_args_tuple(nb::handle first, nb::handle rest);
// obj.name(*args, **kwargs); `kwargs` may be an invalid handle.
nb::object py_call_method(nb::handle obj, const char* name, nb::handle args, nb::handle kwargs);
// The text of a str (TypeError otherwise); the reference is released either way.
std::string py_str_take(nb::object obj);
std::int64_t py_sequence_len(nb::handle obj);
// obj.<attr>.nlevels as a non-negative integer.
std::uint64_t attr_nlevels(nb::handle obj, const char* attr);
// generator.choice(*args, **kwargs).
nb::object draw_with_choice(nb::handle generator, nb::handle args, nb::handle kwargs);
std::string name_text(const index::LabelName& name);
// The frame's row Index with its row MultiIndex attached when it has one.
index::Index frame_row_index_value(const frame::DataFrame& frame);
// None and NaT become the missing label; every other item an Object label holding itself.
std::vector<types::IndexLabel> labels_from_python_items(nb::handle iterator);
// The ufunc inputs with every DataFrame replaced by numpy.asarray of it.
nb::tuple ufunc_inputs_as_arrays(nb::handle inputs, nb::handle numpy);
// A list's items as engine scalars; a plain datetime.date goes through Timestamp(item).
std::vector<types::Scalar> scalars_from_python_list(nb::handle list);

}  // namespace qv::py
