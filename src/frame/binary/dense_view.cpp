#include "frame/binary/dense_view.h"

#include "frame/model/column_meta.h"
#include "frame/model/column_store.h"

namespace qv::frame {

std::optional<DenseSourceView> frame_dense_f64_view(const DataFrame& frame) {
  // Only a fresh transpose: once its store is built or its names rendered, the
  // columns may have been read (and shared) on their own.
  if (!frame_is_untouched_transpose(frame)) return std::nullopt;
  const LazyStore* lazy = frame.store.lazy();
  if (lazy == nullptr || !lazy->plan || !lazy->plan->sources) return std::nullopt;
  const TransposePlan& plan = *lazy->plan;
  const auto [rows, cols] = frame_shape(frame);
  std::span<const Column> sources(*plan.sources);
  if (sources.size() != plan.source_count || plan.source_count != rows || plan.count != cols) return std::nullopt;
  if (sources.empty()) return std::nullopt;
  // The readers take the block in one piece, so its sources must share one dtype.
  const types::DTypeKind kind = sources.front().dtype().kind();
  for (const Column& c : sources) {
    if (c.dtype().kind() != kind) return std::nullopt;
  }
  return DenseSourceView{sources, plan.source_count, sources.front().dtype()};
}

}  // namespace qv::frame
