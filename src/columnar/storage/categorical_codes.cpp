#include "columnar/storage/categorical_codes.h"

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

Column column_from_category_codes(types::DType dtype, std::vector<std::int32_t> codes,
                                  std::vector<types::Scalar> categories) {
  return column_from_codes(std::move(dtype), std::move(codes), share_vec(std::move(categories)), std::nullopt);
}

Column column_from_codes(types::DType dtype, std::vector<std::int32_t> codes, SharedBuf<types::Scalar> categories,
                         std::optional<CategoricalMeta> meta) {
  if (!categories) categories = share_vec(std::vector<types::Scalar>{});
  const std::uint64_t n = categories->size();
  const std::uint64_t rows = codes.size();
  WordVec words(word_count_for(rows), 0);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::int32_t c = codes[i];
    if (c >= 0 && static_cast<std::uint64_t>(c) < n) {
      words[i >> 6] |= 1ULL << (i & 63);
    } else {
      codes[i] = -1;
    }
  }
  ColumnParts p;
  if (meta) p.categories = std::make_shared<const CategoricalMeta>(std::move(*meta));
  p.dtype = std::move(dtype);
  p.storage = make_storage(CategoricalCodes{.codes = share_vec(std::move(codes)), .categories = std::move(categories)});
  p.validity = validity_from_words(std::move(words), rows);
  return Column(std::move(p));
}

Column column_with_categories(const Column& column, std::optional<CategoricalMeta> meta) {
  ColumnParts p = column.parts();
  p.categories = meta ? std::make_shared<const CategoricalMeta>(std::move(*meta)) : nullptr;
  p.storage = column_storage_clone(column.storage());
  return Column(std::move(p));
}

}  // namespace qv::columnar
