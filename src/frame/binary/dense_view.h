// The one-dtype view of a frame that is a fresh transpose: numeric readers copy its source
// columns as rows instead of building the transposed columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame/model/data_frame.h"
#include "types/dtype.h"

namespace qv::frame {

struct DenseSourceView {
  std::span<const Column> sources;  // the transposed frame's rows, in order
  std::uint64_t count = 0;          // number of sources
  types::DType dtype;               // shared by every source
};

// Present when the frame's store is a lazy transpose whose sources share one dtype and
// number the frame's rows; the view borrows the frame's plan.
std::optional<DenseSourceView> frame_dense_f64_view(const DataFrame& frame);

}  // namespace qv::frame
