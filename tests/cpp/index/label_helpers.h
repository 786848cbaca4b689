// Short constructors of labels and label arrays for the index tests.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "index/index.h"
#include "types/index_label.h"

namespace qv::index::test {

using types::IndexLabel;
using types::IntervalClosed;
using types::IntervalSubtype;
using types::IntervalValue;
using types::NullKind;
using types::PeriodFreq;
using types::PeriodFreqKind;
using types::PeriodValue;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr std::int64_t kNaT = types::kNaT;

inline IndexLabel I(std::int64_t v) { return IndexLabel::int64(v); }
inline IndexLabel F(double v) { return IndexLabel::float64(v); }
inline IndexLabel S(std::string s) { return IndexLabel::utf8(std::move(s)); }
inline IndexLabel DT(std::int64_t ns) { return IndexLabel::datetime64(ns); }
inline IndexLabel TD(std::int64_t ns) { return IndexLabel::timedelta64(ns); }
inline IndexLabel B(bool b) { return IndexLabel::boolean(b); }
inline IndexLabel N(NullKind k = NullKind::Null) { return IndexLabel::null(k); }
inline IndexLabel P(std::int64_t ordinal, PeriodFreqKind kind, std::uint8_t anchor = 0) {
  return IndexLabel::period(PeriodValue{ordinal, PeriodFreq{kind, anchor}});
}
inline IndexLabel IV(double l, double r, IntervalClosed c = IntervalClosed::Right,
                     IntervalSubtype st = IntervalSubtype::Float64) {
  return IndexLabel::interval(IntervalValue{l, r, c, st});
}

inline std::vector<std::string> texts_of(const Index& index) {
  std::vector<std::string> out;
  for (const IndexLabel& l : index.labels().values()) out.push_back(types::index_label_debug_fmt(l));
  return out;
}

inline std::vector<std::string> debug_texts(const std::vector<IndexLabel>& labels) {
  std::vector<std::string> out;
  for (const IndexLabel& l : labels) out.push_back(types::index_label_debug_fmt(l));
  return out;
}

}  // namespace qv::index::test
