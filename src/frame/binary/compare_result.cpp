#include "frame/binary/compare_result.h"

#include "types/error.h"

namespace qv::frame {

columnar::Column compare_result_column(std::vector<types::Scalar>, bool, const types::DType&) {
  QV_PANIC("compare_result_column not built");
}

}  // namespace qv::frame
