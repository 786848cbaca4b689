// Placeholders for declared functions whose owners have not landed them yet; each owner
// deletes its lines here as it implements them.
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {



}  // namespace qv::py
