// Randomized agreement of the JSON record roads (numeric parallel, parallel, serial scanners,
// the value tree and JSON lines) and robustness on hostile documents.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/test_hooks.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "io/io_error.h"
#include "io_frame_text.h"
#include "io/json_lines_reader.h"
#include "io/json_reader.h"
#include "io/json_reader_internal.h"
#include "io/json_record_scanners.h"

namespace qv::io {
namespace {
namespace json_reader_agreement_test_local {

using test_text::frame_difference;
using test_text::Outcome;
using test_text::outcome_difference;
using test_text::outcome_of;

struct Parallel {
  explicit Parallel(std::uint64_t workers, std::uint64_t min_records) {
    columnar::test_hooks::set_worker_count(workers);
    set_json_parallel_min_records_for_tests(min_records);
  }
  ~Parallel() {
    columnar::test_hooks::set_worker_count(0);
    set_json_parallel_min_records_for_tests(0);
  }
};

// Seeded record arrays; each record is also kept alone for the JSON lines text.
class JsonGen {
 public:
  explicit JsonGen(std::uint64_t seed) : rng_(seed) {}

  struct Doc {
    std::string records;  // one JSON array
    std::string lines;    // the same objects, one per line
    // Members named as index levels become the row index of a record array only; the lines
    // reader keeps them as columns.
    bool index_levels = false;
  };

  Doc doc(bool numeric_only) {
    Doc d;
    const std::size_t rows = pick(10) == 0 ? 0 : 1 + pick(pick(3) == 0 ? 300 : 20);
    const std::size_t cols = 1 + pick(6);
    const bool same_shape = numeric_only || pick(2) == 0;
    d.index_levels = pick(8) == 0;
    const bool odd_names = pick(4) == 0;
    auto name_of = [&](std::size_t c) -> std::string {
      if (d.index_levels && c < 2) return "__index_level_" + std::to_string(c);
      if (odd_names && c == 1) return "x},{";            // the numeric path's cut sequence
      if (odd_names && c == 2 && pick(2)) return "c\\u0032";  // "c2" spelled with an escape
      if (odd_names && c == 3) return "\\\"q\\\\";         // escaped quote and backslash
      return "c" + std::to_string(c);
    };
    d.records = "[";
    for (std::size_t r = 0; r < rows; ++r) {
      std::string obj = "{";
      bool first = true;
      for (std::size_t c = 0; c < cols; ++c) {
        if (!same_shape && pick(6) == 0) continue;  // missing member
        if (!first) obj += ',';
        first = false;
        obj += ws() + "\"" + name_of(same_shape ? c : pick(cols)) + "\"" + ws() + ":" + ws();
        obj += numeric_only ? number() : value(c);
        obj += ws();
      }
      if (!same_shape && !first && pick(15) == 0) obj += ",\"c0\":" + value(0);  // repeated member
      obj += "}";
      d.records += (r ? "," : "") + ws() + obj;
      std::string line = obj;  // a record on one line: its white space breaks no line
      for (auto& ch : line) {
        if (ch == '\n' || ch == '\r') ch = ' ';
      }
      static const char* breaks[] = {"\n", "\n", "\r\n", "\n\n", "\n \t\n", "\r\n\r\n"};
      d.lines += line + (r + 1 < rows || pick(2) ? breaks[pick(std::size(breaks))] : "");
    }
    d.records += ws() + "]";
    return d;
  }

  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }

 private:
  std::string ws() {
    static const char* spaces[] = {"", "", "", " ", "\n", "\t", "\r\n "};
    return spaces[pick(std::size(spaces))];
  }

  std::string number() {
    static const char* fixed[] = {"-0",      "-0.0",   "0",        "1e308",    "1e-320",   "2.5E-3",
                                  "0.1",     "1.5",    "-1.5e+2",  "1E2",      "123456789012345678.5",
                                  "9007199254740993", "-9007199254740993", "9223372036854775807",
                                  "-9223372036854775808", "9223372036854775808", "18446744073709551615",
                                  "18446744073709551616", "-9223372036854775809", "4.9e-324", "1.0", "0e0", "-0E-0",
                                  "1e400"};
    if (pick(3) == 0) return fixed[pick(std::size(fixed) - 1)];  // 1e400 only in value()
    if (pick(2) == 0) return std::to_string(static_cast<std::int64_t>(pick(2000000)) - 1000000);
    std::string s = pick(4) == 0 ? "-" : "";
    s += std::to_string(pick(100000)) + "." + std::to_string(pick(1000000));
    if (pick(4) == 0) s += "e" + std::to_string(static_cast<int>(pick(60)) - 30);
    return s;
  }

  std::string string_value() {
    static const char* fixed[] = {"\"\"", "\"a\\\"b\"", "\"back\\\\slash\"", "\"\\/\"", "\"\\b\\f\\n\\r\\t\"",
                                  "\"\\u00e9t\\u00E9\"", "\"\\ud83d\\ude00\"", "\"\xc3\xa9t\xc3\xa9\"", "\"\\u0000x\"",
                                  "\"NaN\"", "\"1\"", "\"null\"", "\"\\u20ac\"", "\"x,y}{\"", "\"[1]\""};
    if (pick(2) == 0) return fixed[pick(std::size(fixed))];
    std::string s = "\"";
    const std::size_t len = pick(8);
    for (std::size_t i = 0; i < len; ++i) s += static_cast<char>('a' + pick(26));
    return s + "\"";
  }

  std::string value(std::size_t column) {
    const std::size_t kind = pick(20) == 0 ? pick(6) : column % 6;  // a column mostly keeps one kind
    switch (kind) {
      case 0: {
        // Number texts the JSON grammar refuses, except the bare NaN the reader maps to null.
        static const char* odd[] = {"1e400", "01", "1.", ".5", "+1", "-", "1e", "1e+", "--1", "0x10", "1.5.5",
                                    "Infinity", "-Infinity", "NaN", "-0.e1", "00", "-01", "1E", "tru", "nul"};
        if (pick(50) == 0) return odd[pick(std::size(odd))];
        return pick(10) == 0 ? "null" : number();
      }
      case 1: return pick(2) ? "true" : "false";
      case 2: return string_value();
      case 3: return "null";
      case 4: {  // nested values make the fast scanners decline
        static const char* nested[] = {"[]", "{}", "[1,\"a\",null]", "{\"k\":[1,{\"z\":2}]}", "[[[]]]"};
        return pick(4) == 0 ? nested[pick(std::size(nested))] : number();
      }
      default: return pick(2) ? number() : (pick(2) ? "null" : "true");
    }
  }

  std::mt19937_64 rng_;
};

void check_agreement(const JsonGen::Doc& d, std::uint64_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " records:\n" + d.records.substr(0, 1500));
  if (const char* dump = std::getenv("JSON_AGREEMENT_DUMP"); dump != nullptr && std::to_string(seed) == dump) {
    std::FILE* f = std::fopen("/tmp/json_agreement_dump.json", "wb");
    std::fwrite(d.records.data(), 1, d.records.size(), f);
    std::fclose(f);
  }
  const Outcome tree = outcome_of([&] { return read_json_tree_frame(d.records, JsonOrient::Records); });
  // A scanner that takes the document gives the tree's frame; its only errors are the tree's
  // own column and frame errors.
  auto check_fast = [&](const char* road, auto&& read) {
    Outcome got;
    try {
      auto f = read();
      if (!f) return;  // declined
      got.frame = std::move(*f);
    } catch (const IoError& e) {
      got.error = e.what();
    }
    EXPECT_EQ(outcome_difference(got, tree), "") << road;
  };
  {
    Parallel one(1, 0);
    check_fast("serial", [&] { return read_records_serial(d.records); });
    EXPECT_EQ(outcome_difference(outcome_of([&] { return read_json_frame(d.records, JsonOrient::Records); }), tree),
              "")
        << "read_json_frame";
  }
  {
    Parallel many(2 + seed % 5, 1 + seed % 3);
    check_fast("parallel", [&] { return read_records_parallel(d.records); });
    check_fast("numeric parallel", [&] { return read_records_numeric_parallel(d.records); });
    EXPECT_EQ(outcome_difference(outcome_of([&] { return read_json_frame(d.records, JsonOrient::Records); }), tree),
              "")
        << "read_json_frame parallel";
  }
  if (!d.lines.empty() && tree.frame && !d.index_levels) {
    EXPECT_EQ(outcome_difference(outcome_of([&] { return read_jsonl_frame(d.lines); }), tree), "") << "JSON lines";
  }
}

TEST(JsonReaderAgreement, MixedRecords) {
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    JsonGen gen(seed);
    check_agreement(gen.doc(false), seed);
    if (HasFailure()) return;
  }
}

TEST(JsonReaderAgreement, NumericRecords) {
  for (std::uint64_t seed = 1000; seed <= 1200; ++seed) {
    JsonGen gen(seed);
    check_agreement(gen.doc(true), seed);
    if (HasFailure()) return;
  }
}

// Integers that meet floats in a numeric record column take their nearest doubles, as the
// value tree types them, whichever comes first and whichever chunk holds them.
TEST(JsonReaderAgreement, WideIntegersAmongFloats) {
  const std::string docs[] = {
      "[{\"a\":9223372036854775807},{\"a\":1.5},{\"a\":-9223372036854775807},{\"a\":0.5}]",
      "[{\"a\":1.5},{\"a\":9223372036854775807},{\"a\":0.5},{\"a\":-9007199254740993}]",
      "[{\"a\":9007199254740993},{\"a\":9007199254740995},{\"a\":0.5},{\"a\":1}]",
  };
  Parallel many(4, 1);
  for (const auto& doc : docs) {
    SCOPED_TRACE(doc);
    const Outcome tree = outcome_of([&] { return read_json_tree_frame(doc, JsonOrient::Records); });
    ASSERT_TRUE(tree.frame.has_value());
    auto fast = read_records_numeric_parallel(doc);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(frame_difference(*fast, *tree.frame), "");
    EXPECT_EQ(outcome_difference(outcome_of([&] { return read_json_frame(doc, JsonOrient::Records); }), tree), "");
  }
}

// Every document in every orient, and every JSON lines text, gives a frame or an IoError.
void expect_frame_or_io_error(const std::string& text, const std::string& what) {
  const JsonOrient orients[] = {JsonOrient::Records, JsonOrient::Columns, JsonOrient::Index, JsonOrient::Split,
                                JsonOrient::Values};
  for (const JsonOrient orient : orients) {
    try {
      (void)read_json_frame(text, orient);
    } catch (const IoError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << " orient " << static_cast<int>(orient) << ": " << e.what()
                    << "\ninput: " << text.substr(0, 300);
    }
  }
  try {
    (void)read_jsonl_frame(text);
  } catch (const IoError&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << " lines: " << e.what() << "\ninput: " << text.substr(0, 300);
  }
}

std::string deep(std::size_t depth, const std::string& open, const std::string& close, const std::string& inner) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonReaderRobustness, DeepNesting) {
  constexpr std::size_t kDepth = 100000;
  const std::string arrays = deep(kDepth, "[", "]", "1");
  const std::string objects = deep(kDepth, "{\"a\":", "}", "1");
  const std::vector<std::pair<std::string, std::string>> docs = {
      {"arrays", arrays},
      {"objects", objects},
      {"record member", "[{\"a\":" + arrays + "}]"},
      {"record member object", "[{\"a\":" + objects + "}]"},
      {"columns cell", "{\"a\":{\"0\":" + arrays + "}}"},
      {"index cell", "{\"0\":{\"a\":" + objects + "}}"},
      {"split data", "{\"columns\":[\"a\"],\"data\":[[" + arrays + "]]}"},
      {"split index", "{\"columns\":[\"a\"],\"index\":[" + arrays + "],\"data\":[[1]]}"},
      {"values row", "[[" + objects + "]]"},
      {"unclosed arrays", deep(kDepth, "[", "", "")},
      {"unclosed objects", deep(kDepth, "{\"a\":", "", "")},
      {"lines", "{\"a\":1}\n{\"a\":" + arrays + "}\n"},
  };
  for (const auto& [name, doc] : docs) expect_frame_or_io_error(doc, name);
  {
    Parallel many(4, 1);
    const std::string wide = "[{\"a\":1},{\"a\":" + arrays + "},{\"a\":2},{\"a\":3}]";
    expect_frame_or_io_error(wide, "parallel records");
  }
}

std::string mutate(std::string s, std::mt19937_64& rng) {
  static const char bytes[] = {'{', '}', '[', ']', ',', ':', '"', '\\', '\0', '\n', 'u', '-', 'e', '\xff', '\xed', '\xc3'};
  const std::size_t edits = 1 + rng() % 4;
  for (std::size_t i = 0; i < edits; ++i) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 4) {
      case 0: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), bytes[rng() % sizeof bytes]); break;
      case 1: if (at < s.size()) s.erase(at, 1); break;
      case 2: s.resize(at); break;  // truncation
      default: if (at < s.size()) s[at] = bytes[rng() % sizeof bytes]; break;
    }
  }
  return s;
}

TEST(JsonReaderRobustness, HostileDocuments) {
  std::vector<std::string> texts = {
      "", " ", "\0", "[", "]", "{", "[{", "[{\"a\"", "[{\"a\":", "[{\"a\":1", "[{\"a\":1}", "[{\"a\":1},",
      "[{\"a\":1},]", "[{}]", "[{},{}]", "[[]]", "[1,2]", "[null]", "{\"a\":1}", "{\"a\":[1]}", "{\"a\":null}",
      "{\"columns\":[],\"data\":[]}", "{\"columns\":[\"a\"],\"data\":[[1,2]]}",
      "{\"columns\":[\"a\"],\"data\":[[1]],\"index\":[1,2]}", "{\"columns\":1,\"data\":2}",
      "{\"columns\":[\"a\",\"a\"],\"data\":[[1,2]]}", "{\"columns\":[\"a\"],\"data\":[[1]],\"index_names\":[1]}",
      "[{\"a\":\"\\ud800\"}]", "[{\"a\":\"\\udc00\\ud800\"}]", "[{\"a\":\"\\u12\"}]",
      "[{\"a\":\"\xff\xfe\"}]", "[{\"a\":\"\xed\xa0\x80\"}]", "[{\"\xc3\":1}]", "[{\"a\":\"x\0y\"}]",
      "[{\"a\":1e999999999999}]", "[{\"a\":-}]", "[{\"a\":01}]", "[{\"a\":1.}]", "[{\"a\":.5}]",
      "[{\"a\":NaN}]", "[{\"a\":Infinity}]", "[{\"a\":-Infinity}]", "[{\"a\":nan}]", "[{\"a\" 1}]",
      "[{\"a\":1 \"b\":2}]", "[{\"a\":1,}]", "[{\"a\":1}{\"a\":2}]", "[{\"a\":1}]]", "[{\"a\":1}] x",
      "\n\n{\"a\":1}\n\n", "{\"a\":1}\r\n{\"b\":2}\r\n", "1\n2\n", "[1]\n[2]\n", "{\"a\":1}{\"a\":2}",
      "\r", "\xef\xbb\xbf[{\"a\":1}]", "[{\"a\":1,\"a\":[1]}]", "[{\"a\":\"" + std::string(300000, 'x') + "\"}]",
  };
  std::mt19937_64 rng(91);
  for (int i = 0; i < 80; ++i) {
    std::string junk(rng() % 48, '\0');
    for (auto& ch : junk) ch = static_cast<char>(rng());
    texts.push_back(junk);
  }
  for (std::uint64_t seed = 5000; seed < 5080; ++seed) {
    JsonGen gen(seed);
    const auto d = gen.doc(seed % 3 == 0);
    texts.push_back(mutate(d.records, rng));
    texts.push_back(mutate(d.lines, rng));
  }
  for (const auto& text : texts) {
    expect_frame_or_io_error(text, "serial");
    if (HasFailure()) return;
  }
  Parallel many(4, 1);
  for (const auto& text : texts) {
    expect_frame_or_io_error(text, "parallel");
    if (HasFailure()) return;
  }
}

}  // namespace json_reader_agreement_test_local
}  // namespace
}  // namespace qv::io
