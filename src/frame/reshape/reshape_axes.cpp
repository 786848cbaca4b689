#include "frame/reshape/reshape_axes.h"

#include "frame/model/frame_error.h"

namespace qv::frame {

namespace {
namespace reshape_axes_local {
[[noreturn]] void not_built(std::string_view name) {
  throw FrameError::compatibility_rejected(std::string(name) + " is not built yet");
}
}  // namespace reshape_axes_local
}  // namespace

DataFrame frame_reset_index(const DataFrame&, bool, bool) { reshape_axes_local::not_built("frame_reset_index"); }
DataFrame frame_reset_index_default(const DataFrame&, bool) {
  reshape_axes_local::not_built("frame_reset_index_default");
}
DataFrame frame_set_index(DataFrame, std::vector<std::string>, bool, std::string_view) {
  reshape_axes_local::not_built("frame_set_index");
}
DataFrame set_index_keys(const DataFrame&, std::vector<std::string>) { reshape_axes_local::not_built("set_index_keys"); }
DataFrame frame_with_column_multiindex_checked(DataFrame, MultiIndex) {
  reshape_axes_local::not_built("frame_with_column_multiindex_checked");
}
DataFrame frame_with_checked_column_labels(DataFrame, std::vector<IndexLabel>) {
  reshape_axes_local::not_built("frame_with_checked_column_labels");
}
DataFrame retype_column_labels(DataFrame, const types::DType&) { reshape_axes_local::not_built("retype_column_labels"); }

}  // namespace qv::frame
