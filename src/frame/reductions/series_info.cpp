#include "frame/reductions/series_info.h"

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_convert.h"
#include "frame/reductions/column_bytes.h"
#include "index/index.h"
#include "types/dtype.h"

namespace qv::frame {

std::uint64_t series_memory_usage_with_index(const Series& series) {
  std::uint64_t total = column_nbytes(series.values, false);
  const std::uint64_t labels = index::index_len(series.index);
  std::uint64_t index_bytes = 0;
  if (series.index.range_span()) {
    index_bytes = labels * 8;
  } else {
    for (const types::IndexLabel& label : index::index_values_slice(series.index)) {
      index_bytes += label.is(types::IndexLabelKind::Bool) ? 1 : 8;
    }
  }
  if (__builtin_add_overflow(total, index_bytes, &total)) return UINT64_MAX;
  return total;
}

std::string series_info_text(const Series& series) {
  std::uint64_t present = 0;
  for (const types::Scalar& v : columnar::column_values(series.values)) {
    if (!v.is_missing()) ++present;
  }
  const std::string dtype = series.sparse        ? std::string("Sparse")
                            : series.categorical ? std::string("Categorical")
                                                 : types::dtype_debug(series.values.dtype());
  return fmt::format("Series: {}\nLength: {}\nNon-Null Count: {}\nDtype: {}\nMemory Usage: {} bytes",
                     series.name.text, index::index_len(series.index), present, dtype,
                     series_memory_usage_with_index(series));
}

}  // namespace qv::frame
