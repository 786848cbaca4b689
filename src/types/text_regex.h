// Regular expressions over UTF-8 texts: compile once, search many texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "types/error.h"

namespace qv::types {

// A text could not be searched (match limit reached, invalid UTF-8 in the text, ...).
// Never read as "no match": the caller's answer would be wrong.
class RegexError : public qv::Error {
 public:
  explicit RegexError(std::string message) : Error(ErrorCategory::ValueError, std::move(message)) {}
};

// A compiled pattern (UTF, Unicode character classes so \w and \d cover letters and
// digits beyond ASCII), JIT-compiled where the machine allows. The object owns its
// match buffer, so one object is used by one thread at a time; compile one per thread
// to search in parallel.
class TextRegex {
 public:
  // The compiled pattern, or the engine's error text.
  static std::variant<TextRegex, std::string> compile(std::string_view pattern);

  // Whether the pattern matches anywhere in the text (unanchored). Throws RegexError
  // when the engine fails on the text.
  bool search(std::string_view text) const;

  TextRegex(TextRegex&&) noexcept;
  TextRegex& operator=(TextRegex&&) noexcept;
  ~TextRegex();

 private:
  struct Parts;
  explicit TextRegex(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace qv::types
