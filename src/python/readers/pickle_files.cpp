// read_pickle: the whole source read (and decompressed) by the shared source helpers, then
// handed to the interpreter's pickle module.
#include <string>

#include <nanobind/nanobind.h>

#include "python/args/arg_checks.h"
#include "python/readers/read_sources.h"
#include "python/readers/record_readers.h"

namespace qv::py {

nb::object read_pickle_source(nb::handle source, std::optional<std::string_view> compression,
                              nb::handle storage_options) {
  reject_unsupported_kwargs("read_pickle",
                            {{"storage_options", !storage_options.is_valid() || storage_options.is_none()}});
  const std::string content = read_source_bytes(source, compression);
  nb::object loads = nb::module_::import_("pickle").attr("loads");
  return loads(nb::bytes(content.data(), content.size()));
}

}  // namespace qv::py
