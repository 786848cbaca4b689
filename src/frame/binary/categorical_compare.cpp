#include "frame/binary/categorical_compare.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <string>
#include <utility>

#include "columnar/compare/column_compare.h"
#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/alignment.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/series_arith.h"
#include "index/alignment.h"
#include "index/index.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_convert.h"
#include "types/scalar_display.h"

namespace qv::frame {

using columnar::CategoricalCodes;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace categorical_compare_local {

bool is_categorical(const Column& c) { return c.dtype().is(DTypeKind::Categorical); }

// First position of each category by its canonical key; a hit is confirmed with
// scalar_eq (periods of other frequencies share a key) and a miss with a linear scan.
class CategoryLookup {
 public:
  explicit CategoryLookup(std::span<const Scalar> categories) : cats_(categories) {
    map_.reserve(categories.size());
    for (std::size_t i = 0; i < categories.size(); ++i)
      map_.try_emplace(types::scalar_key(categories[i]), static_cast<std::int32_t>(i));
  }
  std::optional<std::int32_t> find(const Scalar& value) const {
    auto it = map_.find(types::scalar_key(value));
    if (it != map_.end() && types::scalar_eq(cats_[static_cast<std::size_t>(it->second)], value)) return it->second;
    if (it == map_.end()) return std::nullopt;
    for (std::size_t i = 0; i < cats_.size(); ++i)
      if (types::scalar_eq(cats_[i], value)) return static_cast<std::int32_t>(i);
    return std::nullopt;
  }

 private:
  std::span<const Scalar> cats_;
  absl::flat_hash_map<types::ScalarKey, std::int32_t, types::ScalarKeyHash> map_;
};

bool same_category_list(std::span<const Scalar> a, std::span<const Scalar> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!types::scalar_equal_values(a[i], b[i])) return false;
  return true;
}

// Position of the first category equal to `value` under scalar_equal_values.
std::optional<std::int64_t> first_equal_category(std::span<const Scalar> categories, const Scalar& value) {
  for (std::size_t i = 0; i < categories.size(); ++i)
    if (types::scalar_equal_values(categories[i], value)) return static_cast<std::int64_t>(i);
  return std::nullopt;
}

// Row results of two code arrays, right codes recoded through `table` when given.
Column compare_code_arrays(std::span<const std::int32_t> a, std::span<const std::int32_t> b,
                           const std::vector<std::int32_t>* table, CompareOp op) {
  const std::size_t n = a.size();
  std::vector<std::uint8_t> out(n);
  const bool ne = op == CompareOp::Ne;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t x = a[i];
    std::int32_t y = b[i];
    if (table != nullptr && y >= 0) y = (*table)[static_cast<std::size_t>(y)];
    out[i] = (x < 0 || y < 0) ? ne : compare_values<std::int64_t>(x, y, op);
  }
  return columnar::column_from_bool_vec(std::move(out));
}

// Row-by-row fallback: numbers numerically (integers exactly), anything else by the
// bytes of its display text.
Column compare_values_rowwise(CompareOp op, const Column& left, const Column& right) {
  const bool nullable = types::dtype_is_nullable(left.dtype()) || types::dtype_is_nullable(right.dtype());
  const auto a = columnar::column_values(left);
  const auto b = columnar::column_values(right);
  const std::size_t n = a.size();
  std::vector<std::uint8_t> out(n, 0);
  columnar::ValidityMask mask = columnar::validity_new_all_valid(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].is_missing() || b[i].is_missing()) {
      if (nullable) {
        columnar::validity_set(mask, i, false);
      } else {
        out[i] = op == CompareOp::Ne;
      }
      continue;
    }
    if (a[i].is(ScalarTag::Int64) && b[i].is(ScalarTag::Int64)) {
      out[i] = compare_values<std::int64_t>(a[i].as_int64(), b[i].as_int64(), op);
      continue;
    }
    const auto x = types::scalar_to_number(a[i]);
    const auto y = types::scalar_to_number(b[i]);
    int c = 0;
    if (a[i].is(ScalarTag::Int64) && b[i].is(ScalarTag::Float64)) {
      c = three_way_i64_f64(a[i].as_int64(), b[i].as_f64());
    } else if (a[i].is(ScalarTag::Float64) && b[i].is(ScalarTag::Int64)) {
      c = -three_way_i64_f64(b[i].as_int64(), a[i].as_f64());
    } else if (x && y) {
      c = *x < *y ? -1 : (*x > *y ? 1 : 0);
    } else {
      const int r = types::scalar_fmt(a[i]).compare(types::scalar_fmt(b[i]));
      c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    out[i] = compare_values<std::int64_t>(c, 0, op);
  }
  if (!nullable) return columnar::column_from_bool_vec(std::move(out));
  return columnar::column_retag_like(columnar::column_from_bool_vec_with_validity(std::move(out), std::move(mask)),
                                     types::DType(DTypeKind::BoolNullable));
}

// Codes gathered through alignment positions; an absent position gives -1.
std::vector<std::int64_t> gather_codes(std::span<const std::int64_t> codes, std::span<const std::int64_t> positions) {
  std::vector<std::int64_t> out(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::int64_t p = positions[i];
    if (p < 0) {
      out[i] = -1;
      continue;
    }
    QV_CHECK(static_cast<std::uint64_t>(p) < codes.size(), "pos in bounds");
    out[i] = codes[static_cast<std::size_t>(p)];
  }
  return out;
}

}  // namespace categorical_compare_local
}  // namespace

namespace ccl = categorical_compare_local;

FrameError compatibility_rejected_error(std::string text, ErrorCategory category) {
  return FrameError::compatibility_rejected(std::move(text), category);
}

std::string categorical_op_message(CompareOp op) {
  return fmt::format(
      "Cannot compare a Categorical for op {} with type <class 'numpy.ndarray'>.\nIf you want to compare values, "
      "use 'np.asarray(cat) <op> other'.",
      columnar::compare_op_method_name(op));
}

std::optional<CategoryCodes> categorical_codes_of_column(const Column& column, std::span<const Scalar> categories) {
  const std::uint64_t n = columnar::column_len(column);
  const columnar::ValidityMask& validity = column.validity();
  const bool all_valid = columnar::validity_all_valid(validity);
  if (const auto* b = column.storage().get_if<CategoricalCodes>()) {
    const auto stored = columnar::span_of(b->codes);
    const auto own = columnar::span_of(b->categories);
    // Stored codes are -1 exactly on the missing rows (the backing's validity is built
    // from them), so they can be lent as they are.
    if (stored.size() == n && own.size() == categories.size() &&
        columnar::scalar_slices_equal(own, categories, own.size())) {
      return CategoryCodes{stored, {}};
    }
    if (stored.size() == n) {
      // Coded over another list: one lookup per stored category, then per row a table read.
      const ccl::CategoryLookup lookup(categories);
      std::vector<std::int32_t> table(own.size());
      for (std::size_t k = 0; k < own.size(); ++k) {
        const auto p = own[k].is_missing() ? std::nullopt : lookup.find(own[k]);
        table[k] = p ? *p : -2;
      }
      CategoryCodes out;
      out.owned.resize(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::int32_t c = stored[i];
        std::int32_t r = -1;
        if (c >= 0 && static_cast<std::size_t>(c) < table.size() &&
            (all_valid || columnar::validity_is_valid(validity, i))) {
          r = table[static_cast<std::size_t>(c)];
          if (r == -2) return std::nullopt;
        }
        out.owned[i] = r;
      }
      out.codes = out.owned;
      return out;
    }
  }
  const ccl::CategoryLookup lookup(categories);
  const auto values = columnar::column_values(column);
  CategoryCodes out;
  out.owned.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].is_missing()) {
      out.owned[i] = -1;
      continue;
    }
    const auto p = lookup.find(values[i]);
    if (!p) return std::nullopt;
    out.owned[i] = *p;
  }
  out.codes = out.owned;
  return out;
}

std::optional<Column> compare_categorical_codes(CompareOp op, const Column& left, const Column& right) {
  const CategoricalMeta* lm = left.categories();
  const CategoricalMeta* rm = right.categories();
  if (lm == nullptr || rm == nullptr) return std::nullopt;
  auto lc = categorical_codes_of_column(left, lm->categories);
  if (!lc) return std::nullopt;
  auto rc = categorical_codes_of_column(right, rm->categories);
  if (!rc || lc->codes.size() != rc->codes.size()) return std::nullopt;
  if (!compare_op_is_equality(op) && !lm->ordered) throw compatibility_rejected_error(std::string(kUnorderedCategoricals));
  const bool same = ccl::same_category_list(lm->categories, rm->categories);
  if (lm->ordered || rm->ordered) {
    if (same && lm->ordered == rm->ordered) return ccl::compare_code_arrays(lc->codes, rc->codes, nullptr, op);
    throw compatibility_rejected_error(std::string(kCategoriesDiffer));
  }
  if (same) return ccl::compare_code_arrays(lc->codes, rc->codes, nullptr, op);
  if (lm->categories.size() == rm->categories.size()) {
    std::vector<std::int32_t> table(rm->categories.size());
    bool all_found = true;
    for (std::size_t k = 0; k < table.size() && all_found; ++k) {
      const auto p = ccl::first_equal_category(lm->categories, rm->categories[k]);
      all_found = p.has_value();
      if (p) table[k] = static_cast<std::int32_t>(*p);
    }
    if (all_found) return ccl::compare_code_arrays(lc->codes, rc->codes, &table, op);
  }
  throw compatibility_rejected_error(std::string(kCategoriesDiffer));
}

Column compare_columns_categorical(CompareOp op, const Column& left, const Column& right) {
  const bool lcat = ccl::is_categorical(left);
  const bool rcat = ccl::is_categorical(right);
  if (!lcat && !rcat) return columnar::column_compare(left, right, op);
  const std::uint64_t n = columnar::column_len(left);
  const std::uint64_t m = columnar::column_len(right);
  if (n != m) throw columnar::ColumnError::length_mismatch(n, m);
  if (auto r = compare_categorical_codes(op, left, right)) return std::move(*r);
  const bool ordering = !compare_op_is_equality(op);
  if (ordering) {
    const CategoricalMeta* lm = left.categories();
    const CategoricalMeta* rm = right.categories();
    if ((lm != nullptr && !lm->ordered) || (rm != nullptr && !rm->ordered))
      throw compatibility_rejected_error(std::string(kUnorderedCategoricals));
    if (lcat != rcat) throw compatibility_rejected_error(categorical_op_message(lcat ? op : compare_op_swapped(op)));
  }
  return ccl::compare_values_rowwise(op, left, right);
}

void check_categories_compatible(const Series& left, const Series& right) {
  const CategoricalMeta& l = *left.categorical;
  const CategoricalMeta& r = *right.categorical;
  bool ok = l.ordered == r.ordered && l.categories.size() == r.categories.size();
  if (ok && l.ordered) {
    ok = ccl::same_category_list(l.categories, r.categories);
  } else if (ok) {
    for (const Scalar& c : l.categories) {
      if (!ccl::first_equal_category(r.categories, c)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) throw compatibility_rejected_error(std::string(kCategoriesDiffer));
}

Series series_categorical_order_compare(const Series& left, const Series& right, CompareOp op) {
  const bool swap = !left.categorical.has_value();
  const Series& c = swap ? right : left;
  const Series& o = swap ? left : right;
  if (swap) op = compare_op_swapped(op);
  QV_CHECK(c.categorical.has_value(), "a categorical operand");
  const CategoricalMeta& cm = *c.categorical;
  if (!cm.ordered) throw compatibility_rejected_error(std::string(kUnorderedCategoricals));
  std::vector<std::int64_t> other_codes;
  if (o.categorical) {
    const CategoricalMeta& om = *o.categorical;
    if (!om.ordered || !ccl::same_category_list(cm.categories, om.categories))
      throw compatibility_rejected_error(std::string(kCategoriesDiffer));
    other_codes = series_category_codes_or_error(o);
  } else {
    other_codes = values_to_category_codes(columnar::column_values(o.values), cm.categories);
  }
  IndexAlignment al = align_index_pair(c.index, o.index);
  index::validate_alignment(al);
  const std::vector<std::int64_t> own_codes = series_category_codes_or_error(c);
  const auto a = ccl::gather_codes(own_codes, al.left);
  const auto b = ccl::gather_codes(other_codes, al.right);
  Column result = columnar::column_from_bool_vec(compare_code_pairs(a, b, op));
  return series_new(binary_result_name(c, o), std::move(al.joined), std::move(result));
}

Series series_categorical_scalar_compare(const Series& series, const Scalar& value, CompareOp op) {
  QV_CHECK(series.categorical.has_value(), "a categorical operand");
  const CategoricalMeta& meta = *series.categorical;
  if (!meta.ordered) throw compatibility_rejected_error(std::string(kUnorderedCategoricals));
  const auto k = ccl::first_equal_category(meta.categories, value);
  if (!k)
    throw compatibility_rejected_error(
        fmt::format("Invalid comparison between dtype=category and {}", types::scalar_type_name(value)));
  const std::vector<std::int64_t> codes = series_category_codes_or_error(series);
  std::vector<std::uint8_t> out(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) out[i] = codes[i] >= 0 && compare_values<std::int64_t>(codes[i], *k, op);
  return series_from_parts(series.name, index::index_clone(series.index),
                           columnar::column_from_bool_vec(std::move(out)));
}

Column column_categorical_scalar_compare(const Column& column, const Scalar& value, CompareOp op) {
  const CategoricalMeta* meta = column.categories();
  QV_CHECK(meta != nullptr, "a categorical column");
  if (!meta->ordered) throw compatibility_rejected_error(std::string(kUnorderedCategoricals));
  const auto k = ccl::first_equal_category(meta->categories, value);
  if (!k)
    throw compatibility_rejected_error(
        fmt::format("Invalid comparison between dtype=category and {}", types::scalar_type_name(value)));
  const auto codes = categorical_codes_of_column(column, meta->categories);
  if (!codes) throw compatibility_rejected_error(std::string(kValueOutsideCategories), ErrorCategory::ValueError);
  std::vector<std::uint8_t> out(codes->codes.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::int32_t c = codes->codes[i];
    out[i] = c >= 0 && compare_values<std::int64_t>(c, *k, op);
  }
  return columnar::column_from_bool_vec(std::move(out));
}

}  // namespace qv::frame
