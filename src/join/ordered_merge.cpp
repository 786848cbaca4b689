#include "join/ordered_merge.h"

#include <string_view>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_queries.h"
#include "frame/missing/frame_ffill.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/set_columns.h"
#include "join/merge_frames.h"
#include "join/merge_request.h"
#include "types/error.h"

namespace qv::join {
namespace {
namespace ordered_merge_local {

using frame::DataFrame;

// The dtype of the input column an output column came from; none for the shared keys
// and for names that trace back to neither side.
std::optional<types::DType> source_dtype(const DataFrame& left, const DataFrame& right, std::string_view name) {
  const Column* l = frame::frame_column(left, name);
  const Column* r = frame::frame_column(right, name);
  if (l && r) return std::nullopt;
  if (l) return l->dtype();
  if (r) return r->dtype();
  if (name.size() < 2) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - 2);
  if (name.ends_with("_x")) {
    if (const Column* c = frame::frame_column(left, stem)) return c->dtype();
  } else if (name.ends_with("_y")) {
    if (const Column* c = frame::frame_column(right, stem)) return c->dtype();
  }
  return std::nullopt;
}

}  // namespace ordered_merge_local
}  // namespace

frame::DataFrame merge_ordered_frames(const frame::DataFrame& left, const frame::DataFrame& right,
                                      const std::vector<std::string>& on,
                                      const std::optional<std::string>& fill_method) {
  using namespace ordered_merge_local;
  MergeRequest request;
  request.how = MergeHow::Outer;
  request.left_on = on;
  request.right_on = on;
  request.sort = true;
  DataFrame merged = merge_frames(left, right, request);
  if (!fill_method) return merged;
  if (*fill_method != "ffill") {
    throw frame::FrameError::compatibility_rejected("merge_ordered: fill_method must be 'ffill' or None, got '" +
                                                    *fill_method + "'");
  }
  DataFrame filled = frame::frame_ffill(merged, std::nullopt);
  for (const std::string& name : frame::frame_column_names_owned(filled)) {
    const auto source = source_dtype(left, right, name);
    if (!source) continue;
    const Column* column = frame::frame_column(filled, name);
    QV_CHECK(column != nullptr, "filled column by name");
    if (column->dtype() == *source) continue;
    if (!source->is(types::DTypeKind::Bool) && !source->is(types::DTypeKind::Int64)) continue;
    if (columnar::column_any_missing(*column)) continue;
    Column cast = [&] {
      try {
        return columnar::column_astype(*column, *source);
      } catch (const frame::FrameError&) {
        throw;
      } catch (const qv::Error& e) {
        throw frame::FrameError::compatibility_rejected(e.message());
      }
    }();
    filled = frame::frame_set_column(filled, name, std::move(cast));
  }
  return filled;
}

}  // namespace qv::join
