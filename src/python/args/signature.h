// One table-driven parser for the (args, kwargs) of methods whose argument rules need exact
// texts: a parameter list with positional-only and keyword-only markers, and a "not given"
// state apart from None. Methods declare their Signature once (a function-local static) and
// bind each call through it; no method checks its keywords by hand.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

enum class ParamKind : std::uint8_t { PositionalOrKeyword, PositionalOnly, KeywordOnly };

struct Param {
  std::string_view name;
  ParamKind kind = ParamKind::PositionalOrKeyword;
  bool required = false;
};

// Shorthands for parameter tables.
constexpr Param pos(std::string_view name) { return {name, ParamKind::PositionalOrKeyword, false}; }
constexpr Param pos_required(std::string_view name) { return {name, ParamKind::PositionalOrKeyword, true}; }
constexpr Param pos_only(std::string_view name, bool required = false) {
  return {name, ParamKind::PositionalOnly, required};
}
constexpr Param kw_only(std::string_view name, bool required = false) {
  return {name, ParamKind::KeywordOnly, required};
}

inline constexpr std::size_t kMaxParams = 64;

// The arguments of one call, by parameter position. Handles are borrowed from the call's
// args tuple and kwargs dict, which outlive the method body.
class BoundArgs {
 public:
  // The argument, or an invalid handle when it was not given.
  nb::handle operator[](std::size_t i) const { return slots_[i]; }
  bool given(std::size_t i) const { return slots_[i] != nullptr; }
  // Given and not None.
  bool present(std::size_t i) const { return slots_[i] != nullptr && slots_[i] != Py_None; }
  // The argument, or `fallback` when not given.
  nb::handle get_or(std::size_t i, nb::handle fallback) const { return given(i) ? (*this)[i] : fallback; }

  // Positionals beyond the list (a tuple) when the signature takes *args, else empty.
  nb::object extra_args;
  // Keywords the list does not name (a new dict) when the signature takes **kwargs and some
  // were passed, else empty.
  nb::object extra_kwargs;

 private:
  friend class Signature;
  std::array<PyObject*, kMaxParams> slots_{};
};

class Signature {
 public:
  // `display_name` is the name the messages show before "()", such as "DataFrame.rename_axis"
  // or "replace". Parameters come in call order: positional-only, then positional-or-keyword,
  // then keyword-only.
  Signature(std::string_view display_name, std::initializer_list<Param> params, bool var_args = false,
            bool var_kwargs = false);

  // Binds a call; raises TypeError with the binding texts ("{}() got an unexpected keyword
  // argument '{}'", "takes … positional arguments but … were given", "got multiple values for
  // argument", "missing … required … argument").
  BoundArgs bind(nb::handle args, nb::handle kwargs) const;

  std::string_view display_name() const { return name_; }
  std::size_t size() const { return count_; }
  std::string_view name_at(std::size_t i) const { return params_[i].name; }

 private:
  [[noreturn]] void raise_too_many_positional(std::size_t given) const;
  [[noreturn]] void raise_missing(const BoundArgs& bound) const;

  std::string_view name_;
  std::array<Param, kMaxParams> params_{};
  std::size_t count_ = 0;
  std::size_t positional_count_ = 0;       // positional-only + positional-or-keyword
  std::size_t required_positional_ = 0;    // leading required positionals
  bool var_args_ = false;
  bool var_kwargs_ = false;
  bool any_required_ = false;
};

// Argument extraction errors: TypeError "argument '{name}': {message}".
[[noreturn]] void raise_arg_error(std::string_view name, std::string_view message);
// Strict conversions used after binding; each raises the argument error naming `name`.
bool arg_bool(nb::handle value, std::string_view name);
// The bound argument at `i` as a strict bool, or `fallback` when it was not given.
inline bool arg_flag(const BoundArgs& a, std::size_t i, std::string_view name, bool fallback) {
  return a.given(i) ? arg_bool(a[i], name) : fallback;
}
// None gives nothing.
std::optional<bool> arg_opt_bool(nb::handle value, std::string_view name);
// A str argument's UTF-8 text, borrowed from the object.
std::string_view arg_str(nb::handle value, std::string_view name);
std::optional<std::string_view> arg_opt_str(nb::handle value, std::string_view name);
// A sequence of str as texts (its items read once): TypeError "Can't extract `str` to `Vec`"
// for a str, "'{type}' object cannot be converted to 'Sequence'" for another non-sequence and
// "... to 'PyString'" for an item that is no str; as argument errors unless `name` is empty.
std::vector<std::string> arg_str_list(nb::handle value, std::string_view name);
// The items of a sequence argument as a new list, with arg_str_list's refusals of a str and
// of a non-sequence (argument errors naming `name`); the items themselves are not checked.
nb::list arg_sequence_items(nb::handle value, std::string_view name);
// None or not given passes; anything but a dict is the argument error naming `name`.
void check_opt_dict_arg(nb::handle value, std::string_view name);
// Anything with __index__ that fits 64 bits.
std::int64_t arg_i64(nb::handle value, std::string_view name);
std::optional<std::int64_t> arg_opt_i64(nb::handle value, std::string_view name);
// A count: any int from 0 to 2**64 - 1; a negative one is OverflowError "argument '{}': can't
// convert negative int to unsigned", a larger one OverflowError "argument '{}': int too big to
// convert".
std::uint64_t arg_count(nb::handle value, std::string_view name);
// None (or not given) gives nothing.
std::optional<std::uint64_t> arg_opt_count(nb::handle value, std::string_view name);
// The value as a count when it converts to one (anything with __index__ from 0 to 2**64 - 1);
// none otherwise, with no Python error left behind.
std::optional<std::uint64_t> count_if_integer(nb::handle value);
double arg_f64(nb::handle value, std::string_view name);

}  // namespace qv::py
