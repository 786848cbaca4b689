// Temporary placeholder definitions of declared functions whose owners are still
// building them, so everything links. RULE: the owner of a function deletes its line
// here in the same edit that adds the real definition, and deletes this file once empty.
#include "columnar/column_storage.h"
#include "types/error.h"

namespace qv::columnar {

std::vector<double> cov_corr_matrix(const CovCorrInput&) { QV_PANIC("cov_corr_matrix is not built yet"); }

}  // namespace qv::columnar
