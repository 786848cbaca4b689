#include "frame/select/where_kernels.h"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace where_kernels_local {

using columnar::column_bool_slice;
using columnar::column_f64_with_validity;
using columnar::F64WithValidity;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// Output of a float kernel: values plus a bitmap written one bit per row.
struct F64Out {
  std::vector<double> values;
  columnar::WordVec words;
  explicit F64Out(std::uint64_t n) : values(n), words(columnar::word_count_for(n), 0) {}
  void put(std::uint64_t i, double v, bool valid) {
    values[i] = v;
    words[i >> 6] |= static_cast<std::uint64_t>(valid) << (i & 63);
  }
  Column finish() && {
    const std::uint64_t n = values.size();
    return columnar::column_from_f64_vec_with_validity(std::move(values),
                                                       columnar::validity_from_words(std::move(words), n));
  }
};

// Reads validity once per column as a bitmap: all-valid masks skip the per-row test,
// run lists are expanded once instead of searched per row.
struct ValidityReader {
  bool all_valid;
  columnar::WordVec words;
  explicit ValidityReader(const columnar::ValidityMask* m)
      : all_valid(m == nullptr || columnar::validity_all_valid(*m)) {
    if (!all_valid) words = columnar::validity_to_bitmap(*m);
  }
  bool operator()(std::uint64_t i) const { return all_valid || ((words[i >> 6] >> (i & 63)) & 1U) != 0; }
};

// The scalar other of the float path: none declines; inner none is a missing value.
std::optional<std::optional<double>> reduce_float_other(const std::optional<Scalar>& other) {
  if (!other || other->is(ScalarTag::Null)) return std::optional<double>{};
  if (!other->is(ScalarTag::Float64)) return std::nullopt;
  const double v = other->as_f64();
  if (std::isnan(v)) return std::optional<double>{};
  if (std::isinf(v)) return std::nullopt;
  return std::optional<double>{v};
}

// Columns of a frame by name, at each name's first position.
class FirstColumns {
 public:
  explicit FirstColumns(const DataFrame& frame) : frame_(frame) {
    const auto& names = column_label_texts(frame.columns);
    for (std::uint64_t k = 0; k < names.size(); ++k) position_.emplace(names[k], k);
  }
  const Column* operator()(std::string_view name) const {
    const auto it = position_.find(name);
    return it == position_.end() ? nullptr : frame_column_at(frame_, it->second);
  }

 private:
  const DataFrame& frame_;
  std::unordered_map<std::string_view, std::uint64_t> position_;
};

// Common gate of the scalar paths: equal unique index, no repeated name, every column
// of self of `kind`, a condition column for every name. Gives self's columns and the
// condition's, in column order.
struct ScalarPathColumns {
  std::vector<const Column*> targets;
  std::vector<const Column*> conditions;
};
std::optional<ScalarPathColumns> scalar_path_columns(const DataFrame& self, const DataFrame& cond, DTypeKind kind) {
  if (!index::index_equals(self.index, cond.index) || !index::index_is_unique(self.index)) return std::nullopt;
  if (frame_has_duplicate_column_names(self)) return std::nullopt;
  const auto& names = column_label_texts(self.columns);
  const FirstColumns cond_columns(cond);
  ScalarPathColumns out;
  for (std::uint64_t k = 0; k < names.size(); ++k) {
    const Column* target = frame_column_at(self, k);
    if (target == nullptr || !target->dtype().is(kind)) return std::nullopt;
    const Column* condition = cond_columns(names[k]);
    if (condition == nullptr) return std::nullopt;
    out.targets.push_back(target);
    out.conditions.push_back(condition);
  }
  return out;
}

// All kernels gave a column: the fast result with self's labels; else declined.
std::optional<DataFrame> assemble(const DataFrame& self, std::vector<std::optional<Column>> outputs) {
  std::vector<Column> columns;
  columns.reserve(outputs.size());
  for (auto& c : outputs) {
    if (!c) return std::nullopt;
    columns.push_back(std::move(*c));
  }
  return frame_with_columns(self, std::move(columns));
}

std::optional<Column> float_scalar_kernel(const Column& target, const Column& condition, std::optional<double> other,
                                          bool replace_when) {
  const auto t = column_f64_with_validity(target);
  if (!t) return std::nullopt;
  const std::uint64_t n = t->values.size();
  const ValidityReader valid(t->validity);
  const double fill = other.value_or(std::nan(""));
  const bool fill_valid = other.has_value();
  F64Out out(n);
  if (const auto c = column_bool_slice(condition)) {
    if (c->size() != n) return std::nullopt;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (((*c)[i] != 0) == replace_when) {
        out.put(i, fill, fill_valid);
      } else {
        const double v = t->values[i];
        out.put(i, v, valid(i) && !std::isnan(v));
      }
    }
    return std::move(out).finish();
  }
  const auto values = columnar::column_values(condition);
  if (values.size() != n) return std::nullopt;
  for (std::uint64_t i = 0; i < n; ++i) {
    const Scalar& s = values[i];
    if (s.is(ScalarTag::Bool) && s.as_bool() != replace_when) {
      const double v = t->values[i];
      out.put(i, v, valid(i) && !std::isnan(v));
    } else {
      out.put(i, fill, fill_valid);
    }
  }
  return std::move(out).finish();
}

std::optional<Column> int_scalar_kernel(const Column& target, const Column& condition, std::int64_t other,
                                        bool replace_when) {
  const auto t = columnar::column_i64_slice(target);
  const auto c = column_bool_slice(condition);
  if (!t || !c || t->size() != c->size()) return std::nullopt;
  std::vector<std::int64_t> out(t->size());
  for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = ((*c)[i] != 0) == replace_when ? other : (*t)[i];
  return columnar::column_from_i64_vec(std::move(out));
}

std::optional<Column> equal_index_kernel(const Column& target, const Column& condition, const Column& other,
                                         std::uint64_t rows, bool replace_when) {
  const auto t = column_f64_with_validity(target);
  const auto c = column_bool_slice(condition);
  const auto o = column_f64_with_validity(other);
  if (!t || !c || !o) return std::nullopt;
  if (t->values.size() != rows || c->size() != rows || o->values.size() != rows) return std::nullopt;
  const ValidityReader tv(t->validity);
  const ValidityReader ov(o->validity);
  F64Out out(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    if (((*c)[i] != 0) == replace_when) {
      out.put(i, o->values[i], ov(i));
    } else {
      out.put(i, t->values[i], tv(i));
    }
  }
  return std::move(out).finish();
}

}  // namespace where_kernels_local
}  // namespace

using namespace where_kernels_local;

std::optional<Column> where_f64_kernel(const Column& target, const Column& condition, WherePositions cond_positions,
                                       const Column* other, WherePositions other_positions, bool replace_when) {
  const auto t = column_f64_with_validity(target);
  const auto c = column_bool_slice(condition);
  if (!t || !c) return std::nullopt;
  std::optional<F64WithValidity> o;
  if (other != nullptr) {
    o = column_f64_with_validity(*other);
    if (!o) return std::nullopt;
  }
  const std::uint64_t n = cond_positions.size();
  if (t->values.size() != n || other_positions.size() != n) return std::nullopt;
  const ValidityReader tv(t->validity);
  const ValidityReader ov(o ? o->validity : nullptr);
  const std::uint64_t c_len = c->size();
  const std::uint64_t o_len = o ? o->values.size() : 0;
  F64Out out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::int64_t cp = cond_positions[i];
    // A position past the condition column counts as absent rather than a wild read.
    const bool replaced = cp < 0 || static_cast<std::uint64_t>(cp) >= c_len ||
                          (((*c)[static_cast<std::uint64_t>(cp)] != 0) == replace_when);
    if (!replaced) {
      out.put(i, t->values[i], tv(i));
      continue;
    }
    const std::int64_t op = other_positions[i];
    if (o && op >= 0 && static_cast<std::uint64_t>(op) < o_len) {
      const auto p = static_cast<std::uint64_t>(op);
      out.put(i, o->values[p], ov(p));
    } else {
      out.put(i, std::nan(""), false);
    }
  }
  return std::move(out).finish();
}

std::vector<std::optional<Column>> where_column_gate(
    std::uint64_t columns, std::uint64_t rows,
    const std::function<std::optional<Column>(std::uint64_t)>& kernel) {
  return columnar::par_map_columns(columns, rows, kernel, columnar::column_fan_out::kByName);
}

std::optional<DataFrame> where_frame_equal_index(const DataFrame& self, const DataFrame& cond,
                                                 const DataFrame& other, bool replace_when) {
  const auto& names = column_label_texts(self.columns);
  const std::uint64_t rows = index::index_len(self.index);
  const FirstColumns cond_columns(cond);
  const FirstColumns other_columns(other);
  std::vector<const Column*> targets, conditions, others;
  for (std::uint64_t k = 0; k < names.size(); ++k) {
    const Column* t = frame_column_at(self, k);
    const Column* c = cond_columns(names[k]);
    const Column* o = other_columns(names[k]);
    if (t == nullptr || c == nullptr || o == nullptr) return std::nullopt;
    if (!column_f64_with_validity(*t) || !column_bool_slice(*c) || !column_f64_with_validity(*o)) return std::nullopt;
    targets.push_back(t);
    conditions.push_back(c);
    others.push_back(o);
  }
  return assemble(self, where_column_gate(names.size(), rows, [&](std::uint64_t k) {
                    return equal_index_kernel(*targets[k], *conditions[k], *others[k], rows, replace_when);
                  }));
}

bool where_frame_columns_eligible(const DataFrame& self, const DataFrame& cond, const DataFrame& other) {
  const auto& names = column_label_texts(self.columns);
  const FirstColumns cond_columns(cond);
  const FirstColumns other_columns(other);
  for (std::uint64_t k = 0; k < names.size(); ++k) {
    const Column* t = frame_column_at(self, k);
    const Column* c = cond_columns(names[k]);
    if (t == nullptr || c == nullptr || !column_f64_with_validity(*t) || !column_bool_slice(*c)) return false;
    const Column* o = other_columns(names[k]);
    if (o != nullptr && !column_f64_with_validity(*o)) return false;
  }
  return true;
}

DataFrame where_frame_aligned(const DataFrame& self, const DataFrame& cond, WherePositions cond_positions,
                              const DataFrame& other, WherePositions other_positions, bool replace_when) {
  const auto& names = column_label_texts(self.columns);
  const FirstColumns cond_columns(cond);
  const FirstColumns other_columns(other);
  auto outputs = where_column_gate(names.size(), index::index_len(self.index), [&](std::uint64_t k) {
    const Column* c = cond_columns(names[k]);
    if (c == nullptr) QV_PANIC("all is_some checked");
    return where_f64_kernel(*frame_column_at(self, k), *c, cond_positions, other_columns(names[k]), other_positions,
                            replace_when);
  });
  for (const auto& c : outputs) {
    if (!c) QV_PANIC("all is_some checked");
  }
  return *assemble(self, std::move(outputs));
}

std::optional<DataFrame> where_float_scalar_fast(const DataFrame& self, const DataFrame& cond,
                                                 const std::optional<types::Scalar>& other, bool replace_when) {
  const auto fill = reduce_float_other(other);
  if (!fill) return std::nullopt;
  const auto cols = scalar_path_columns(self, cond, DTypeKind::Float64);
  if (!cols) return std::nullopt;
  return assemble(self, where_column_gate(cols->targets.size(), index::index_len(self.index), [&](std::uint64_t k) {
                    return float_scalar_kernel(*cols->targets[k], *cols->conditions[k], *fill, replace_when);
                  }));
}

std::optional<DataFrame> where_int_scalar_fast(const DataFrame& self, const DataFrame& cond,
                                               const std::optional<types::Scalar>& other, bool replace_when) {
  if (!other || !other->is(ScalarTag::Int64)) return std::nullopt;
  const auto cols = scalar_path_columns(self, cond, DTypeKind::Int64);
  if (!cols) return std::nullopt;
  const std::int64_t value = other->as_int64();
  return assemble(self, where_column_gate(cols->targets.size(), index::index_len(self.index), [&](std::uint64_t k) {
                    return int_scalar_kernel(*cols->targets[k], *cols->conditions[k], value, replace_when);
                  }));
}

}  // namespace qv::frame
