#include "io/csv_inference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/validity.h"
#include "io/csv_field_parse.h"
#include "io/io_error.h"
#include "io/read_frame_helpers.h"
#include "types/error.h"
#include "types/scalar_parse.h"
#include "types/types_error.h"

namespace qv::io {

namespace {
namespace csv_inference_local {

// Beyond 2^53 a double no longer holds every integer.
constexpr std::uint64_t kExactLimit = 9007199254740992ULL;

enum class FieldClass : std::uint8_t { Missing, Integer, Float, Boolean, Text };

struct Classified {
  FieldClass kind = FieldClass::Text;
  std::int64_t integer = 0;
  double real = 0.0;
  bool boolean = false;
};

bool is_wide(std::int64_t v) {
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return magnitude > kExactLimit;
}

// Printable ASCII at both ends means there is nothing to trim; only other fields pay for the
// Unicode white-space scan.
std::string_view trimmed(std::string_view field) {
  if (field.empty()) return field;
  const auto first = static_cast<unsigned char>(field.front());
  const auto last = static_cast<unsigned char>(field.back());
  if (first > 0x20 && first < 0x7F && last > 0x20 && last < 0x7F) return field;
  return types::trim_white_space(field);
}

// The longest missing-value text is "#N/A N/A"; all of them start with one of these bytes.
bool may_be_na_text(std::string_view field) {
  if (field.empty()) return true;
  if (field.size() > 8) return false;
  switch (field.front()) {
    case '#':
    case '-':
    case '1':
    case '<':
    case 'N':
    case 'n':
      return true;
    default:
      return false;
  }
}

bool is_bool_text(std::string_view field, bool& value) {
  if (field.size() == 4 && types::equals_ignore_ascii_case(field, "true")) {
    value = true;
    return true;
  }
  if (field.size() == 5 && types::equals_ignore_ascii_case(field, "false")) {
    value = false;
    return true;
  }
  return false;
}

// Integers are disjoint from the missing-value texts, so testing them first keeps the
// common case to one pass over the bytes.
Classified classify(std::string_view field) {
  Classified out;
  const std::string_view t = trimmed(field);
  if (const std::optional<std::int64_t> i = types::parse_decimal_int64(t)) {
    out.kind = FieldClass::Integer;
    out.integer = *i;
    return out;
  }
  if (may_be_na_text(field) && is_default_na_text(field)) {
    out.kind = FieldClass::Missing;
    return out;
  }
  if (const std::optional<double> number = read_csv_float(t, t.size() == field.size())) {
    out.kind = FieldClass::Float;
    out.real = *number;
    return out;
  }
  if (is_bool_text(field, out.boolean)) {
    out.kind = FieldClass::Boolean;
    return out;
  }
  return out;
}

// The flags list appears with the first missing value, 1 for every row before it.
void push_flag(std::vector<std::uint8_t>& flags, bool& has_flags, std::size_t rows_before, std::uint8_t flag) {
  if (!has_flags) {
    if (flag == 1) return;
    flags.assign(rows_before, 1);
    has_flags = true;
  }
  flags.push_back(flag);
}

// Flags of two sides one after the other; a side without a list counts as all present.
void concat_flags(std::vector<std::uint8_t>& flags, bool& has_flags, std::size_t rows_before,
                  const std::vector<std::uint8_t>& more, bool more_has, std::size_t more_rows) {
  if (!has_flags && !more_has) return;
  if (!has_flags) {
    flags.assign(rows_before, 1);
    has_flags = true;
  }
  if (more_has) {
    flags.insert(flags.end(), more.begin(), more.end());
  } else {
    flags.insert(flags.end(), more_rows, 1);
  }
}

InferFloat64 float_from_ints_nearest(InferInt64&& ints) {
  InferFloat64 out;
  out.values.reserve(std::max(ints.values.capacity(), ints.values.size() + 1));
  for (std::size_t row = 0; row < ints.values.size(); ++row) {
    const std::int64_t v = ints.values[row];
    out.values.push_back(static_cast<double>(v));
    if (is_wide(v)) out.wide.emplace_back(row, v);
  }
  return out;
}

void push_into(ColumnInference& state, const Classified& c) {
  auto& s = state.state;
  switch (s.index()) {
    case 0: {  // Int64
      auto& ints = std::get<InferInt64>(s);
      switch (c.kind) {
        case FieldClass::Integer:
          ints.values.push_back(c.integer);
          return;
        case FieldClass::Missing: {
          const std::size_t rows = ints.values.size();
          InferFloat64 f = float_from_ints_nearest(std::move(ints));
          f.values.push_back(0.0);
          f.flags.assign(rows, 1);
          f.flags.push_back(0);
          f.has_flags = true;
          s = std::move(f);
          return;
        }
        case FieldClass::Float: {
          InferFloat64 f;
          f.values.reserve(std::max(ints.values.capacity(), ints.values.size() + 1));
          for (const std::int64_t v : ints.values) f.values.push_back(types::int_to_f64_as_text(v));
          f.values.push_back(c.real);
          f.saw_float = true;
          s = std::move(f);
          return;
        }
        case FieldClass::Boolean:
          if (ints.values.empty()) {
            InferBool b;
            b.values.reserve(ints.values.capacity());
            b.values.push_back(c.boolean ? 1 : 0);
            s = std::move(b);
          } else {
            s = InferMixed{};
          }
          return;
        case FieldClass::Text:
          if (ints.values.empty()) {
            s = InferText{};
          } else {
            s = InferMixed{};
          }
          return;
      }
      return;
    }
    case 1: {  // Float64
      auto& f = std::get<InferFloat64>(s);
      const std::size_t row = f.values.size();
      switch (c.kind) {
        case FieldClass::Missing:
          f.values.push_back(0.0);
          push_flag(f.flags, f.has_flags, row, 0);
          return;
        case FieldClass::Integer:
          f.values.push_back(static_cast<double>(c.integer));
          if (is_wide(c.integer)) f.wide.emplace_back(row, c.integer);
          push_flag(f.flags, f.has_flags, row, 1);
          return;
        case FieldClass::Float:
          f.values.push_back(c.real);
          push_flag(f.flags, f.has_flags, row, 1);
          f.saw_float = true;
          return;
        case FieldClass::Boolean:
        case FieldClass::Text:
          s = InferMixed{};
          return;
      }
      return;
    }
    case 2: {  // Bool
      auto& b = std::get<InferBool>(s);
      const std::size_t row = b.values.size();
      switch (c.kind) {
        case FieldClass::Missing:
          b.values.push_back(0);
          push_flag(b.flags, b.has_flags, row, 0);
          return;
        case FieldClass::Boolean:
          b.values.push_back(c.boolean ? 1 : 0);
          push_flag(b.flags, b.has_flags, row, 1);
          return;
        default:
          s = InferMixed{};
          return;
      }
    }
    case 3:  // Text
      if (c.kind != FieldClass::Text) s = InferMixed{};
      return;
    default:  // Mixed
      return;
  }
}

bool all_missing(const std::vector<std::uint8_t>& flags, bool has_flags) {
  return has_flags && std::all_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 0; });
}

// The offsets come from the readers; one check here keeps every later slice in range.
void check_texts(const ColumnTexts& texts) {
  QV_CHECK(!texts.offsets.empty() && texts.offsets.front() == 0, "column text offsets must start at 0");
  QV_CHECK(std::is_sorted(texts.offsets.begin(), texts.offsets.end()), "column text offsets must not decrease");
  QV_CHECK(texts.offsets.back() == texts.bytes.size(), "column text offsets must end at the buffer length");
}

std::string_view row_text(const ColumnTexts& texts, std::size_t row) {
  const std::uint64_t start = texts.offsets[row];
  return std::string_view(texts.bytes).substr(start, texts.offsets[row + 1] - start);
}

[[noreturn]] void throw_column_error(const qv::Error& e) { throw IoError::of(IoError::Kind::Column, e.message()); }

columnar::Column build_field_by_field(const ColumnTexts& texts) {
  const std::size_t rows = texts.offsets.size() - 1;
  std::vector<types::Scalar> values;
  values.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) values.push_back(default_csv_field_scalar(row_text(texts, row)));
  try {
    return build_inferred_column(std::move(values), texts.bytes, texts.offsets);
  } catch (const columnar::ColumnError& e) {
    throw_column_error(e);
  } catch (const types::TypesError& e) {
    throw_column_error(e);
  }
}

// The texts of `chunk_texts` appended to `texts`, offsets shifted past the earlier bytes.
void append_texts(ColumnTexts& texts, const ColumnTexts& chunk_texts) {
  const std::uint64_t shift = texts.bytes.size();
  texts.bytes.append(chunk_texts.bytes);
  texts.offsets.reserve(texts.offsets.size() + chunk_texts.offsets.size() - 1);
  for (std::size_t i = 1; i < chunk_texts.offsets.size(); ++i) texts.offsets.push_back(chunk_texts.offsets[i] + shift);
}

}  // namespace csv_inference_local
}  // namespace

ColumnInference ColumnInference::with_capacity(std::size_t hint) {
  ColumnInference out;
  std::get<InferInt64>(out.state).values.reserve(hint);
  return out;
}

void infer_push_field(ColumnInference& state, std::string_view field) {
  using namespace csv_inference_local;
  if (auto* ints = std::get_if<InferInt64>(&state.state)) {
    // The common case stays in the integer state: one parse, no classification.
    if (const std::optional<std::int64_t> i = types::parse_decimal_int64(trimmed(field))) {
      ints->values.push_back(*i);
      return;
    }
  } else if (state.state.index() == 4) {
    return;
  }
  push_into(state, classify(field));
}

columnar::Column finish_column_state(ColumnInference state, ColumnTexts texts) {
  using namespace csv_inference_local;
  check_texts(texts);
  auto& s = state.state;
  switch (s.index()) {
    case 0: {
      auto& ints = std::get<InferInt64>(s);
      if (ints.values.empty()) break;
      return columnar::column_from_i64_values(std::move(ints.values));
    }
    case 1: {
      auto& f = std::get<InferFloat64>(s);
      if (f.values.empty() || all_missing(f.flags, f.has_flags)) break;
      if (f.saw_float) {
        // As if the digits had been a float text, like the rows after the first float.
        for (const auto& [row, v] : f.wide) {
          QV_CHECK(row < f.values.size(), "wide integer row out of range");
          f.values[row] = types::int_to_f64_as_text(v);
        }
      }
      const bool any_missing =
          f.has_flags && std::any_of(f.flags.begin(), f.flags.end(), [](std::uint8_t x) { return x == 0; });
      if (!any_missing) return columnar::column_from_f64_vec(std::move(f.values));
      QV_CHECK(f.flags.size() == f.values.size(), "float flags must cover every row");
      columnar::ValidityMask mask = columnar::validity_new_all_valid(f.values.size());
      for (std::size_t row = 0; row < f.flags.size(); ++row) {
        if (f.flags[row] == 0) columnar::validity_set(mask, row, false);
      }
      return columnar::column_from_f64_vec_with_validity(std::move(f.values), std::move(mask));
    }
    case 2: {
      auto& b = std::get<InferBool>(s);
      if (b.values.empty() || all_missing(b.flags, b.has_flags)) break;
      const bool any_missing =
          b.has_flags && std::any_of(b.flags.begin(), b.flags.end(), [](std::uint8_t x) { return x == 0; });
      if (!any_missing) return columnar::column_from_bool_vec(std::move(b.values));
      QV_CHECK(b.flags.size() == b.values.size(), "bool flags must cover every row");
      std::vector<types::Scalar> values;
      values.reserve(b.values.size());
      for (std::size_t row = 0; row < b.values.size(); ++row) {
        values.push_back(b.flags[row] != 0 ? types::Scalar::boolean(b.values[row] != 0)
                                           : types::Scalar::null(types::NullKind::NaN));
      }
      try {
        return columnar::column_from_scalars(std::move(values));
      } catch (const columnar::ColumnError& e) {
        throw_column_error(e);
      } catch (const types::TypesError& e) {
        throw_column_error(e);
      }
    }
    case 3:
      return columnar::column_from_utf8_buffer(std::vector<char>(texts.bytes.begin(), texts.bytes.end()),
                                               std::move(texts.offsets));
    default:
      break;
  }
  return build_field_by_field(texts);
}

ColumnInference merge_column_states(ColumnInference earlier, ColumnTexts& texts, ColumnInference chunk,
                                    const ColumnTexts& chunk_texts, std::uint64_t earlier_rows) {
  using namespace csv_inference_local;
  check_texts(texts);
  check_texts(chunk_texts);
  QV_CHECK(texts.offsets.size() - 1 == earlier_rows, "earlier row count must match the earlier texts");
  append_texts(texts, chunk_texts);

  auto& e = earlier.state;
  auto& c = chunk.state;
  // A side without rows changes nothing: feeding no fields keeps a state, and a state fed
  // from the start is the chunk's own.
  if (c.index() == 0 && std::get<InferInt64>(c).values.empty()) return earlier;
  if (e.index() == 0 && std::get<InferInt64>(e).values.empty()) return chunk;

  const auto mixed = [] {
    ColumnInference m;
    m.state = InferMixed{};
    return m;
  };
  switch (e.index()) {
    case 0: {
      auto& ei = std::get<InferInt64>(e);
      if (c.index() == 0) {
        auto& ci = std::get<InferInt64>(c);
        const std::size_t rows = ei.values.size();
        concat_flags(ei.flags, ei.has_flags, rows, ci.flags, ci.has_flags, ci.values.size());
        ei.values.insert(ei.values.end(), ci.values.begin(), ci.values.end());
        return earlier;
      }
      if (c.index() == 1) {
        auto& cf = std::get<InferFloat64>(c);
        const std::size_t rows = ei.values.size();
        const std::vector<std::uint8_t> e_flags = std::move(ei.flags);
        const bool e_has = ei.has_flags;
        InferFloat64 out = float_from_ints_nearest(std::move(ei));
        out.flags = e_flags;
        out.has_flags = e_has;
        concat_flags(out.flags, out.has_flags, rows, cf.flags, cf.has_flags, cf.values.size());
        out.values.insert(out.values.end(), cf.values.begin(), cf.values.end());
        for (const auto& [row, v] : cf.wide) out.wide.emplace_back(row + rows, v);
        out.saw_float = cf.saw_float;
        ColumnInference r;
        r.state = std::move(out);
        return r;
      }
      return mixed();
    }
    case 1: {
      auto& ef = std::get<InferFloat64>(e);
      const std::size_t rows = ef.values.size();
      if (c.index() == 0) {
        auto& ci = std::get<InferInt64>(c);
        concat_flags(ef.flags, ef.has_flags, rows, ci.flags, ci.has_flags, ci.values.size());
        for (std::size_t i = 0; i < ci.values.size(); ++i) {
          const std::int64_t v = ci.values[i];
          ef.values.push_back(static_cast<double>(v));
          if (is_wide(v)) ef.wide.emplace_back(rows + i, v);
        }
        return earlier;
      }
      if (c.index() == 1) {
        auto& cf = std::get<InferFloat64>(c);
        concat_flags(ef.flags, ef.has_flags, rows, cf.flags, cf.has_flags, cf.values.size());
        ef.values.insert(ef.values.end(), cf.values.begin(), cf.values.end());
        for (const auto& [row, v] : cf.wide) ef.wide.emplace_back(row + rows, v);
        ef.saw_float = ef.saw_float || cf.saw_float;
        return earlier;
      }
      return mixed();
    }
    case 2: {
      auto& eb = std::get<InferBool>(e);
      const std::size_t rows = eb.values.size();
      if (c.index() == 2) {
        auto& cb = std::get<InferBool>(c);
        concat_flags(eb.flags, eb.has_flags, rows, cb.flags, cb.has_flags, cb.values.size());
        eb.values.insert(eb.values.end(), cb.values.begin(), cb.values.end());
        return earlier;
      }
      if (c.index() == 1) {
        auto& cf = std::get<InferFloat64>(c);
        if (!all_missing(cf.flags, cf.has_flags)) return mixed();
        std::vector<std::uint8_t> zeros(cf.values.size(), 0);
        concat_flags(eb.flags, eb.has_flags, rows, zeros, true, zeros.size());
        eb.values.insert(eb.values.end(), cf.values.size(), 0);
        return earlier;
      }
      if (c.index() == 4) {
        // A chunk that opens with missing values and goes on with booleans is mixed alone
        // but not after booleans: replay its fields.
        for (std::size_t row = 0; row + 1 < chunk_texts.offsets.size(); ++row) {
          infer_push_field(earlier, row_text(chunk_texts, row));
          if (earlier.state.index() == 4) break;
        }
        return earlier;
      }
      return mixed();
    }
    case 3:
      if (c.index() == 3) return earlier;
      return mixed();
    default:
      return mixed();
  }
}

}  // namespace qv::io
