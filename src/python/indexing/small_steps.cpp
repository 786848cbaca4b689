#include "python/indexing/small_steps.h"

#include <limits>

#include "types/error.h"

namespace qv::py {

namespace {
namespace small_steps_local {

std::string_view trim_blank(std::string_view t) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const std::size_t first = t.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return t.substr(first, t.find_last_not_of(kBlank) - first + 1);
}

// Letters and digits in the Unicode sense, so accented names count; no leading digit.
bool is_target_name(std::string_view text) {
  if (text.empty()) return false;
  nb::object s = nb::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!s.is_valid()) {
    PyErr_Clear();
    return false;
  }
  const Py_ssize_t n = PyUnicode_GET_LENGTH(s.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(s.ptr(), i);
    const bool digit = Py_UNICODE_ISDIGIT(c);
    if (i == 0 && digit) return false;
    if (!(digit || Py_UNICODE_ISALPHA(c) || c == '_')) return false;
  }
  return true;
}

}  // namespace small_steps_local
}  // namespace

std::optional<std::pair<std::string, std::string>> split_assignment(std::string_view text) {
  using namespace small_steps_local;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') continue;
    const char before = i > 0 ? text[i - 1] : '\0';
    const char after = i + 1 < text.size() ? text[i + 1] : '\0';
    if (before == '<' || before == '>' || before == '!' || before == '=' || after == '=') continue;
    const std::string_view name = trim_blank(text.substr(0, i));
    if (!is_target_name(name)) return std::nullopt;
    return std::pair{std::string(name), std::string(trim_blank(text.substr(i + 1)))};
  }
  return std::nullopt;
}

bool is_multiple_of(std::optional<std::int64_t> n, std::int64_t d) {
  if (!n || d == 0) return false;
  // INT64_MIN % -1 overflows; every integer is a multiple of -1.
  if (d == -1) return true;
  return *n % d == 0;
}

bool all_tuples(nb::handle value) {
  if (!value.is_valid() || !PyList_Check(value.ptr())) return false;
  const Py_ssize_t n = PyList_GET_SIZE(value.ptr());
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!PyTuple_Check(PyList_GET_ITEM(value.ptr(), i))) return false;
  return true;
}

std::optional<std::size_t> next_complete_row(std::span<const types::Scalar> left,
                                             std::span<const types::Scalar> right, std::size_t& cursor) {
  QV_CHECK(left.size() == right.size(), "row pairs are equally long");
  while (cursor < left.size()) {
    const std::size_t i = cursor++;
    if (!left[i].is_missing() && !right[i].is_missing()) return i;
  }
  return std::nullopt;
}

std::vector<std::string> texts_at_positions(const std::vector<std::string>& texts,
                                            std::span<const std::size_t> positions) {
  std::vector<std::string> out;
  out.reserve(positions.size());
  for (const std::size_t p : positions) {
    if (p >= texts.size()) QV_PANIC("index out of bounds");
    out.push_back(texts[p]);
  }
  return out;
}

nb::python_error key_error_for_integer(std::uint64_t key) {
  nb::object text = nb::steal(PyUnicode_FromString(std::to_string(key).c_str()));
  if (!text.is_valid()) return nb::python_error();
  PyErr_SetObject(PyExc_KeyError, text.ptr());
  return nb::python_error();
}

}  // namespace qv::py
