// Number texts of the label and value columns of the renderings.
#pragma once

#include <string>
#include <vector>

namespace qv::py {

// Drops the trailing zeros that every plain decimal text ("[+-]digits.digits") shares, then
// gives a text left ending in "." one "0" back. Other texts are left alone and do not stop
// the trimming.
void trim_common_trailing_zeros(std::vector<std::string>& texts);

}  // namespace qv::py
