// The texts under which an na_values entry may appear in a file.
#include "python/readers/csv_read_plan.h"

#include "types/error.h"

namespace qv::py {

std::vector<std::string> na_value_texts(nb::handle) { QV_PANIC("unbuilt reader step"); }
void item_na_texts(nb::handle, std::vector<std::string>&) { QV_PANIC("unbuilt reader step"); }

}  // namespace qv::py
