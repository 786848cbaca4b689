#include "types/zone.h"

#include <absl/container/flat_hash_map.h>
#include <absl/time/civil_time.h>
#include <absl/time/time.h>
#include <fmt/format.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <span>
#include <vector>

#include "types/calendar.h"
#include "types/once_cell.h"
#include "types/scalar_parse.h"
#include "types/number_basics.h"

namespace qv::types {

// ---- TzError ----

TzError TzError::unknown(std::string zone_text) {
  std::string message = "'" + zone_text + "'";
  return TzError(Kind::Unknown, ErrorCategory::KeyError, std::move(message), std::move(zone_text));
}

TzError TzError::non_existent(std::string time_text) {
  std::string message = time_text;
  return TzError(Kind::NonExistent, ErrorCategory::ValueError, std::move(message), std::move(time_text));
}

TzError TzError::ambiguous(std::string time_text) {
  std::string message =
      fmt::format("Cannot infer dst time from {}, try using the 'ambiguous' argument", time_text);
  return TzError(Kind::Ambiguous, ErrorCategory::ValueError, std::move(message), std::move(time_text));
}

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// ---- the zone list ----

// A change of offset in wall seconds: the clock leaves `from` and goes on at `to`.
struct WallChange {
  std::int64_t from;
  std::int64_t to;
};

// A loaded zone. Its changes bound the runs of a sequence (below); abseil checks on
// loading that their wall times are in order.
struct ZoneRules {
  absl::TimeZone tz;
  std::vector<WallChange> changes;  // every change up to the end of the nanosecond range
};

struct ZoneEntry {
  std::string name;
  qv::OnceCell<std::optional<ZoneRules>> rules;  // read on first use; none when the file does not load
};

// Exact zone name → its entry. Every name is checked here before abseil is asked
// anything, so a zone text never becomes a file path: a zone file is read only under a
// name found here, which was taken from the zone folder itself.
struct ZoneTable {
  std::vector<ZoneEntry> entries;  // sized once: the map points into it
  absl::flat_hash_map<std::string, const ZoneEntry*> by_name;
};

// The zone folder (the uclibc one where a system has it, as tz libraries look there first).
const std::string& tzdb_directory() {
  static const qv::OnceCell<std::string> cell;
  return cell.get_or_init([] {
    struct stat sb {};
    if (::stat("/usr/share/zoneinfo/uclibc", &sb) == 0 && S_ISDIR(sb.st_mode)) {
      return std::string("/usr/share/zoneinfo/uclibc");
    }
    return std::string("/usr/share/zoneinfo");
  });
}

// The folder's data files and alias trees, which are not zones. "localtime" is the
// machine's own setting linked into the folder, not a zone name.
bool is_zone_file_name(std::string_view file) {
  static constexpr std::string_view kNotZones[] = {
      "Factory", "iso3166.tab", "right", "+VERSION", "version", "zone.tab", "zone1970.tab", "tzdata.zi",
      "leapseconds", "leap-seconds.list"};
  if (file.empty() || file.front() == '.' || file.starts_with("posix")) return false;
  return std::find(std::begin(kNotZones), std::end(kNotZones), file) == std::end(kNotZones);
}

// Every file under the folder (links followed), by its path relative to the folder.
std::vector<std::string> list_zone_names(const std::string& root) {
  std::vector<std::string> names;
  std::deque<std::string> folders{root};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.front());
    folders.pop_front();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* item = ::readdir(dir)) {
      const std::string_view file = item->d_name;
      if (!is_zone_file_name(file)) continue;
      std::string path = folder + "/" + std::string(file);
      struct stat sb {};
      if (::stat(path.c_str(), &sb) != 0) continue;  // a dangling link
      if (S_ISDIR(sb.st_mode)) {
        folders.push_back(std::move(path));
      } else if (folder != root || file != "localtime") {
        names.push_back(path.substr(root.size() + 1));
      }
    }
    ::closedir(dir);
  }
  return names;
}

const ZoneTable& zone_table() {
  static const qv::OnceCell<ZoneTable> cell;
  return cell.get_or_init([] {
    const std::string& root = tzdb_directory();
    struct stat sb {};
    if (::stat(root.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
      throw qv::Error(ErrorCategory::ValueError,
                      fmt::format("the time-zone database could not be loaded: no folder {}", root));
    }
    std::vector<std::string> names = list_zone_names(root);
    ZoneTable table;
    table.entries = std::vector<ZoneEntry>(names.size());
    table.by_name.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      ZoneEntry& entry = table.entries[i];
      entry.name = std::move(names[i]);
      table.by_name.emplace(entry.name, &entry);
    }
    return table;
  });
}

const ZoneEntry* find_zone(std::string_view name) {
  const ZoneTable& table = zone_table();
  auto it = table.by_name.find(absl::string_view(name.data(), name.size()));
  return it == table.by_name.end() ? nullptr : it->second;
}

const ZoneEntry& named_zone(const ZoneSpec& zone) {
  const ZoneEntry* entry = find_zone(zone.name);
  if (entry == nullptr) throw TzError::unknown(zone.name);
  return *entry;
}

// A name from the zone table is a relative path found in the folder; one that could
// climb out of it is refused all the same.
bool is_plain_zone_path(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

constexpr absl::CivilSecond kCivilEpoch(1970, 1, 1, 0, 0, 0);

// Every offset ever in force lies within ±16h, so two offsets differ by less than this;
// a wall time this far inside its interval cannot be read with any other interval.
constexpr std::int64_t kRunMargin = 2 * 86400;

// Run limits where a zone has no change before or after: past the nanosecond range.
constexpr std::int64_t kFarSeconds = std::int64_t{1} << 55;

// Abseil is given the file's full path: by bare name it would read $TZDIR's folder
// instead of the listed one.
std::optional<ZoneRules> load_zone(const std::string& name) {
  if (!is_plain_zone_path(name)) return std::nullopt;
  ZoneRules rules;
  if (!absl::LoadTimeZone(tzdb_directory() + "/" + name, &rules.tz)) return std::nullopt;
  constexpr std::int64_t kLastWall = kI64Max / kNanosPerSecond + kRunMargin;
  absl::Time t = absl::InfinitePast();
  absl::TimeZone::CivilTransition change;
  while (rules.tz.NextTransition(t, &change)) {
    const WallChange wall{change.from - kCivilEpoch, change.to - kCivilEpoch};
    if (std::min(wall.from, wall.to) > kLastWall) break;
    rules.changes.push_back(wall);
    t = rules.tz.At(change.to).trans;  // the change's instant
  }
  return rules;
}

// A listed file that is not a readable zone is an unknown zone.
const ZoneRules& zone_rules(const ZoneEntry& zone) {
  const std::optional<ZoneRules>& rules = zone.rules.get_or_init([&zone] { return load_zone(zone.name); });
  if (!rules) throw TzError::unknown(zone.name);
  return *rules;
}

// ---- small arithmetic ----

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kI64Max : kI64Min;
  return sum;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t diff;
  if (__builtin_sub_overflow(a, b, &diff)) return b < 0 ? kI64Max : kI64Min;
  return diff;
}

// Floored seconds of a nanosecond value; exact for the whole 64-bit range.
std::int64_t floor_seconds(std::int64_t ns) {
  std::int64_t q = ns / kNanosPerSecond;
  if (ns % kNanosPerSecond < 0) --q;
  return q;
}

std::string offset_text(std::int32_t seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const std::int32_t magnitude = seconds < 0 ? -seconds : seconds;
  std::string out = fmt::format("UTC{}{:02}:{:02}", sign, magnitude / 3600, magnitude % 3600 / 60);
  if (magnitude % 60 != 0) out += fmt::format(":{:02}", magnitude % 60);
  return out;
}

// The wall-clock text of error messages: "2024-03-31 02:30:00", with .mmm, .uuuuuu or
// .nnnnnnnnn when the value has a sub-second part.
std::string wall_time_text(std::int64_t wall_ns) {
  const std::int64_t secs = floor_seconds(wall_ns);
  const std::int64_t sub = wall_ns - secs * kNanosPerSecond;  // no overflow: |secs × 10⁹| ≤ |wall_ns| + 10⁹
  std::int64_t day = secs / 86400;
  std::int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    --day;
  }
  const CivilDate date = civil_from_days(day);
  std::string out = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, sod / 3600,
                                sod % 3600 / 60, sod % 60);
  if (sub != 0) {
    if (sub % 1'000'000 == 0) {
      out += fmt::format(".{:03}", sub / 1'000'000);
    } else if (sub % 1000 == 0) {
      out += fmt::format(".{:06}", sub / 1000);
    } else {
      out += fmt::format(".{:09}", sub);
    }
  }
  return out;
}

// wall − offset, or none when it leaves the 64-bit range.
std::optional<std::int64_t> apply_offset(std::int64_t wall_ns, std::int64_t offset_seconds) {
  std::int64_t shift;
  std::int64_t instant;
  if (__builtin_mul_overflow(offset_seconds, kNanosPerSecond, &shift)) return std::nullopt;
  if (__builtin_sub_overflow(wall_ns, shift, &instant)) return std::nullopt;
  return instant;
}

// Abseil applies the zone file's footer rule past its last listed transition.
std::int32_t named_offset_seconds(const ZoneEntry& zone, std::int64_t secs, std::string* abbrev) {
  const absl::TimeZone::CivilInfo info = zone_rules(zone).tz.At(absl::FromUnixSeconds(secs));
  if (abbrev != nullptr) *abbrev = info.zone_abbr;
  return info.offset;
}

std::int32_t named_offset_at(const ZoneEntry& zone, std::int64_t instant_ns) {
  return named_offset_seconds(zone, floor_seconds(instant_ns), nullptr);
}

// Wall-clock offsets of a named zone: one, two (repeated time) or none (skipped time).
struct WallOffsets {
  int count = 0;
  std::int64_t first = 0;   // the offset in force before the change
  std::int64_t second = 0;  // the offset after it
};

// Wall seconds [lo, hi) that all read uniquely with one offset: a sequence reuses the
// answer while its values stay inside.
struct WallRun {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::int64_t offset = 0;
};

absl::CivilSecond civil_second_of(std::int64_t wall_secs) {
  const std::int64_t day = floor_div(wall_secs, 86400);
  const std::int64_t sod = wall_secs - day * 86400;
  const CivilDate date = civil_from_days(day);
  return absl::CivilSecond(date.year, date.month, date.day, sod / 3600, sod % 3600 / 60, sod % 60);
}

// `run` is set (hi > lo) only for a unique reading.
WallOffsets named_wall_offsets(const ZoneEntry& zone, std::int64_t wall_ns, WallRun* run = nullptr) {
  const std::int64_t wall = floor_seconds(wall_ns);
  const ZoneRules& rules = zone_rules(zone);
  const absl::TimeZone::TimeInfo info = rules.tz.At(civil_second_of(wall));
  WallOffsets out;
  // pre reads the wall time with the offset before the change, post with the one after.
  out.first = wall - absl::ToUnixSeconds(info.pre);
  out.second = wall - absl::ToUnixSeconds(info.post);
  switch (info.kind) {
    case absl::TimeZone::TimeInfo::UNIQUE: out.count = 1; break;
    case absl::TimeZone::TimeInfo::REPEATED: out.count = 2; break;
    default: out.count = 0; break;
  }
  if (run != nullptr && out.count == 1) {
    // A unique wall time lies between the `to` of the last change and the `from` of the
    // next; the next change's `to` is past it (or the time would repeat).
    const std::vector<WallChange>& changes = rules.changes;
    const auto next = std::upper_bound(changes.begin(), changes.end(), wall,
                                       [](std::int64_t w, const WallChange& c) { return w < c.to; });
    run->offset = out.first;
    run->lo = next == changes.begin() ? -kFarSeconds : std::prev(next)->to + kRunMargin;
    run->hi = next == changes.end() ? kFarSeconds : next->from - kRunMargin;
    if (wall < run->lo || wall >= run->hi) run->hi = run->lo;
  }
  return out;
}

// First instant of the offset in force after a skipped wall time, found by halving the
// span between the two candidate instants.
std::int64_t transition_after_gap(const ZoneSpec& zone, std::int64_t wall_ns) {
  const std::int64_t before = zone_offset_at(zone, saturating_sub(wall_ns, kNanosPerDay));
  const std::int64_t after = zone_offset_at(zone, saturating_add(wall_ns, kNanosPerDay));
  const std::int64_t w = saturating_sub(wall_ns, before * kNanosPerSecond);
  const std::int64_t b = saturating_sub(wall_ns, after * kNanosPerSecond);
  std::int64_t hi = std::max(w, b);
  std::int64_t lo = std::min(w, b);
  const std::int32_t target = zone_offset_at(zone, hi);
  // The candidates lie within a few days of each other: the span cannot overflow.
  std::int64_t span = hi - lo;
  while (span > 1) {
    span /= 2;
    const std::int64_t mid = lo + span;
    if (zone_offset_at(zone, mid) == target) {
      hi = mid;
    } else {
      lo = mid;
      span = hi - mid;
    }
  }
  return hi;
}

}  // namespace

// ---- zone texts ----

std::optional<ZoneSpec> zone_spec_of_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t == "Z" || t == "UTC") return ZoneSpec::fixed(0);
  std::string_view offset_part = t;
  if (t.size() > 3 && t.substr(0, 3) == "UTC" && (t[3] == '+' || t[3] == '-')) offset_part = t.substr(3);
  const UtcOffsetText shape = read_utc_offset(offset_part);
  if (shape.shaped) {
    if (!shape.in_range) return std::nullopt;
    return ZoneSpec::fixed(shape.seconds);
  }
  if (find_zone(t) == nullptr) return std::nullopt;
  return ZoneSpec::named(std::string(t));
}

ZoneSpec parse_zone_text(std::string_view text) {
  if (std::optional<ZoneSpec> zone = zone_spec_of_text(text)) return *std::move(zone);
  throw TzError::unknown(std::string(trim_white_space(text)));
}

std::string canonical_zone_name(std::string_view text) {
  const ZoneSpec zone = parse_zone_text(text);
  if (!zone.is_fixed()) return zone.name;
  if (zone.offset_seconds == 0) return "UTC";
  return offset_text(zone.offset_seconds);
}

std::optional<std::int32_t> fixed_offset_seconds(std::string_view text) {
  if (text == "UTC") return 0;
  std::string_view rest = text;
  if (rest.size() >= 3 && rest.substr(0, 3) == "UTC") rest = rest.substr(3);
  const UtcOffsetText shape = read_utc_offset(rest);
  if (!shape.in_range) return std::nullopt;
  return shape.seconds;
}

// ---- offsets and display ----

std::int32_t zone_offset_at(const ZoneSpec& zone, std::int64_t instant_ns) {
  if (zone.is_fixed()) return zone.offset_seconds;
  return named_offset_at(named_zone(zone), instant_ns);
}

std::int32_t zone_offset_for_text(std::string_view text, std::int64_t instant_ns) {
  return zone_offset_at(parse_zone_text(text), instant_ns);
}

std::int64_t utc_to_wall_clock(std::string_view text, std::int64_t instant_ns) {
  if (instant_ns == kNaT) return kNaT;
  const std::int64_t offset = zone_offset_for_text(text, instant_ns);
  return saturating_add(instant_ns, offset * kNanosPerSecond);
}

std::string zone_display_text(std::string_view text, std::int64_t instant_ns) {
  const ZoneSpec zone = parse_zone_text(text);
  if (zone.is_fixed()) return zone.offset_seconds == 0 ? std::string("UTC") : offset_text(zone.offset_seconds);
  std::string abbrev;
  named_offset_seconds(named_zone(zone), floor_seconds(instant_ns), &abbrev);
  if (abbrev.empty()) return zone.name;
  return abbrev;
}

// ---- localisation ----

namespace {

WallOffsets wall_offsets_of(const ZoneSpec& zone, const ZoneEntry* entry, std::int64_t wall_ns) {
  if (entry == nullptr) {
    WallOffsets fixed;
    fixed.count = 1;
    fixed.first = zone.offset_seconds;
    return fixed;
  }
  return named_wall_offsets(*entry, wall_ns);
}

std::int64_t localize_one(const ZoneSpec& zone, const ZoneEntry* entry, std::int64_t wall_ns,
                          std::uint8_t ambiguous, std::uint8_t nonexistent, std::int64_t shift_ns);

// One wall value of a resolved zone (not NaT), read with its offsets. `entry` is null
// for a fixed offset.
std::int64_t localize_read(const ZoneSpec& zone, const ZoneEntry* entry, std::int64_t wall_ns,
                           const WallOffsets& offsets, std::uint8_t ambiguous, std::uint8_t nonexistent,
                           std::int64_t shift_ns) {
  if (offsets.count == 1) {
    if (std::optional<std::int64_t> instant = apply_offset(wall_ns, offsets.first)) return *instant;
    throw TzError::non_existent(wall_time_text(wall_ns));
  }

  if (offsets.count == 2) {
    switch (ambiguous) {
      case 1:
      case 2: {
        const std::optional<std::int64_t> a = apply_offset(wall_ns, offsets.first);
        const std::optional<std::int64_t> b = apply_offset(wall_ns, offsets.second);
        if (!a || !b) throw TzError::non_existent(wall_time_text(wall_ns));
        return ambiguous == 1 ? std::min(*a, *b) : std::max(*a, *b);
      }
      case 3: return kNaT;
      // Raise, and Infer of a value whose neighbours are not known.
      default: throw TzError::ambiguous(wall_time_text(wall_ns));
    }
  }

  switch (nonexistent) {
    case 0: throw TzError::non_existent(wall_time_text(wall_ns));
    case 3: return kNaT;
    case 4: {
      std::int64_t shifted;
      if (__builtin_add_overflow(wall_ns, shift_ns, &shifted)) throw TzError::non_existent(wall_time_text(wall_ns));
      if (shifted == kNaT) throw TzError::non_existent(wall_time_text(wall_ns));
      return localize_one(zone, entry, shifted, ambiguous, 0, 0);
    }
    case 1: return transition_after_gap(zone, wall_ns);
    default: return saturating_sub(transition_after_gap(zone, wall_ns), 1);  // 2: the last instant before the gap
  }
}

std::int64_t localize_one(const ZoneSpec& zone, const ZoneEntry* entry, std::int64_t wall_ns,
                          std::uint8_t ambiguous, std::uint8_t nonexistent, std::int64_t shift_ns) {
  return localize_read(zone, entry, wall_ns, wall_offsets_of(zone, entry, wall_ns), ambiguous, nonexistent,
                       shift_ns);
}

// A named zone over a whole sequence. The zone changes offset a few times a year, so
// the unique-reading runs met so far are kept sorted and each value looks up its run
// (the last one first: sorted values stay in it); only values outside every known run,
// and every skipped or repeated time, go through the full reading.
void localize_named_runs(const ZoneSpec& zone, const ZoneEntry& entry, std::span<const std::int64_t> wall,
                         std::span<std::int64_t> out, std::uint8_t ambiguous, std::uint8_t nonexistent,
                         std::int64_t shift_ns) {
  std::vector<WallRun> runs;  // disjoint, sorted by lo
  WallRun last;               // empty until the first unique reading
  // The last run in nanoseconds, so that values inside it need no division: [lo, hi)
  // seconds is [lo × 10⁹, hi × 10⁹) nanoseconds, saturated at the ends of the range.
  std::int64_t last_lo_ns = 0;
  std::int64_t last_hi_ns = 0;
  std::int64_t last_shift_ns = 0;
  auto to_ns = [](std::int64_t secs) {
    std::int64_t ns;
    if (__builtin_mul_overflow(secs, kNanosPerSecond, &ns)) return secs < 0 ? kNaT + 1 : kI64Max;
    return ns == kNaT ? kNaT + 1 : ns;  // NaT never falls inside a run
  };
  for (std::size_t i = 0; i < wall.size(); ++i) {
    const std::int64_t w = wall[i];
    if (w >= last_lo_ns && w < last_hi_ns) {
      std::int64_t instant;
      if (!__builtin_sub_overflow(w, last_shift_ns, &instant)) {
        out[i] = instant;
        continue;
      }
    }
    if (w == kNaT) continue;
    const std::int64_t secs = floor_seconds(w);
    const WallRun* hit = nullptr;
    if (secs >= last.lo && secs < last.hi) {
      hit = &last;
    } else if (!runs.empty()) {
      auto it = std::upper_bound(runs.begin(), runs.end(), secs,
                                 [](std::int64_t s, const WallRun& r) { return s < r.lo; });
      if (it != runs.begin() && secs < std::prev(it)->hi) {
        last = *std::prev(it);
        hit = &last;
      }
    }
    if (hit == nullptr) {
      WallRun run;
      const WallOffsets offsets = named_wall_offsets(entry, w, &run);
      if (offsets.count != 1 || run.hi <= run.lo) {
        // Near a change, or in one: this reading serves the value.
        out[i] = localize_read(zone, &entry, w, offsets, ambiguous, nonexistent, shift_ns);
        continue;
      }
      auto at = std::upper_bound(runs.begin(), runs.end(), run.lo,
                                 [](std::int64_t s, const WallRun& r) { return s < r.lo; });
      runs.insert(at, run);
      last = run;
      hit = &last;
    }
    if (hit != nullptr) {
      last_lo_ns = to_ns(last.lo);
      last_hi_ns = last.hi == kI64Max ? kI64Max : to_ns(last.hi);
      last_shift_ns = last.offset * kNanosPerSecond;  // |offset| < 1 day: no overflow
      if (std::optional<std::int64_t> instant = apply_offset(w, hit->offset)) {
        out[i] = *instant;
        continue;
      }
    }
    out[i] = localize_one(zone, &entry, w, ambiguous, nonexistent, shift_ns);
  }
}

// Option codes come from the Python layer's mapping; an unknown code is refused rather
// than read as NaT.
void check_policy_codes(std::uint8_t ambiguous, std::uint8_t nonexistent) {
  if (ambiguous > 4) {
    throw qv::Error(ErrorCategory::ValueError, fmt::format("unsupported 'ambiguous' option code {}", ambiguous));
  }
  if (nonexistent > 4) {
    throw qv::Error(ErrorCategory::ValueError,
                    fmt::format("unsupported 'nonexistent' option code {}", nonexistent));
  }
}

}  // namespace

std::int64_t tz_localize_nanos(std::string_view zone_text, std::int64_t wall_ns, std::uint8_t ambiguous,
                               std::uint8_t nonexistent, std::int64_t shift_ns) {
  if (wall_ns == kNaT) return kNaT;
  check_policy_codes(ambiguous, nonexistent);
  const ZoneSpec zone = parse_zone_text(zone_text);
  const ZoneEntry* entry = zone.is_fixed() ? nullptr : &named_zone(zone);
  return localize_one(zone, entry, wall_ns, ambiguous, nonexistent, shift_ns);
}

std::int64_t tz_localize_raise(std::string_view zone_text, std::int64_t wall_ns) {
  return tz_localize_nanos(zone_text, wall_ns, 0, 0, 0);
}

std::int64_t tz_localize_nanos(std::string_view zone_text, std::int64_t wall_ns, AmbiguousPolicy ambiguous,
                               NonexistentPolicy nonexistent) {
  return tz_localize_nanos(zone_text, wall_ns, static_cast<std::uint8_t>(ambiguous),
                           static_cast<std::uint8_t>(nonexistent.kind), nonexistent.delta_ns);
}

std::int64_t tz_localize_default(std::string_view zone_text, std::int64_t wall_ns) {
  return tz_localize_raise(zone_text, wall_ns);
}

std::vector<std::int64_t> tz_localize_sequence(std::string_view zone_text, std::span<const std::int64_t> wall,
                                               AmbiguousPolicy ambiguous, NonexistentPolicy nonexistent) {
  const auto amb = static_cast<std::uint8_t>(ambiguous);
  const auto nx = static_cast<std::uint8_t>(nonexistent.kind);
  check_policy_codes(amb, nx);
  std::vector<std::int64_t> out(wall.size(), kNaT);
  bool any_value = false;
  for (const std::int64_t w : wall) any_value |= w != kNaT;
  if (!any_value) return out;  // NaT passes through before the zone is looked at
  const ZoneSpec zone = parse_zone_text(zone_text);
  const ZoneEntry* entry = zone.is_fixed() ? nullptr : &named_zone(zone);

  if (entry == nullptr) {
    for (std::size_t i = 0; i < wall.size(); ++i) {
      if (wall[i] != kNaT) out[i] = localize_one(zone, entry, wall[i], amb, nx, nonexistent.delta_ns);
    }
    return out;
  }
  if (ambiguous != AmbiguousPolicy::Infer) {
    localize_named_runs(zone, *entry, wall, out, amb, nx, nonexistent.delta_ns);
    return out;
  }

  // Inference: within a run of repeated wall times the clock goes back exactly once,
  // where the zone left daylight time; the values before that step are the earlier
  // readings, the rest the later ones. No step, or more than one, cannot be read.
  std::vector<std::uint8_t> policy(wall.size(), 0);  // 1 earlier, 2 later for repeated times
  std::size_t i = 0;
  while (i < wall.size()) {
    if (wall[i] == kNaT || wall_offsets_of(zone, entry, wall[i]).count != 2) {
      ++i;
      continue;
    }
    std::vector<std::size_t> run;  // positions of the repeated times, NaT skipped
    std::size_t j = i;
    for (; j < wall.size(); ++j) {
      if (wall[j] == kNaT) continue;
      if (wall_offsets_of(zone, entry, wall[j]).count != 2) break;
      run.push_back(j);
    }
    std::size_t switch_at = run.size();
    for (std::size_t k = 1; k < run.size(); ++k) {
      if (wall[run[k]] > wall[run[k - 1]]) continue;
      if (switch_at != run.size()) throw TzError::ambiguous(wall_time_text(wall[run[k]]));
      switch_at = k;
    }
    if (switch_at == run.size()) throw TzError::ambiguous(wall_time_text(wall[run.front()]));
    for (std::size_t k = 0; k < run.size(); ++k) policy[run[k]] = k < switch_at ? 1 : 2;
    i = j;
  }
  for (std::size_t k = 0; k < wall.size(); ++k) {
    if (wall[k] == kNaT) continue;
    const std::uint8_t use = policy[k] != 0 ? policy[k] : amb;
    out[k] = localize_one(zone, entry, wall[k], use, nx, nonexistent.delta_ns);
  }
  return out;
}

}  // namespace qv::types
