#include "index/factorize.h"

#include <absl/container/flat_hash_map.h>

#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"

namespace qv::index {

namespace {

// Codes of Int64 values: a direct table over dense keys, else a hash map.
IndexFactorization factorize_int64(const Index& index, std::span<const std::int64_t> values) {
  std::vector<std::int64_t> codes;
  codes.reserve(values.size());
  std::vector<std::int64_t> uniques;
  if (const std::optional<DenseKeyRange> dense = dense_key_range(values)) {
    std::vector<std::int64_t> table(dense->span, -1);
    for (const std::int64_t v : values) {
      std::int64_t& code = table[static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(dense->min)];
      if (code < 0) {
        code = static_cast<std::int64_t>(uniques.size());
        uniques.push_back(v);
      }
      codes.push_back(code);
    }
  } else {
    absl::flat_hash_map<std::int64_t, std::int64_t> table;
    table.reserve(values.size());
    for (const std::int64_t v : values) {
      auto [it, fresh] = table.try_emplace(v, static_cast<std::int64_t>(uniques.size()));
      if (fresh) uniques.push_back(v);
      codes.push_back(it->second);
    }
  }
  return IndexFactorization{std::move(codes), index_inherit_metadata(index, index_from_int64_vec(std::move(uniques)))};
}

}  // namespace

IndexFactorization index_factorize_codes(const Index& index) {
  if (const SharedI64 values = index_int64_values(index)) return factorize_int64(index, *values);
  const std::span<const IndexLabel> labels = index_values_slice(index);
  std::vector<std::int64_t> codes;
  codes.reserve(labels.size());
  absl::flat_hash_map<const IndexLabel*, std::int64_t, IndexLabelRefHash, IndexLabelRefEq> table;
  LabelVec uniques;
  for (const IndexLabel& l : labels) {
    if (types::label_is_missing(l)) {
      codes.push_back(-1);
      continue;
    }
    auto [it, fresh] = table.try_emplace(&l, static_cast<std::int64_t>(uniques.size()));
    if (fresh) uniques.push_back(l);
    codes.push_back(it->second);
  }
  return IndexFactorization{std::move(codes), index_from_labels_like(index, std::move(uniques))};
}

Index index_insert_at(const Index& index, std::uint64_t position, IndexLabel label) {
  const std::uint64_t len = index_len(index);
  if (position > len) throw IndexEngineError::out_of_bounds(position, len);
  check_index_output_size(len + 1, sizeof(IndexLabel));
  if (label.is(IndexLabelKind::Int64))
    if (const SharedI64 values = index_int64_values(index)) {
      std::vector<std::int64_t> out;
      out.reserve(len + 1);
      out.insert(out.end(), values->begin(), values->begin() + static_cast<std::ptrdiff_t>(position));
      out.push_back(label.as_int64());
      out.insert(out.end(), values->begin() + static_cast<std::ptrdiff_t>(position), values->end());
      return index_inherit_metadata(index, index_from_int64_vec(std::move(out)));
    }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  LabelVec out;
  out.reserve(len + 1);
  out.insert(out.end(), labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(position));
  out.push_back(std::move(label));
  out.insert(out.end(), labels.begin() + static_cast<std::ptrdiff_t>(position), labels.end());
  return index_from_labels_like(index, std::move(out));
}

}  // namespace qv::index
