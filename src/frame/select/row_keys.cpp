#include "frame/select/row_keys.h"

#include <bit>

#include "columnar/compare/factorize.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/select/key_table.h"
#include "types/dtype.h"

namespace qv::frame {

std::vector<std::int64_t> column_dense_codes(const Column& column, bool missing_sentinel) {
  if (auto ints = columnar::column_i64_slice(column)) return columnar::factorize_i64_values(*ints, false).codes;
  if (column.dtype().is(types::DTypeKind::Float64)) {
    if (auto view = columnar::column_f64_with_validity(column)) {
      // Missing rows take the NaN key, which no present value has.
      std::vector<std::int64_t> keys(view->values.size());
      std::vector<std::uint8_t> missing(missing_sentinel ? keys.size() : 0, 0);
      const bool all_valid = columnar::validity_all_valid(*view->validity);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const double x = view->values[i];
        std::uint64_t bits = kCanonicalNanKey;
        if (x == x && (all_valid || columnar::validity_is_valid(*view->validity, i))) {
          bits = canonical_f64_key(x);
        } else if (missing_sentinel) {
          missing[i] = 1;
        }
        keys[i] = static_cast<std::int64_t>(bits);
      }
      std::vector<std::int64_t> codes = columnar::factorize_i64_values(keys, false).codes;
      if (!missing_sentinel) return codes;
      // Renumber the present values densely, missing rows -1, in order of first appearance.
      std::vector<std::int64_t> renumber(codes.size() + 1, -1);
      std::int64_t next = 0;
      for (std::size_t i = 0; i < codes.size(); ++i) {
        if (missing[i]) {
          codes[i] = -1;
          continue;
        }
        auto& slot = renumber[static_cast<std::size_t>(codes[i])];
        if (slot < 0) slot = next++;
        codes[i] = slot;
      }
      return codes;
    }
  }
  const columnar::Factorized f = columnar::column_factorize(column, /*sort=*/false, missing_sentinel);
  const auto codes = columnar::column_i64_slice(f.codes);
  QV_CHECK(codes.has_value(), "factorize codes are plain int64");
  return {codes->begin(), codes->end()};
}

}  // namespace qv::frame
