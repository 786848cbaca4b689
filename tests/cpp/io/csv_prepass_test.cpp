#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/csv_prepass.h"

namespace qv::io {
namespace {

CsvReadOptions apostrophe() {
  CsvReadOptions o;
  o.quotechar = '\'';
  return o;
}

TEST(CsvPrepass, DropInitialSpaces) {
  struct Case {
    std::string input;
    CsvReadOptions options;
    std::string expected;
  };
  CsvReadOptions escaped;
  escaped.escapechar = '\\';
  CsvReadOptions piped;
  piped.lineterminator = '|';
  const std::vector<Case> cases = {
      {"a, b\n 1,  2", {}, "a,b\n1,2"},
      {"' x', y\n", apostrophe(), "' x',y\n"},
      {"\"a, b\" , c", {}, "\"a, b\" ,c"},
      {"a,\tb", {}, "a,\tb"},                // tabs stay
      {"a b, c\r\n  d", {}, "a b,c\r\nd"},   // only at field starts
      {"a\\, b", escaped, "a\\, b"},         // an escaped delimiter starts no field
      {"\"x\"\" y\", z", {}, "\"x\"\" y\",z"},
      {"a| b\n c", piped, "a|b\n c"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_drop_initial_spaces(c.input, c.options), c.expected) << c.input;
}

TEST(CsvPrepass, DropComments) {
  CsvReadOptions hash;
  hash.comment = '#';
  CsvReadOptions hash_apostrophe = apostrophe();
  hash_apostrophe.comment = '#';
  CsvReadOptions hash_piped = hash;
  hash_piped.lineterminator = '|';
  CsvReadOptions hash_escaped = hash;
  hash_escaped.escapechar = '\\';
  struct Case {
    std::string input;
    CsvReadOptions options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a,b\n# note\n1,2 # tail\n", hash, "a,b\n1,2 \n"},
      {"'x#y',z\n", hash_apostrophe, "'x#y',z\n"},
      {"# only", hash, ""},
      {"# only\n", hash, ""},
      {"#c\r\na\r\n", hash, "a\r\n"},  // "\r\n" goes as a pair
      {"a#c\r\nb", hash, "a\r\nb"},
      {"a,b#x", hash, "a,b"},
      {"#c|a|b#d|", hash_piped, "a|b|"},
      {"a\\#b,c\n", hash_escaped, "a\\#b,c\n"},
      {"\"q\n#not\"\n#yes\n", hash, "\"q\n#not\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_drop_comments(c.input, c.options), c.expected) << c.input;
  // A comment byte that is also the line end still finishes.
  CsvReadOptions same = hash;
  same.lineterminator = '#';
  (void)csv_drop_comments("a#b#c", same);
}

TEST(CsvPrepass, InvalidUtf8ResultKeepsInput) {
  CsvReadOptions hash;
  hash.comment = '#';
  // Dropping the comment would cut a two-byte character in half.
  const std::string input = "a\xC3#\xA9\n";
  EXPECT_EQ(csv_drop_comments(input, hash), input);
}

TEST(CsvPrepass, UnterminatedQuoteScan) {
  struct Case {
    std::string input;
    char quote;
    bool doublequote;
    std::optional<char> escape;
    bool open;
  };
  const std::vector<Case> cases = {
      {"a,'b\n", '\'', true, {}, true},
      {"'it''s',x\n", '\'', true, {}, false},
      {"ab'c,d\n", '\'', true, {}, false},
      {"\"a\"\"", '"', true, {}, true},
      {"\"a\"\"", '"', false, {}, false},
      {"x,\"", '"', true, {}, true},            // last byte opens a field
      {"\"a\\", '"', true, '\\', true},         // last byte an escape inside quotes
      {"\"a\\\"\"", '"', true, '\\', false},
      {"a\\,\"b", '"', true, '\\', false},      // escaped delimiter: the quote is mid-field
      {"a\r\"b\nc\"", '"', true, {}, false},
      {"", '"', true, {}, false},
      {",,,", ',', true, {}, true},              // quote equal to the delimiter: byte walk
      {",,,,", ',', true, {}, false},
      {"a\n\"", '\n', true, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan_unterminated_quote(c.input, ',', c.quote, c.doublequote, c.escape), c.open) << c.input;
  }
}

}  // namespace
}  // namespace qv::io
