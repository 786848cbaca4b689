#include "frame/groupby/group_transforms.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/rank_series.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace group_transforms_local {

// The operations' kernels come with their own subsystem; until then a clear refusal
// beats a wrong answer.
[[noreturn]] void not_available(std::string_view name) {
  throw FrameError::compatibility_rejected(fmt::format("groupby transform '{}' is not available yet", name),
                                           ErrorCategory::NotImplementedError);
}

bool is_key(const FrameGrouping& grouping, std::string_view name) {
  return std::find(grouping.keys.begin(), grouping.keys.end(), name) != grouping.keys.end();
}

DataFrame cumulative(const FrameGrouping& grouping, std::string_view operation) {
  check_cumulative_dtypes(grouping, operation);
  not_available(operation);
}

}  // namespace group_transforms_local
}  // namespace

void check_cumulative_dtypes(const FrameGrouping& grouping, std::string_view operation) {
  using namespace group_transforms_local;
  const bool rejects_datetime = operation == "cumsum" || operation == "cumprod";
  // Store entries, not names: namesake columns are each checked in their place.
  const EagerParts& parts = column_store_eager_view(grouping.df().store);
  for (const StoreEntry& e : *parts.entries) {
    if (is_key(grouping, e.name)) continue;
    const types::DTypeKind kind = e.column.dtype().kind();
    if (kind == types::DTypeKind::Utf8) {
      throw FrameError::compatibility_rejected(
          fmt::format("function is not implemented for this dtype: [how->{},dtype->object]", operation),
          ErrorCategory::NotImplementedError);
    }
    if (kind == types::DTypeKind::Datetime64 && rejects_datetime) {
      throw FrameError::compatibility_rejected(
          fmt::format("datetime64 type does not support {} operations", operation), ErrorCategory::TypeError);
    }
  }
}

DataFrame groupby_cumsum(const FrameGrouping& grouping) { return group_transforms_local::cumulative(grouping, "cumsum"); }
DataFrame groupby_cumprod(const FrameGrouping& grouping) { return group_transforms_local::cumulative(grouping, "cumprod"); }
DataFrame groupby_cummin(const FrameGrouping& grouping) { return group_transforms_local::cumulative(grouping, "cummin"); }
DataFrame groupby_cummax(const FrameGrouping& grouping) { return group_transforms_local::cumulative(grouping, "cummax"); }

DataFrame groupby_diff(const FrameGrouping&, std::uint32_t) { group_transforms_local::not_available("diff"); }
DataFrame groupby_ffill(const FrameGrouping&, std::optional<std::uint64_t>) {
  group_transforms_local::not_available("ffill");
}
DataFrame groupby_bfill(const FrameGrouping&, std::optional<std::uint64_t>) {
  group_transforms_local::not_available("bfill");
}
DataFrame groupby_shift(const FrameGrouping&, std::int32_t) { group_transforms_local::not_available("shift"); }

DataFrame groupby_rank(const FrameGrouping&, std::string_view method, bool, std::string_view na_option, bool) {
  validate_rank_method(method);
  validate_rank_na_option(na_option);
  group_transforms_local::not_available("rank");
}

DataFrame groupby_transform_by_name(const FrameGrouping&, std::string_view name) {
  group_transforms_local::not_available(name);
}

DataFrame groupby_pct_change(const FrameGrouping&, std::int32_t, std::optional<std::string_view>,
                             std::optional<std::uint64_t>) {
  group_transforms_local::not_available("pct_change");
}

}  // namespace qv::frame
