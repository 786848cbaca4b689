// Randomized agreement of the CSV roads (numeric, numeric records, parallel inferred, the
// default dialect's serial road and the general road) and robustness on hostile inputs.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/test_hooks.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "io/csv_fast_readers.h"
#include "io/csv_read_options.h"
#include "io/io_error.h"
#include "io_frame_text.h"

namespace qv::io {
namespace {
namespace csv_reader_agreement_test_local {

using test_text::frame_difference;
using test_text::Outcome;
using test_text::outcome_difference;
using test_text::outcome_of;

struct Workers {
  explicit Workers(std::uint64_t count, std::uint64_t min_bytes = 0) {
    columnar::test_hooks::set_worker_count(count);
    set_csv_parallel_min_bytes_for_tests(min_bytes);
  }
  ~Workers() {
    columnar::test_hooks::set_worker_count(0);
    set_csv_parallel_min_bytes_for_tests(0);
  }
};

CsvReadOptions general_road_options() {
  CsvReadOptions o;
  o.nrows = std::numeric_limits<std::uint64_t>::max();  // only moves the read off the fast roads
  return o;
}

// Seeded table texts. `numeric_only` keeps to fields every numeric reader takes.
class CsvGen {
 public:
  explicit CsvGen(std::uint64_t seed) : rng_(seed) {}

  struct Table {
    std::string text;
    std::vector<std::string> names;
    // Integers beyond 2^53 share a column with floats: the fast roads read such an integer
    // as its digits' float text, the general road as its nearest float, so only the fast
    // roads are compared with one another.
    bool general_differs = false;
  };

  Table table(bool numeric_only, std::size_t forced_rows = 0, std::size_t forced_cols = 0, bool narrow = false) {
    Table t;
    mode_ = narrow ? 0 : static_cast<int>(pick(3));  // 0 narrow integers, 1 wide and no floats, 2 wide and floats
    t.general_differs = mode_ == 2;
    std::size_t cols = pick(10) == 0 ? 20 + pick(20) : 1 + pick(6);
    std::size_t rows = pick(8) == 0 ? 0 : 1 + pick(pick(4) == 0 ? 400 : 30);
    if (forced_rows != 0) rows = forced_rows;
    if (forced_cols != 0) cols = forced_cols;
    const std::size_t eol_kind = pick(8);
    const std::string eol = eol_kind < 2 ? "\r\n" : eol_kind == 2 ? "\r" : "\n";
    std::vector<int> kinds(cols);
    for (std::size_t c = 0; c < cols; ++c) {
      t.names.push_back("c" + std::to_string(c));
      kinds[c] = numeric_only ? static_cast<int>(pick(2)) : static_cast<int>(pick(6));
    }
    for (std::size_t c = 0; c < cols; ++c) {
      if (c) t.text += ',';
      const std::size_t style = pick(12);
      if (style == 0 && cols > 1) {  // an empty field names the column by its position
        t.names[c] = "Unnamed: " + std::to_string(c);
      } else if (style == 1) {
        t.text += "\"" + t.names[c] + "\"";
      } else if (style == 2 && c > 0 && t.names[c - 1].find_first_of(".:") == std::string::npos) {
        t.text += t.names[c - 1];  // a repeated name gets ".1"
        t.names[c] = t.names[c - 1] + ".1";
      } else {
        t.text += t.names[c];
      }
    }
    t.text += eol;
    const std::size_t long_row = !numeric_only && rows > 1 && pick(8) == 0 ? 1 + pick(rows - 1) : rows;
    for (std::size_t r = 0; r < rows; ++r) {
      std::size_t keep = cols;
      if (!numeric_only && cols > 1 && pick(10) == 0) keep = 1 + pick(cols - 1);  // short row
      for (std::size_t c = 0; c < keep; ++c) {
        if (c) t.text += ',';
        int kind = kinds[c];
        if (!numeric_only && pick(12) == 0) kind = static_cast<int>(pick(6));  // contamination
        t.text += field(kind, numeric_only);
      }
      // A too-long row after the first: an error on every road (never every row, which
      // would make the first field the row labels on the default road only).
      if (r == long_row) t.text += ",9";
      if (r + 1 < rows || pick(3) != 0) t.text += eol;
    }
    return t;
  }

  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }

 private:
  std::string integer() {
    switch (mode_ == 0 ? 2 + pick(4) : pick(6)) {
      case 0: {  // near 2^53
        const std::int64_t v = (std::int64_t{1} << 53) - 3 + static_cast<std::int64_t>(pick(7));
        return (pick(2) ? "-" : "") + std::to_string(v);
      }
      case 1: {  // near the ends of the 64-bit range
        const std::int64_t v = std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(pick(3));
        return pick(2) ? std::to_string(v) : "-" + std::to_string(v);
      }
      case 2:
        return std::string(pick(2) ? "+" : "-") + std::to_string(pick(1000));
      default:
        return std::to_string(static_cast<std::int64_t>(pick(2000000)) - 1000000);
    }
  }

  std::string floating() {
    if (mode_ == 1) return integer();
    static const char* fixed[] = {"1.5", "-0.0", "0.0", "1e5", "2.5E-3", ".5", "-.25", "1e308", "4.9e-324",
                                  "1e-320", "123456789012345678.5", "0.1", "3.0", "1E+2", "inf", "-Infinity"};
    if (pick(3) == 0) return fixed[pick(std::size(fixed))];
    std::string s = pick(4) == 0 ? "-" : "";
    const std::size_t digits = 1 + pick(19);
    const std::size_t point = pick(digits + 1);
    for (std::size_t i = 0; i < digits; ++i) {
      if (i == point) s += '.';
      s += static_cast<char>('0' + pick(10));
    }
    if (point == digits) s += ".5";
    if (pick(5) == 0) s += "e" + std::to_string(static_cast<int>(pick(40)) - 20);
    return s;
  }

  std::string text() {
    static const char* fixed[] = {"abc", "x y", "\"a,b\"", "\"he said \"\"hi\"\"\"", "\"two\nlines\"", " 7", "7 ",
                                  "\"12\"", "NAN", " NA", "true ", "\"\"", "\"x\r\ny\"", "1e400", "-", "+",
                                  "\xc3\xa9t\xc3\xa9", "\"\"\"\"", "1_000", "\xc2\xa0" "7", "7\xe2\x80\x83", "\v7", "\t7\t",
                                  " inf", "\xc2\xa0NA", "\" true\"", "\"TRUE\"", "inf", "9223372036854775808"};
    // The last two texts read as floats: only where wide integers may meet floats.
    if (pick(2) == 0) return fixed[pick(std::size(fixed) - (mode_ == 1 ? 2 : 0))];
    if (pick(40) == 0) return std::string("n\0l", 3);
    std::string s;
    const std::size_t len = 1 + pick(8);
    for (std::size_t i = 0; i < len; ++i) s += static_cast<char>('a' + pick(26));
    return s;
  }

  std::string boolean() {
    std::string s = pick(2) ? "true" : "false";
    for (auto& ch : s) {
      if (pick(2)) ch = static_cast<char>(ch - 'a' + 'A');
    }
    return s;
  }

  std::string missing() {
    static const char* fixed[] = {"", "NA", "null", "n/a", "#N/A", "NaN", "nan", "<NA>", "None", "-nan"};
    return fixed[pick(std::size(fixed))];
  }

  std::string field(int kind, bool numeric_only) {
    if (numeric_only) return kind == 0 ? integer() : (pick(3) == 0 ? integer() : floating_numeric());
    switch (kind) {
      case 0: return pick(15) == 0 ? missing() : integer();
      case 1: return pick(15) == 0 ? missing() : floating();
      case 2: return pick(10) == 0 ? missing() : boolean();
      case 3: return text();
      case 4: return missing();
      default: return pick(2) ? integer() : floating();
    }
  }

  // Floats the numeric readers take: no infinities, no out-of-range exponents.
  std::string floating_numeric() {
    for (;;) {
      std::string s = floating();
      if (s.find_first_of("iI") == std::string::npos) return s;
    }
  }

  std::mt19937_64 rng_;
  int mode_ = 0;
};

// Every road that takes the text gives the frame of the general road.
void check_agreement(const CsvGen::Table& t, std::uint64_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " text:\n" + t.text.substr(0, 2000));
  if (const char* dump = std::getenv("CSV_AGREEMENT_DUMP"); dump != nullptr && std::to_string(seed) == dump) {
    std::FILE* f = std::fopen("/tmp/csv_agreement_dump.csv", "wb");
    std::fwrite(t.text.data(), 1, t.text.size(), f);
    std::fclose(f);
  }
  Outcome general = outcome_of([&] { return read_csv_frame(t.text, general_road_options()); });
  {
    Workers one(1);
    const Outcome fast = outcome_of([&] { return read_csv_default_dialect(t.text); });
    if (!t.general_differs) EXPECT_EQ(outcome_difference(fast, general), "") << "default dialect vs general";
    general = fast;  // the reference of the fast roads
  }
  std::optional<Outcome> numeric_serial;
  {
    Workers one(1);
    numeric_serial = outcome_of([&] {
      auto f = read_csv_numeric(t.text, t.names);
      if (!f) throw IoError::of(IoError::Kind::Frame, "declined");
      return std::move(*f);
    });
    const Outcome records = outcome_of([&] {
      auto f = read_csv_numeric_records(t.text, t.names);
      if (!f) throw IoError::of(IoError::Kind::Frame, "declined");
      return std::move(*f);
    });
    if (numeric_serial->frame) EXPECT_EQ(outcome_difference(*numeric_serial, general), "") << "numeric vs default";
    if (records.frame || records.error != "declined") {
      EXPECT_EQ(outcome_difference(records, general), "") << "numeric records vs default";
    }
    if (numeric_serial->frame) EXPECT_TRUE(records.frame.has_value()) << "records declined what numeric read";
  }
  {
    Workers four(2 + seed % 6, 1);
    const Outcome numeric_parallel = outcome_of([&] {
      auto f = read_csv_numeric(t.text, t.names);
      if (!f) throw IoError::of(IoError::Kind::Frame, "declined");
      return std::move(*f);
    });
    EXPECT_EQ(numeric_parallel.frame.has_value(), numeric_serial->frame.has_value()) << "numeric parallel vs serial";
    if (numeric_parallel.frame && numeric_serial->frame) {
      EXPECT_EQ(outcome_difference(numeric_parallel, *numeric_serial), "") << "numeric parallel vs serial";
    }
    const Outcome inferred = outcome_of([&] {
      auto f = read_csv_parallel_inferred(t.text, t.names);
      if (!f) throw IoError::of(IoError::Kind::Frame, "declined");
      return std::move(*f);
    });
    if (inferred.frame) EXPECT_EQ(outcome_difference(inferred, general), "") << "parallel inferred vs default";
  }
}

TEST(CsvReaderAgreement, MixedTables) {
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    CsvGen gen(seed);
    check_agreement(gen.table(false), seed);
    if (HasFailure()) return;
  }
}

TEST(CsvReaderAgreement, NumericTables) {
  for (std::uint64_t seed = 1000; seed <= 1300; ++seed) {
    CsvGen gen(seed);
    check_agreement(gen.table(true), seed);
    if (HasFailure()) return;
  }
}

// Tables large enough for the parallel column merge (rows x columns past 65,536 values).
TEST(CsvReaderAgreement, LargeTables) {
  for (std::uint64_t seed = 4000; seed < 4004; ++seed) {
    CsvGen gen(seed);
    check_agreement(gen.table(seed % 2 == 0, 12000 + seed, 6), seed);
    if (HasFailure()) return;
  }
}

// The text pre-passes feed the same choice of roads: after the space or comment rewrite the
// fast roads and the general road still agree.
TEST(CsvReaderAgreement, PrePassRoads) {
  for (std::uint64_t seed = 6000; seed < 6120; ++seed) {
    CsvGen gen(seed);
    // Narrow integers only: the rewrite turns " inf" (a text) into inf (a float).
    auto t = gen.table(seed % 3 == 0, 0, 0, true);
    // Spaces after delimiters and a comment line or tail here and there.
    std::string text;
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      text += t.text[i];
      if (t.text[i] == ',' && gen.pick(4) == 0) text += "  ";
      if (t.text[i] == '\n' && gen.pick(6) == 0) text += "# note \"quoted\" text\n";  // no comma: never a too-long row
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + " text:\n" + text.substr(0, 2000));
    for (int variant = 0; variant < 3; ++variant) {
      CsvReadOptions o;
      if (variant != 1) o.skipinitialspace = true;
      if (variant != 0) o.comment = '#';
      CsvReadOptions general = o;
      general.nrows = std::numeric_limits<std::uint64_t>::max();
      const Outcome want = outcome_of([&] { return read_csv_frame(text, general); });
      Workers some(1 + seed % 4, 1);
      EXPECT_EQ(outcome_difference(outcome_of([&] { return read_csv_frame(text, o); }), want), "")
          << "variant " << variant;
    }
    if (HasFailure()) return;
  }
}

// The cache keeps the two fast roads apart: a text read under one never answers the other.
TEST(CsvReaderAgreement, CacheKeepsRoadsApart) {
  const std::string texts[] = {"a,b\n1,NA\n2,3\n", "a\n1\n2\n", "a,b\nx,1,2\ny,3,4\n"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    CsvReadOptions off;
    off.na_filter = false;
    CsvReadOptions off_general = off;
    off_general.nrows = std::numeric_limits<std::uint64_t>::max();
    const Outcome want_off = outcome_of([&] { return read_csv_frame(text, off_general); });
    const Outcome want_default = outcome_of([&] { return read_csv_default_dialect(text + "\n"); });
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(outcome_difference(outcome_of([&] { return read_csv_frame(text, CsvReadOptions{}); }), want_default),
                "");
      EXPECT_EQ(outcome_difference(outcome_of([&] { return read_csv_frame(text, off); }), want_off), "");
    }
  }
}

// Inputs the numeric readers once read apart from the other roads: an integer in a float
// column ("-0" is 0.0, not -0.0; leading zeros do not change how a wide integer rounds), and a
// blank first line (the header record is the next line, not a data row).
TEST(CsvReaderAgreement, FixedCases) {
  struct Case {
    const char* text;
    const char* same_as;
  };
  const Case cases[] = {
      {"a\n1.5\n-0\n", "a\n1.5\n0\n"},
      {"a\n1.5\n -0\n", "a\n1.5\n0\n"},
      {"a\n1.5\n\"-0\"\n", "a\n1.5\n0\n"},
      {"a\n1.5\n-0\r\n", "a\n1.5\n0\n"},
      {"a\n1.5\n0009007199254740993\n", "a\n1.5\n9007199254740993\n"},
      {"a\n1.5\n 0009007199254740993\n", "a\n1.5\n9007199254740993\n"},
      {"\na\n1\n2\n", "a\n1\n2\n"},  // a blank first line: the header is the next line, not data
      {"\n7\n1\n2\n", "7\n1\n2\n"},
  };
  Workers one(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> names{c.same_as[0] == '7' ? "7" : "a"};
    const Outcome want = outcome_of([&] { return read_csv_default_dialect(c.same_as); });
    ASSERT_TRUE(want.frame.has_value());
    EXPECT_EQ(outcome_difference(outcome_of([&] { return read_csv_default_dialect(c.text); }), want), "");
    for (auto* reader : {&read_csv_numeric, &read_csv_numeric_records}) {
      auto got = (*reader)(c.text, names);
      if (got) EXPECT_EQ(frame_difference(*got, *want.frame), "");
    }
  }
}

// Options left at their defaults but na_filter off: the driver's numeric road and cache give
// the general road's frame.
TEST(CsvReaderAgreement, NaFilterOffRoads) {
  for (std::uint64_t seed = 2000; seed <= 2080; ++seed) {
    CsvGen gen(seed);
    const auto t = gen.table(seed % 2 == 0);
    SCOPED_TRACE("seed " + std::to_string(seed) + " text:\n" + t.text.substr(0, 2000));
    CsvReadOptions off;
    off.na_filter = false;
    CsvReadOptions off_general = off;
    off_general.nrows = std::numeric_limits<std::uint64_t>::max();
    if (t.general_differs) continue;
    const Outcome general = outcome_of([&] { return read_csv_frame(t.text, off_general); });
    Workers some(1 + seed % 4, seed % 3 == 0 ? 1 : 0);
    for (int pass = 0; pass < 2; ++pass) {  // the second read may come from the cache
      EXPECT_EQ(outcome_difference(outcome_of([&] { return read_csv_frame(t.text, off); }), general), "")
          << "pass " << pass;
    }
    if (HasFailure()) return;
  }
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Any UTF-8 input under any options gives a frame or an IoError: nothing else escapes. The
// reader is only given decoded text; other bytes may break its UTF-8 invariant, which must
// still surface as an exception.
void expect_frame_or_io_error(std::string_view text, const CsvReadOptions& options, const std::string& what) {
  try {
    (void)read_csv_frame(text, options);
  } catch (const IoError&) {
  } catch (const std::exception& e) {
    if (!valid_utf8(text)) return;
    ADD_FAILURE() << what << ": " << e.what() << "\ninput: " << std::string(text.substr(0, 300));
  }
}

std::vector<std::pair<std::string, CsvReadOptions>> hostile_options() {
  std::vector<std::pair<std::string, CsvReadOptions>> out;
  auto add = [&](std::string name, auto change) {
    CsvReadOptions o;
    change(o);
    out.emplace_back(std::move(name), std::move(o));
  };
  constexpr auto kHuge = std::numeric_limits<std::uint64_t>::max();
  add("default", [](CsvReadOptions&) {});
  add("na_filter off", [](CsvReadOptions& o) { o.na_filter = false; });
  add("nrows 0", [](CsvReadOptions& o) { o.nrows = 0; });
  add("nrows huge", [&](CsvReadOptions& o) { o.nrows = kHuge; });
  add("header off", [](CsvReadOptions& o) { o.header = false; });
  add("header_row 1", [](CsvReadOptions& o) { o.header_row = 1; });
  add("header_row huge", [&](CsvReadOptions& o) { o.header_row = kHuge; });
  add("header off, header_row huge", [&](CsvReadOptions& o) {
    o.header = false;
    o.header_row = kHuge;
  });
  add("skipfooter huge", [&](CsvReadOptions& o) { o.skipfooter = kHuge; });
  add("skipfooter huge, nrows 0", [&](CsvReadOptions& o) {
    o.skipfooter = kHuge;
    o.nrows = 0;
  });
  add("usecols empty", [](CsvReadOptions& o) { o.usecols = std::vector<std::string>{}; });
  add("usecols nothing", [](CsvReadOptions& o) { o.usecols = std::vector<std::string>{"zz"}; });
  add("usecols twice", [](CsvReadOptions& o) { o.usecols = std::vector<std::string>{"c0", "c0"}; });
  add("index_col nothing", [](CsvReadOptions& o) { o.index_col = "zz"; });
  add("index_col c0", [](CsvReadOptions& o) { o.index_col = "c0"; });
  add("parse_dates nothing", [](CsvReadOptions& o) { o.parse_dates = std::vector<std::string>{"zz"}; });
  add("parse_dates empty", [](CsvReadOptions& o) { o.parse_dates = std::vector<std::string>{}; });
  add("parse_dates c0", [](CsvReadOptions& o) { o.parse_dates = std::vector<std::string>{"c0"}; });
  add("date group empty", [](CsvReadOptions& o) {
    o.parse_date_groups = std::vector<std::vector<std::string>>{{}};
  });
  add("date group c0 c1", [](CsvReadOptions& o) {
    o.parse_date_groups = std::vector<std::vector<std::string>>{{"c0", "c1"}};
  });
  add("delimiter == quotechar", [](CsvReadOptions& o) { o.quotechar = ','; });
  add("escapechar == quotechar", [](CsvReadOptions& o) { o.escapechar = '"'; });
  add("escapechar == delimiter", [](CsvReadOptions& o) { o.escapechar = ','; });
  add("lineterminator == delimiter", [](CsvReadOptions& o) { o.lineterminator = ','; });
  add("lineterminator == quotechar", [](CsvReadOptions& o) { o.lineterminator = '"'; });
  add("lineterminator cr", [](CsvReadOptions& o) { o.lineterminator = '\r'; });
  add("comment == delimiter", [](CsvReadOptions& o) { o.comment = ','; });
  add("comment == quotechar", [](CsvReadOptions& o) { o.comment = '"'; });
  add("comment newline", [](CsvReadOptions& o) { o.comment = '\n'; });
  add("thousands == decimal", [](CsvReadOptions& o) { o.thousands = '.'; });
  add("thousands == delimiter", [](CsvReadOptions& o) { o.thousands = ','; });
  add("decimal == delimiter", [](CsvReadOptions& o) { o.decimal = ','; });
  add("skipinitialspace", [](CsvReadOptions& o) { o.skipinitialspace = true; });
  add("skipinitialspace, comment", [](CsvReadOptions& o) {
    o.skipinitialspace = true;
    o.comment = '#';
  });
  add("bad lines skip", [](CsvReadOptions& o) { o.on_bad_lines = BadLineMode::Skip; });
  add("no doublequote", [](CsvReadOptions& o) { o.doublequote = false; });
  add("nul delimiter", [](CsvReadOptions& o) { o.delimiter = '\0'; });
  add("dtype", [](CsvReadOptions& o) {
    o.dtype = std::map<std::string, types::DType>{{"c0", types::DTypeKind::Int64Nullable}, {"c1", types::DTypeKind::Utf8},
                                                   {"zz", types::DTypeKind::Float64}};
  });
  add("na by column", [](CsvReadOptions& o) {
    o.na_values_by_column = std::map<std::string, std::vector<std::string>>{{"c0", {"1"}}, {"zz", {}}};
    o.keep_default_na = false;
  });
  return out;
}

std::string mutate(std::string s, std::mt19937_64& rng) {
  static const char bytes[] = {',', '"', '\n', '\r', '\0', '#', '.', ' ', '\\', 'e', '-', '\xff', '\xc3'};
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

TEST(CsvReaderRobustness, HostileInputsAndOptions) {
  const auto options = hostile_options();
  std::vector<std::string> texts = {
      "", "\r", "\n", "\r\n", "\"", "\"\"", ",", ",,\n,,", std::string("a\0b\n1\0\n", 8), "a\r1\r2",
      "a,b\n1,2,3\n4,5,6\n", "a,b\nx,1,2\n5,6\n", "a\n\"unterminated\n", "c0,c1\n1,2\n\n3,4\n",
      "c0,c0\n1,2\n", ",\n1\n", "c0,c1\n1,2,\n", "c0\n9223372036854775808\n-9223372036854775809\n",
      std::string(200000, 'x') + "\n1\n", "c0,c1\n" + std::string(100000, ',') + "\n",
  };
  std::mt19937_64 rng(77);
  for (int i = 0; i < 60; ++i) {
    std::string junk(rng() % 64, '\0');
    for (auto& ch : junk) ch = static_cast<char>(rng());
    texts.push_back(junk);
  }
  for (std::uint64_t seed = 3000; seed < 3060; ++seed) {
    CsvGen gen(seed);
    texts.push_back(mutate(gen.table(seed % 3 == 0).text, rng));
  }
  {
    Workers four(4, 1);
    CsvReadOptions off;
    off.na_filter = false;
    for (const auto& text : texts) {
      expect_frame_or_io_error(text, CsvReadOptions{}, "parallel default");
      expect_frame_or_io_error(text, off, "parallel na_filter off");
    }
  }
  for (const auto& text : texts) {
    for (const auto& [name, o] : options) expect_frame_or_io_error(text, o, name);
    if (HasFailure()) return;
  }
}

}  // namespace csv_reader_agreement_test_local
}  // namespace
}  // namespace qv::io
