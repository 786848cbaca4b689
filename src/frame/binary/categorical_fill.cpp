#include "frame/binary/categorical_fill.h"

#include "types/error.h"

namespace qv::frame {

Column column_fillna_scalar(const Column&, const types::Scalar&) { QV_PANIC("column_fillna_scalar not built"); }

}  // namespace qv::frame
