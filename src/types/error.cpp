#include "types/error.h"

namespace qv {

void panic(std::string message) { throw Panic(std::move(message)); }

}  // namespace qv
