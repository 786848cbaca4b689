#include "types/text_regex.h"

#include <pcre2.h>

#include <utility>

namespace qv::types {

namespace {
namespace text_regex_local {

std::string engine_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "unknown error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace text_regex_local
}  // namespace

using namespace text_regex_local;

struct TextRegex::Parts {
  // Deleters live here, not in the file-local namespace: Parts has external linkage.
  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_code, CodeFree> code;
  std::unique_ptr<pcre2_match_data, MatchDataFree> match_data;
};

TextRegex::TextRegex(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
TextRegex::TextRegex(TextRegex&&) noexcept = default;
TextRegex& TextRegex::operator=(TextRegex&&) noexcept = default;
TextRegex::~TextRegex() = default;

std::variant<TextRegex, std::string> TextRegex::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* raw = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
  if (raw == nullptr) return engine_message(error_code);
  auto parts = std::make_unique<Parts>();
  parts->code.reset(raw);
  // No JIT on this machine (or for this pattern) only means the slower interpreter.
  (void)pcre2_jit_compile(raw, PCRE2_JIT_COMPLETE);
  parts->match_data.reset(pcre2_match_data_create_from_pattern(raw, nullptr));
  if (!parts->match_data) return std::string("failed to get memory");
  return TextRegex(std::move(parts));
}

bool TextRegex::search(std::string_view text) const {
  // An empty view may carry a null pointer, which the engine refuses even for length 0.
  static constexpr char kEmpty[1] = {0};
  const char* data = text.data() != nullptr ? text.data() : kEmpty;
  const int rc = pcre2_match(parts_->code.get(), reinterpret_cast<PCRE2_SPTR>(data), text.size(), 0, 0,
                             parts_->match_data.get(), nullptr);
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  throw RegexError("regex match failed: " + engine_message(rc));
}

}  // namespace qv::types
