#include "python/series/series_helpers.h"

#include <utility>

#include "frame/model/column_labels.h"
#include "frame/plot_render/chart_render.h"
#include "frame/plot_render/plot_request.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/plotting/plot_files.h"

namespace qv::py {

void series_plot_to_file(const frame::Series& series, std::string_view path) {
  const frame::PlotRequest request = frame::series_plot_request(series);
  const std::string svg = frame::render_plot_svg(request);
  save_plot_file(svg, path, request.title);
}

std::vector<columnar::Column> columns_at_positions(const frame::DataFrame& frame,
                                                   const std::vector<std::uint64_t>& positions) {
  std::vector<columnar::Column> out;
  out.reserve(positions.size());
  for (const std::uint64_t p : positions) {
    const columnar::Column* column = frame::frame_column_at(frame, p);
    if (column == nullptr) raise_key_error("compare column missing");
    out.push_back(columnar::column_clone(*column));
  }
  return out;
}

frame::ColumnStore column_store_from_names(const std::vector<std::string>& names,
                                           const std::function<std::optional<columnar::Column>()>& next_column) {
  frame::EagerParts parts = frame::empty_eager_parts();
  for (const std::string& name : names) {
    std::optional<columnar::Column> column = next_column();
    if (!column) break;
    frame::column_store_insert(parts, name, std::move(*column));
  }
  return frame::column_store_from_parts(std::move(parts));
}

}  // namespace qv::py
