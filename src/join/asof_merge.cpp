#include "join/asof_merge.h"

#include <span>
#include <string>

#include "join/asof_by.h"
#include "join/asof_output.h"

namespace qv::join {

frame::DataFrame merge_asof_frames(const frame::DataFrame& left, const frame::DataFrame& right,
                                   std::string_view key, AsofDirection direction, const AsofOptions& options) {
  const MatchVector matches = asof_match_frames(left, right, key, direction, options);
  std::span<const std::string> by;
  if (options.by) by = *options.by;
  return assemble_asof_output(left, right, key, by, matches);
}

}  // namespace qv::join
