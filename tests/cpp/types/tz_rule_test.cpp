#include <gtest/gtest.h>
#include <date/tz.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "types/calendar.h"
#include "types/error.h"
#include "types/tz_rule.h"

namespace tz_rule_test {

using namespace qv::types;

namespace {

using Kind = TzRuleDate::Kind;

std::int64_t secs_at(std::int64_t y, std::uint32_t mo, std::uint32_t d, std::int64_t h = 0, std::int64_t mi = 0,
                     std::int64_t s = 0) {
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

TzRuleDate mwd(int month, int week, int weekday, std::int32_t time = 7200) {
  TzRuleDate d;
  d.kind = Kind::MonthWeekDay;
  d.month = static_cast<std::uint8_t>(month);
  d.week = static_cast<std::uint8_t>(week);
  d.weekday = static_cast<std::uint8_t>(weekday);
  d.time_seconds = time;
  return d;
}

TzRuleDate day_of(Kind kind, int day, std::int32_t time = 7200) {
  TzRuleDate d;
  d.kind = kind;
  d.day = static_cast<std::uint16_t>(day);
  d.time_seconds = time;
  return d;
}

TEST(TzRuleParse, FooterTexts) {
  struct Case {
    const char* text;
    const char* std_abbrev;
    std::int32_t std_offset;
    const char* dst_abbrev;  // null: no DST
    std::int32_t dst_offset;
    TzRuleDate start, end;
  };
  const Case cases[] = {
      {"JST-9", "JST", 9 * 3600, nullptr, 0, {}, {}},
      {"<+0545>-5:45", "+0545", 5 * 3600 + 45 * 60, nullptr, 0, {}, {}},
      {"<-03>3", "-03", -3 * 3600, nullptr, 0, {}, {}},
      {"UTC0", "UTC", 0, nullptr, 0, {}, {}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET", 3600, "CEST", 7200, mwd(3, 5, 0), mwd(10, 5, 0, 3 * 3600)},
      {"EST5EDT,M3.2.0,M11.1.0", "EST", -5 * 3600, "EDT", -4 * 3600, mwd(3, 2, 0), mwd(11, 1, 0)},
      // Quoted names, minutes in offsets and times.
      {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "+1245", 45900, "+1345", 49500, mwd(9, 5, 0, 9900),
       mwd(4, 1, 0, 13500)},
      // Negative and beyond-24-hour times of the change.
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "-02", -7200, "-01", -3600, mwd(3, 5, 0, -3600), mwd(10, 5, 0, 0)},
      {"IST-2IDT,M3.4.4/26,M10.5.0", "IST", 7200, "IDT", 3 * 3600, mwd(3, 4, 4, 26 * 3600), mwd(10, 5, 0)},
      {"AAA+3BBB,J60/-167,300/167:59:59", "AAA", -3 * 3600, "BBB", -2 * 3600,
       day_of(Kind::JulianNoLeap, 60, -167 * 3600), day_of(Kind::DayOfYear, 300, 167 * 3600 + 3599)},
      {"EST5EDT4,0/0,J365/25", "EST", -5 * 3600, "EDT", -4 * 3600, day_of(Kind::DayOfYear, 0, 0),
       day_of(Kind::JulianNoLeap, 365, 25 * 3600)},
      // Negative DST: an explicit DST offset below the standard one.
      {"IST-1GMT0,M10.5.0,M3.5.0/1", "IST", 3600, "GMT", 0, mwd(10, 5, 0), mwd(3, 5, 0, 3600)},
      {"XXX-01:02:03YYY+24,M12.1.6/+1,M1.5.6", "XXX", 3723, "YYY", -24 * 3600, mwd(12, 1, 6, 3600), mwd(1, 5, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TzRule rule = parse_tz_rule(c.text);
    EXPECT_EQ(rule.std_abbrev, c.std_abbrev);
    EXPECT_EQ(rule.std_offset, c.std_offset);
    EXPECT_EQ(rule.has_dst, c.dst_abbrev != nullptr);
    if (c.dst_abbrev == nullptr) continue;
    EXPECT_EQ(rule.dst_abbrev, c.dst_abbrev);
    EXPECT_EQ(rule.dst_offset, c.dst_offset);
    EXPECT_EQ(rule.dst_start, c.start);
    EXPECT_EQ(rule.dst_end, c.end);
  }
}

TEST(TzRuleParse, MalformedTextsAreRefused) {
  const char* texts[] = {
      "",
      "CET",                                  // no offset
      "CE-1",                                 // name too short
      "<AB>-1",                               // quoted name too short
      "<A B>-1",                              // character outside a quoted name
      "<ABC-1",                               // unclosed quote
      "CET-25",                               // offset hours above 24
      "CET-1:60",                             // minutes above 59
      "CET-1:5",                              // one-digit minutes
      "CET-123",                              // three-digit offset hours
      "CET-",                                 // sign without hours
      "CET-1 ",                               // trailing text
      "CET-1CEST",                            // DST without its rule
      "CET-1CEST-2",                          // the same, with an offset
      "CET-1CEST,M3.5.0",                     // no end
      "CET-1CEST,M3.5.0,",                    // empty end
      "CET-1CEST;M3.5.0,M10.5.0",             // wrong separator
      "CET-1CEST,M13.5.0,M10.5.0",            // month
      "CET-1CEST,M0.5.0,M10.5.0",             // month
      "CET-1CEST,M3.6.0,M10.5.0",             // week
      "CET-1CEST,M3.0.0,M10.5.0",             // week
      "CET-1CEST,M3.5.7,M10.5.0",             // weekday
      "CET-1CEST,M3.5,M10.5.0",               // missing weekday
      "CET-1CEST,J0,J100",                    // Julian day 0
      "CET-1CEST,J366,J100",                  // Julian day 366
      "CET-1CEST,366,100",                    // day of year 366
      "CET-1CEST,M3.5.0/168,M10.5.0",         // time above 167 hours
      "CET-1CEST,M3.5.0/,M10.5.0",            // empty time
      "CET-1CEST,M3.5.0,M10.5.0/3x",          // trailing text
      "CET-1CEST,M3.5.0,M10.5.0,M11.1.0",     // a third date
      "CET-1\nCEST,M3.5.0,M10.5.0",           // a newline
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      parse_tz_rule(text);
      ADD_FAILURE() << "accepted";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.category(), qv::ErrorCategory::ValueError);
      EXPECT_NE(std::string(e.what()).find("invalid TZ rule"), std::string::npos) << e.what();
    }
  }
}

TEST(TzRuleEval, ChangesAcrossYears) {
  struct Case {
    const char* rule;
    std::int64_t utc;
    std::int32_t offset;
    const char* abbrev;
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", secs_at(2050, 3, 27, 0, 59, 59), 3600, "CET"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", secs_at(2050, 3, 27, 1), 7200, "CEST"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", secs_at(2050, 10, 30, 0, 59, 59), 7200, "CEST"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", secs_at(2050, 10, 30, 1), 3600, "CET"},
      // Southern hemisphere: DST spans the new year.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", secs_at(2059, 12, 31, 23), 11 * 3600, "AEDT"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", secs_at(2060, 4, 3, 15, 59, 59), 11 * 3600, "AEDT"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", secs_at(2060, 4, 3, 16), 10 * 3600, "AEST"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", secs_at(2060, 10, 2, 16), 11 * 3600, "AEDT"},
      // Jn never counts February 29, n does: J60 is March 1, day 59 is February 29 in 2048.
      {"AAA0BBB,J60/0,J300/0", secs_at(2048, 2, 29, 23, 59, 59), 0, "AAA"},
      {"AAA0BBB,J60/0,J300/0", secs_at(2048, 3, 1), 3600, "BBB"},
      {"AAA0BBB,59/0,300/0", secs_at(2048, 2, 29), 3600, "BBB"},
      {"AAA0BBB,59/0,300/0", secs_at(2047, 2, 28, 23, 59, 59), 0, "AAA"},
      {"AAA0BBB,59/0,300/0", secs_at(2047, 3, 1), 3600, "BBB"},
      // A change at -1:00 falls on the evening before; at 26:00 on the day after.
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", secs_at(2050, 3, 27, 1), -3600, "-01"},
      {"IST-2IDT,M3.4.4/26,M10.5.0", secs_at(2050, 3, 24, 23, 59, 59), 7200, "IST"},
      {"IST-2IDT,M3.4.4/26,M10.5.0", secs_at(2050, 3, 25), 3 * 3600, "IDT"},
      // A change 167 hours after December 31 lands in the next January.
      {"AAA0BBB,M3.5.0/0,J365/167", secs_at(2051, 1, 6, 21, 59, 59), 3600, "BBB"},
      {"AAA0BBB,M3.5.0/0,J365/167", secs_at(2051, 1, 6, 22), 0, "AAA"},
      // DST all year (RFC 8536 3.3.1).
      {"EST5EDT4,0/0,J365/25", secs_at(2050, 1, 1, 5), -4 * 3600, "EDT"},
      {"EST5EDT4,0/0,J365/25", secs_at(2050, 12, 31, 23), -4 * 3600, "EDT"},
      {"EST5EDT4,0/0,J365/25", secs_at(2052, 1, 1, 4, 59, 59), -4 * 3600, "EDT"},
      {"JST-9", secs_at(2100, 7, 1), 9 * 3600, "JST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.utc));
    const TzRule rule = parse_tz_rule(c.rule);
    const TzRuleInfo info = tz_rule_info_at(rule, c.utc);
    EXPECT_EQ(info.offset, c.offset);
    EXPECT_EQ(tz_rule_abbrev(rule, info), c.abbrev);
  }
  // The ends of the nanosecond range.
  const TzRule paris = parse_tz_rule("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(tz_rule_info_at(paris, secs_at(2262, 4, 11, 23, 47, 16)).offset, 7200);
  EXPECT_EQ(tz_rule_info_at(paris, secs_at(1677, 9, 21)).offset, 7200);
}

// A small TZif v2 image: one transition, one type, the given footer.
std::string tzif_image(std::string_view footer_line, char version = '2', std::int64_t transition = 2140045200) {
  auto header = [&](std::uint32_t time_count, std::uint32_t leap_count) {
    std::string h = "TZif";
    h += version;
    h += std::string(15, '\0');
    const std::uint32_t counts[6] = {0, 0, leap_count, time_count, 1, 4};
    for (std::uint32_t v : counts) {
      for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((v >> shift) & 0xff);
    }
    return h;
  };
  const std::string type_and_chars = std::string("\0\0\x0e\x10\0\0", 6) + std::string("CET\0", 4);
  std::string out = header(0, 0) + type_and_chars;  // a v1 part without transitions
  out += header(1, 0);
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((transition >> shift) & 0xff);
  out += '\0';  // the transition's type
  out += type_and_chars;
  out += footer_line;
  return out;
}

TEST(TzifTail, ReadsFooterAndLastTransition) {
  const TzifTail tail = parse_tzif_tail(tzif_image("\nCET-1CEST,M3.5.0,M10.5.0/3\n"));
  EXPECT_EQ(tail.footer, "CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(tail.last_transition, 2140045200);
  EXPECT_FALSE(tail.has_leap_seconds);
  EXPECT_EQ(parse_tzif_tail(tzif_image("\n\n")).footer, "");  // an empty footer: no rule
  EXPECT_EQ(parse_tzif_tail(tzif_image("\nJST-9\n", '3', -1)).last_transition, -1);
  EXPECT_EQ(parse_tzif_tail(tzif_image("", '\0').substr(0, 44 + 10)).footer, "");  // version 1: no footer

  const std::string good = tzif_image("\nJST-9\n");
  const std::string malformed[] = {
      "",
      good.substr(0, 43),             // truncated header
      "TZix" + good.substr(4),        // magic
      tzif_image("\nJST-9\n", '1'),   // unknown version
      good.substr(0, 50),             // truncated v1 data
      good.substr(0, good.size() - 12),  // truncated v2 data
      tzif_image("\nJST-9"),          // footer not closed
      tzif_image("JST-9\n"),          // footer not opened
      tzif_image("\nJST-9\nX\n"),     // text after the footer
      tzif_image(""),                 // no footer at all
  };
  for (const std::string& bytes : malformed) {
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(parse_tzif_tail(bytes), qv::Error);
  }
}

// The footer rule must agree with the transitions the files list up to 2037: this checks
// the evaluation against real data, including negative and beyond-24-hour change times.
TEST(TzifTail, FooterAgreesWithListedTransitions) {
  const char* zones[] = {"Europe/Paris",     "America/New_York", "Australia/Sydney",  "Europe/Dublin",
                         "America/Nuuk",     "Asia/Jerusalem",   "America/Santiago",  "Pacific/Chatham",
                         "Australia/Lord_Howe", "Asia/Tokyo"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    std::FILE* file = std::fopen((std::string("/usr/share/zoneinfo/") + zone).c_str(), "rb");
    if (file == nullptr) GTEST_SKIP() << "no system zone files";
    std::string bytes;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);

    const TzifTail tail = parse_tzif_tail(bytes);
    ASSERT_TRUE(tail.last_transition.has_value());
    const TzRule rule = parse_tz_rule(tail.footer);
    const date::time_zone* tz = date::locate_zone(zone);
    int failures = 0;
    for (std::int64_t t = secs_at(2027, 1, 1); t < *tail.last_transition && failures < 3; t += 3 * 3600 + 7) {
      const date::sys_info listed = tz->get_info(date::sys_seconds{std::chrono::seconds{t}});
      const TzRuleInfo info = tz_rule_info_at(rule, t);
      if (listed.offset.count() != info.offset || listed.abbrev != tz_rule_abbrev(rule, info)) {
        ADD_FAILURE() << "at " << t << ": files say " << listed.offset.count() << " " << listed.abbrev
                      << ", the rule " << info.offset;
        ++failures;
      }
    }
  }
}

}  // namespace

}  // namespace tz_rule_test
