#include "python/indexing/label_repr_texts.h"

#include <string_view>

namespace qv::py {

namespace {
namespace label_repr_texts_local {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_plain_decimal(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  const std::size_t dot = t.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (i != dot && !is_digit(t[i])) return false;
  return true;
}

}  // namespace label_repr_texts_local
}  // namespace

void trim_common_trailing_zeros(std::vector<std::string>& texts) {
  using namespace label_repr_texts_local;
  std::vector<std::size_t> decimals;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (is_plain_decimal(texts[i])) decimals.push_back(i);
  if (decimals.empty()) return;
  // A text stays a plain decimal while it is trimmed: only digits after the point go.
  for (;;) {
    bool all_zero = true;
    for (const std::size_t i : decimals) all_zero = all_zero && texts[i].back() == '0';
    if (!all_zero) break;
    for (const std::size_t i : decimals) texts[i].pop_back();
  }
  for (const std::size_t i : decimals)
    if (texts[i].back() == '.') texts[i].push_back('0');
}

}  // namespace qv::py
