// Placeholders for the row, sequence and ndarray kinds of constructor data until their own
// files land; each refuses the kind.
#include "python/errors/py_errors.h"
#include "python/frame/frame_from_data.h"

namespace qv::py {

__attribute__((weak)) frame::DataFrame frame_from_series_rows(const FrameDataRequest&) {
  raise_not_implemented("DataFrame(<list of Series>) is not supported by quorvin yet");
}
__attribute__((weak)) frame::DataFrame frame_from_sequence(const FrameDataRequest&) {
  raise_not_implemented("DataFrame(<list>) is not supported by quorvin yet");
}
__attribute__((weak)) frame::DataFrame frame_from_ndarray(const FrameDataRequest&) {
  raise_not_implemented("DataFrame(<ndarray>) is not supported by quorvin yet");
}

}  // namespace qv::py
