#include "frame/binary/frame_maps.h"

#include "types/error.h"

namespace qv::frame {

DataFrame frame_bools_to_float64(const DataFrame&) { QV_PANIC("frame_bools_to_float64 not built"); }
DataFrame frame_with_index_and_store(const DataFrame&, Index, ColumnStore) {
  QV_PANIC("frame_with_index_and_store not built");
}

}  // namespace qv::frame
