#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "types/text_regex.h"

namespace qv::types {
namespace {
namespace text_regex_test_local {

TextRegex compiled(const std::string& pattern) {
  auto r = TextRegex::compile(pattern);
  if (auto* message = std::get_if<std::string>(&r)) ADD_FAILURE() << pattern << ": " << *message;
  return std::get<TextRegex>(std::move(r));
}

TEST(TextRegex, SearchesAnywhereInUtf8Text) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"b", "abc", true},          {"^b", "abc", false},  {"c$", "abc", true},
      {"", "", true},              {"x", "", false},      {"^\\w+$", "\xc3\xa9t\xc3\xa9", true},  // été
      {"^.$", "\xe2\x82\xac", true},                                                          // one code point
      {"\\d", "\xd9\xa3", true},                                                              // Arabic-Indic three
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compiled(c.pattern).search(c.text), c.found) << c.pattern << " / " << c.text;
  }
  // One compiled pattern serves many texts.
  const TextRegex r = compiled("a+b");
  EXPECT_TRUE(r.search("xaab"));
  EXPECT_FALSE(r.search("xa"));
  EXPECT_TRUE(r.search("ab"));
}

TEST(TextRegex, FailuresAreReported) {
  for (const char* bad : {"(", "[a", "a{2,1}", "\xff"}) {
    auto r = TextRegex::compile(bad);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << bad;
    EXPECT_FALSE(std::get<std::string>(r).empty());
  }
  EXPECT_EQ(std::get<std::string>(TextRegex::compile("(")), "missing closing parenthesis");
  const TextRegex r = compiled("a");
  try {
    r.search("a\xff");
    ADD_FAILURE() << "invalid UTF-8 searched";
  } catch (const RegexError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("regex match failed: ", 0), 0u) << e.what();
  }
}

}  // namespace text_regex_test_local
}  // namespace
}  // namespace qv::types
