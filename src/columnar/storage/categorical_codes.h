// Categorical code columns: 32-bit codes into a shared list of category values, and
// the categorical metadata (categories and ordered flag) a column can carry.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::columnar {

// Codes outside [0, categories) become -1 and missing rows; no metadata.
Column column_from_category_codes(types::DType dtype, std::vector<std::int32_t> codes,
                                  std::vector<types::Scalar> categories);
// As above over already shared categories, with `meta` as the column's categories.
Column column_from_codes(types::DType dtype, std::vector<std::int32_t> codes, SharedBuf<types::Scalar> categories,
                         std::optional<CategoricalMeta> meta);
// A copy sharing the source's buffers whose categorical metadata is `meta` (none
// removes it).
Column column_with_categories(const Column& column, std::optional<CategoricalMeta> meta);

}  // namespace qv::columnar
