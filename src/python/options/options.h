// The process-wide option registry, the option module functions and the two option classes
// (_OptionContext, _OptionsWrapper).
//
// Locking rule: the registry mutex guards only C++ work. No Python code runs while it is
// held (no conversion through __index__/__float__, no printing, no object creation, no
// reference drop that could run a finaliser), so Python code re-entering an option function
// never finds the mutex taken, and no thread waits on it while holding the interpreter lock
// another holder needs.
#pragma once

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nanobind/nanobind.h>

#include "python/module/borrow.h"
#include "python/module/objects.h"

namespace qv::py {

namespace nb = nanobind;

// A Python callable held as an option value; copies share it (needs the interpreter lock).
struct OptionCallable {
  nb::object fn;
};

// Variants in their fixed order: None, Int, Float, Bool, Str, Object.
using OptionValue =
    std::variant<std::monostate, std::int64_t, double, bool, std::string, OptionCallable>;

using OptionMap = absl::flat_hash_map<std::string, OptionValue>;

// The thirty keys with their defaults.
OptionMap option_defaults();

// The diagnostic form describe_option shows: None, Int(60), Float(0.5), Bool(true),
// Str("truncate"), Object(<callable>).
std::string option_value_debug(const OptionValue& v);

// Resolution of a user's key pattern: an exact key, else the only key containing it.
// Errors carry the exception class and text; they are raised by the caller (after unlocking).
struct OptionError {
  PyObject* exc_type;  // a built-in exception class (borrowed, immortal for our purposes)
  std::string message;
};
struct ResolvedKey {
  std::string key;
  std::optional<OptionError> error;  // set when resolution failed
};
ResolvedKey resolve_option_key(std::string_view pattern, const OptionMap& map);

// Python value -> option value. Runs Python code (__index__, __float__): never call it with
// the registry locked. Raises TypeError "Option value must be None, int, float, bool, str or a
// callable" when no rule applies.
OptionValue py_to_option_value(nb::handle obj);
// Non-raising form: nullopt when no rule applies (the Python error is cleared).
std::optional<OptionValue> try_py_to_option_value(nb::handle obj);

// Per-key value rule; nullopt when the value is accepted.
std::optional<OptionError> validate_option_value(std::string_view key, const OptionValue& v);

// Option value -> new Python object (the stored callable itself for Object).
nb::object option_value_to_py(const OptionValue& v);

// Exclusive access to the registry. Values replaced through `store` are kept alive until
// the access ends and the mutex is released, so their finalisers never run under the lock.
class OptionRegistryAccess {
 public:
  OptionRegistryAccess();
  ~OptionRegistryAccess();
  OptionRegistryAccess(const OptionRegistryAccess&) = delete;
  OptionRegistryAccess& operator=(const OptionRegistryAccess&) = delete;

  OptionMap& map() { return *map_; }
  // Replaces the value of an existing key (the key must come from resolution).
  void store(const std::string& key, OptionValue v);
  // Replaces the whole content.
  void replace_all(OptionMap fresh);
  // Keeps a value to be released after the lock.
  void drop_later(OptionValue v) { dropped_.push_back(std::move(v)); }

 private:
  std::vector<OptionValue> dropped_;  // declared before the lock: released after it
  std::unique_lock<std::mutex> lock_;
  OptionMap* map_;
};
inline OptionRegistryAccess lock_option_registry() { return {}; }

// Readers in other subsystems: a copy of the value of an exact key, nullopt when unknown.
// Needs the interpreter lock (a callable value is shared by reference).
std::optional<OptionValue> read_option(std::string_view exact_key);
// Typed conveniences for display code: nullopt when the key is unknown or holds another type.
std::optional<std::int64_t> read_option_int(std::string_view exact_key);
std::optional<bool> read_option_bool(std::string_view exact_key);
std::optional<std::string> read_option_str(std::string_view exact_key);

// Sets the option a pattern names from a Python value, as one pair of set_option does (the
// options object's assignment path). Raises the resolution, conversion and value errors.
void set_option_from_py(std::string_view pattern, nb::handle value);

// ---- the option classes ----
struct PyOptionContext : Borrowable {
  std::vector<std::pair<std::string, OptionValue>> pairs;  // resolved keys, argument order
  // One frame per entry still open: the values that entry replaced, in application order.
  std::vector<std::vector<std::pair<std::string, OptionValue>>> record;
  std::mutex record_mutex;  // taken after the registry mutex, never before

  PyOptionContext() = default;
  explicit PyOptionContext(std::vector<std::pair<std::string, OptionValue>> p)
      : pairs(std::move(p)) {}
  PyOptionContext(PyOptionContext&& o) noexcept
      : Borrowable(), pairs(std::move(o.pairs)), record(std::move(o.record)) {}
};

struct PyOptionsWrapper : Borrowable {
  std::string prefix;  // dotted path; empty for the module's `options`
};

template <>
struct ClassOf<PyOptionContext> {
  static constexpr ClassId id = ClassId::OptionContext;
};
template <>
struct ClassOf<PyOptionsWrapper> {
  static constexpr ClassId id = ClassId::OptionsWrapper;
};

// New Python objects of the two classes (the module body passes the empty prefix).
nb::object new_options_wrapper_object(std::string prefix);
nb::object new_option_context_object(PyOptionContext value);

// ---- argument conversion shared by the option functions and classes ----
// The text of a str, nullopt when `obj` is no str (no error set). Raises only when a str
// cannot be encoded.
std::optional<std::string> str_arg(PyObject* obj);
// The binding layer's conversion TypeError "'{}' object cannot be converted to 'PyString'",
// as an argument error naming `arg` when it is given.
[[noreturn]] void raise_not_str(const char* arg, PyObject* obj);
// An integer from 0 to 2**64-1 (through __index__); failures are argument errors naming `arg`.
std::uint64_t u64_arg_or_raise(PyObject* obj, const char* arg);

// ---- module functions ----
// The six option functions as CPython function records, in this order: get_option,
// set_option, reset_option, describe_option, option_context, set_eng_float_format. The
// records live for the process; each ml_doc starts with the text signature.
std::span<const PyMethodDef> option_function_defs();

}  // namespace qv::py
