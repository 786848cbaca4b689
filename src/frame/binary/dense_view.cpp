#include "frame/binary/dense_view.h"

#include "frame/model/column_store.h"

namespace qv::frame {

std::optional<DenseSourceView> frame_dense_f64_view(const DataFrame& frame) {
  const LazyStore* lazy = frame.store.lazy();
  if (lazy == nullptr || !lazy->plan || !lazy->plan->sources) return std::nullopt;
  const TransposePlan& plan = *lazy->plan;
  std::span<const Column> sources(*plan.sources);
  if (sources.size() != plan.source_count || plan.source_count != frame_row_count(frame)) return std::nullopt;
  if (sources.empty()) return std::nullopt;
  const types::DTypeKind kind = sources.front().dtype().kind();
  for (const Column& c : sources) {
    if (c.dtype().kind() != kind) return std::nullopt;
  }
  return DenseSourceView{sources, plan.source_count, sources.front().dtype()};
}

}  // namespace qv::frame
