#include "frame/groupby/text_key_views.h"

#include "columnar/storage/column_views.h"
#include "types/scalar.h"

namespace qv::frame {

std::vector<std::optional<std::string_view>> utf8_values_view(const columnar::Column& column, std::uint64_t rows) {
  std::vector<std::optional<std::string_view>> out(rows);
  if (const auto view = columnar::column_utf8_view(column)) {
    const std::uint64_t n = std::min<std::uint64_t>(rows, view->rows());
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto start = view->offsets[i];
      out[i] = std::string_view(view->bytes.data() + start, view->offsets[i + 1] - start);
    }
    return out;
  }
  const auto values = columnar::column_values(column);
  const std::uint64_t n = std::min<std::uint64_t>(rows, values.size());
  for (std::uint64_t i = 0; i < n; ++i)
    if (values[i].is(types::ScalarTag::Utf8)) out[i] = std::string_view(values[i].as_utf8());
  return out;
}

}  // namespace qv::frame
