// One text form for the frames, columns and cells the reader tests compare, so a whole
// frame compares in one EXPECT_EQ and every reader test reads the same way.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "index/index.h"
#include "io/io_error.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/scalar_display.h"

namespace qv::io::test_text {

// A cell: missing as NaN, ints plainly, floats in shortest round-trip form, texts quoted
// (so the text "NaN" or "1,5" stays apart from a number or two cells), datetimes as their
// nanoseconds, the rest as displayed.
inline std::string cell_text(const types::Scalar& v) {
  if (v.is_missing()) return "NaN";
  if (v.is(types::ScalarTag::Float64)) return fmt::format("{}", v.as_f64());
  if (v.is(types::ScalarTag::Utf8)) return "'" + v.as_utf8() + "'";
  if (v.is(types::ScalarTag::Datetime64)) return std::to_string(v.as_datetime_ns());
  return types::scalar_to_string(v);
}

// A lone scalar, its kind first as no dtype shows it: "int:5", "float:2.5", "text:'x'",
// "bool:True", "dt:<ns>"; missing ones by their kind: "NaN", "None", "NaT".
inline std::string scalar_text(const types::Scalar& v) {
  if (v.is(types::ScalarTag::Null)) {
    switch (v.null_kind()) {
      case types::NullKind::NaN: return "NaN";
      case types::NullKind::NaT: return "NaT";
      default: return "None";
    }
  }
  if (v.is_missing()) return v.is(types::ScalarTag::Datetime64) ? "NaT" : "NaN";
  switch (v.tag()) {
    case types::ScalarTag::Bool: return "bool:" + cell_text(v);
    case types::ScalarTag::Int64: return "int:" + cell_text(v);
    case types::ScalarTag::Float64: return "float:" + cell_text(v);
    case types::ScalarTag::Utf8: return "text:" + cell_text(v);
    case types::ScalarTag::Datetime64: return "dt:" + cell_text(v);
    default: return "other:" + cell_text(v);
  }
}

// The scalar at one row of the named column, or "<no column>" / "<no row>".
inline std::string scalar_text(const frame::DataFrame& f, const std::string& column, std::uint64_t row) {
  const columnar::Column* c = frame::frame_column(f, column);
  if (c == nullptr) return "<no column>";
  const std::optional<types::Scalar> v = columnar::column_scalar_at(*c, row);
  return v ? scalar_text(*v) : "<no row>";
}

// An index label by the same rules as a cell.
inline std::string label_text(const types::IndexLabel& l) {
  if (l.is(types::IndexLabelKind::Null)) return "NaN";
  if (l.is(types::IndexLabelKind::Utf8)) return "'" + l.as_utf8() + "'";
  return types::label_to_string(l);
}

// "dtype=v,v".
inline std::string column_text(const columnar::Column& c) {
  std::string out = std::string(types::dtype_name(c.dtype())) + "=";
  bool first = true;
  for (const types::Scalar& v : columnar::column_values(c)) {
    out += (first ? "" : ",") + cell_text(v);
    first = false;
  }
  return out;
}

// The named column's text, or "missing column <name>".
inline std::string column_text(const frame::DataFrame& f, const std::string& name) {
  const columnar::Column* c = frame::frame_column(f, name);
  return c == nullptr ? "missing column " + name : column_text(*c);
}

// "labels | name:dtype=v,v | ...", with " multi" after the labels of a row MultiIndex.
inline std::string frame_text(const frame::DataFrame& f) {
  std::string out;
  bool first = true;
  for (const auto& l : index::index_values_slice(f.index)) {
    out += (first ? "" : ",") + label_text(l);
    first = false;
  }
  if (f.row_multiindex) out += " multi";
  for (const std::string& name : frame::frame_column_names_owned(f)) {
    out += " | " + name + ":" + column_text(*frame::frame_column(f, name));
  }
  return out;
}

// Two reads of one text must agree to the byte: same names, dtypes and values.
inline void expect_same_frame(const frame::DataFrame& a, const frame::DataFrame& b, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const auto* x = frame::frame_column(a, name);
    const auto* y = frame::frame_column(b, name);
    ASSERT_TRUE(x != nullptr && y != nullptr) << name;
    EXPECT_EQ(x->dtype(), y->dtype()) << name;
  }
  EXPECT_TRUE(frame::frame_equals(a, b));
}

// Empty when equal; else what differs first, for the agreement tests of the reading
// roads. Floats compare by bits, missing values by kind.
inline std::string frame_difference(const frame::DataFrame& a, const frame::DataFrame& b) {
  const auto na = frame::frame_column_names_owned(a);
  const auto nb = frame::frame_column_names_owned(b);
  if (na != nb) return "column names differ";
  for (const auto& name : na) {
    const auto* x = frame::frame_column(a, name);
    const auto* y = frame::frame_column(b, name);
    if (x == nullptr || y == nullptr) return "column missing: " + name;
    if (!(x->dtype() == y->dtype())) return "dtype of " + name;
    if (columnar::column_len(*x) != columnar::column_len(*y)) return "length of " + name;
    for (std::uint64_t r = 0; r < columnar::column_len(*x); ++r) {
      const auto sx = columnar::column_scalar_at(*x, r);
      const auto sy = columnar::column_scalar_at(*y, r);
      std::ostringstream where;
      where << name << " row " << r;
      if (sx.has_value() != sy.has_value()) return "presence at " + where.str();
      if (!sx) continue;
      if (sx->tag() != sy->tag()) return "kind at " + where.str();
      if (sx->is(types::ScalarTag::Float64)) {
        if (std::bit_cast<std::uint64_t>(sx->as_f64()) != std::bit_cast<std::uint64_t>(sy->as_f64())) {
          where << ": " << std::hexfloat << sx->as_f64() << " vs " << sy->as_f64();
          return "float bits at " + where.str();
        }
      } else if (!(types::scalar_key(*sx) == types::scalar_key(*sy))) {
        return "value at " + where.str();
      }
    }
  }
  if (!frame::frame_equals(a, b)) return "labels or values differ";
  return {};
}

// A frame or the error's text.
struct Outcome {
  std::optional<frame::DataFrame> frame;
  std::string error;
};

template <class F>
Outcome outcome_of(F&& read) {
  try {
    return Outcome{read(), {}};
  } catch (const IoError& e) {
    return Outcome{std::nullopt, e.what()};
  }
}

inline std::string outcome_difference(const Outcome& a, const Outcome& b) {
  if (a.frame.has_value() != b.frame.has_value()) {
    return "one failed: '" + a.error + "' vs '" + b.error + "'";
  }
  if (!a.frame) return a.error == b.error ? std::string{} : "errors: " + a.error + " | " + b.error;
  return frame_difference(*a.frame, *b.frame);
}

}  // namespace qv::io::test_text
