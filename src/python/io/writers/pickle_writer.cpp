#include "python/io/writers/pickle_writer.h"

#include <cstdint>
#include <limits>
#include <string>

#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/io/writers/output_targets.h"
#include "python/module/new_objects.h"

namespace qv::py {

namespace {
namespace pickle_writer_local {

struct PickleArgs {
  nb::handle path;
  std::optional<std::string_view> compression = "infer";
  int protocol = 5;
  nb::handle storage_options;
};

// The handles are borrowed from the call's args and kwargs, which outlive the method body.
PickleArgs bind_pickle_args(nb::handle args, nb::handle kwargs) {
  static const Signature sig("to_pickle", {pos_required("path"), kw_only("compression"), kw_only("protocol"),
                                           kw_only("storage_options")});
  const BoundArgs a = sig.bind(args, kwargs);
  PickleArgs p;
  p.path = a[0];
  if (a.given(1)) p.compression = arg_opt_str(a[1], "compression");
  if (a.given(2)) {
    if (!PyLong_Check(a[2].ptr())) raise_arg_error("protocol", "expected an int");
    const std::int64_t v = arg_i64(a[2], "protocol");
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
      raise_arg_error("protocol", "value out of range for a 32-bit integer");
    }
    p.protocol = static_cast<int>(v);
  }
  p.storage_options = a.given(3) ? a[3] : nb::none();
  return p;
}

}  // namespace pickle_writer_local
}  // namespace

void pickle_object_to_target(nb::handle object, nb::handle path, std::optional<std::string_view> compression,
                             std::optional<int> protocol, nb::handle storage_options) {
  reject_unsupported_kwargs("to_pickle", {{"storage_options", !storage_options.is_valid() || storage_options.is_none()}});
  nb::object dumped = nb::module_::import_("pickle").attr("dumps")(object, protocol.value_or(5));
  if (!PyBytes_Check(dumped.ptr())) {
    throw nb::type_error("pickle.dumps did not return bytes");
  }
  const std::string data(PyBytes_AS_STRING(dumped.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(dumped.ptr())));
  dumped.reset();
  if (auto compressed = resolve_compressed_target("to_pickle", compression, path)) {
    write_compressed_target(*compressed, data);  // compresses, then stores
    return;
  }
  nb::object write = target_write_method(path);
  if (write.is_valid()) {
    write(nb::bytes(data.data(), data.size()));
    return;
  }
  // A plain path: the same file write as any binary writer.
  const std::string text = fspath_text(path);
  (void)write_bytes_to_buf(nb::str(text.data(), text.size()), data);
}

void frame_to_pickle(const frame::DataFrame& frame, nb::handle path, std::optional<std::string_view> compression,
                     std::optional<int> protocol, nb::handle storage_options) {
  nb::object copy = new_dataframe_object(frame::frame_clone(frame));
  pickle_object_to_target(copy, path, compression, protocol, storage_options);
}

void series_to_pickle(const frame::Series& series, nb::handle path, std::optional<std::string_view> compression,
                      std::optional<int> protocol, nb::handle storage_options) {
  nb::object copy = new_series_object(frame::series_clone(series));
  pickle_object_to_target(copy, path, compression, protocol, storage_options);
}

nb::object frame_to_pickle_method(const frame::DataFrame& frame, nb::handle args, nb::handle kwargs) {
  using namespace pickle_writer_local;
  const PickleArgs p = bind_pickle_args(args, kwargs);
  frame_to_pickle(frame, p.path, p.compression, p.protocol, p.storage_options);
  return nb::none();
}

nb::object series_to_pickle_method(const frame::Series& series, nb::handle args, nb::handle kwargs) {
  using namespace pickle_writer_local;
  const PickleArgs p = bind_pickle_args(args, kwargs);
  series_to_pickle(series, p.path, p.compression, p.protocol, p.storage_options);
  return nb::none();
}

}  // namespace qv::py
