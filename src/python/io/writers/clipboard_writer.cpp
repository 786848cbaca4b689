// DataFrame.to_clipboard and Series.to_clipboard.
#include <optional>
#include <string>

#include <fmt/format.h>

#include "io/clipboard_write.h"
#include "io/io_error.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/writers/writers_a.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace clipboard_writer_local {

const Signature& clipboard_signature() {
  static const Signature sig("to_clipboard", {pos("excel"), pos("sep")}, false, true);
  return sig;
}

// The three refusals, in order: excel=False, a separator other than one tab, any keyword
// given a value.
void check_clipboard_args(std::string_view class_name, const BoundArgs& a) {
  const std::optional<bool> excel = a.given(0) ? arg_opt_bool(a[0], "excel") : std::nullopt;
  const std::optional<std::string_view> sep = a.given(1) ? arg_opt_str(a[1], "sep") : std::nullopt;
  if (!excel.value_or(true)) raise_not_supported(fmt::format("{}.to_clipboard(excel=False)", class_name));
  if (sep && *sep != "\t") raise_not_supported(fmt::format("{}.to_clipboard(sep=...)", class_name));
  reject_kwargs_not_supported(fmt::format("{}.to_clipboard", class_name), a.extra_kwargs, {});
}

template <class Value>
void write_or_raise(const Value& value) {
  try {
    io::write_clipboard_table(value);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace clipboard_writer_local
}  // namespace

nb::object frame_to_clipboard_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace clipboard_writer_local;
  BoundArgs a = clipboard_signature().bind(args, kwargs);
  check_clipboard_args("DataFrame", a);
  auto frame = extract_shared<PyDataFrame>(self);
  write_or_raise(frame->value);
  return nb::none();
}

nb::object series_to_clipboard_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace clipboard_writer_local;
  BoundArgs a = clipboard_signature().bind(args, kwargs);
  check_clipboard_args("Series", a);
  frame::DataFrame frame = series_writer_frame_of(self);
  write_or_raise(frame);
  return nb::none();
}

}  // namespace qv::py
