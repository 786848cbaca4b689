// DataFrame.to_excel, Series.to_excel and the ExcelWriter class that queues sheets until it
// is closed.
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "io/io_error.h"
#include "io/xlsx_write.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/text/text_keywords.h"
#include "python/io/writers/output_targets.h"
#include "python/io/writers/writers_a.h"
#include "python/module/class_catalogue.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

// One sheet waiting in an ExcelWriter until it is closed.
struct PendingSheet {
  frame::DataFrame frame;  // a copy taken by to_excel, after its `columns` selection
  std::string sheet_name;
  std::optional<std::string> index_label;
  bool index = true;
  bool header = true;
};

// The pending sheets in the order they were added; none once the writer is closed.
struct ExcelWriterSheets {
  std::mutex mutex;
  bool poisoned = false;  // an access ended in a C++ exception while holding the lock
  std::optional<std::vector<PendingSheet>> pending{std::vector<PendingSheet>{}};
};

// The held lock over a writer's pending sheets. An exception leaving the holder's scope
// marks the list as poisoned: it may be half changed, so later accesses refuse it.
class PendingSheetsGuard {
 public:
  explicit PendingSheetsGuard(ExcelWriterSheets& sheets)
      : sheets_(sheets), lock_(sheets.mutex), exceptions_(std::uncaught_exceptions()) {
    // The lock is given up at once (lock_ unwinds) when a previous holder failed inside.
    if (sheets.poisoned) raise_runtime_error("poisoned lock: another task failed inside");
  }
  PendingSheetsGuard(const PendingSheetsGuard&) = delete;
  PendingSheetsGuard& operator=(const PendingSheetsGuard&) = delete;
  ~PendingSheetsGuard() {
    if (std::uncaught_exceptions() > exceptions_) sheets_.poisoned = true;
  }
  std::optional<std::vector<PendingSheet>>& pending() { return sheets_.pending; }

 private:
  ExcelWriterSheets& sheets_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// The one way to reach the pending sheets; RuntimeError once an access has failed inside.
PendingSheetsGuard lock_pending_sheets(ExcelWriterSheets& sheets) { return PendingSheetsGuard(sheets); }

namespace {
namespace excel_writer_local {

const Signature& excel_signature() {
  static const Signature sig("to_excel",
                             {pos_required("excel_writer"), pos("sheet_name"), pos("na_rep"), pos("float_format"),
                              pos("columns"), pos("header"), pos("index"), pos("index_label")},
                             false, true);
  return sig;
}

// The argument kinds, read before the object is borrowed so that a bad argument comes first.
struct ExcelArgs {
  nb::handle target;
  std::string_view sheet_name = "Sheet1";
  std::string_view na_rep;
  std::optional<std::string_view> float_format;
  nb::handle columns;
  bool header = true;
  bool index = true;
  std::optional<std::string_view> index_label;
  nb::handle kwargs;
};

ExcelArgs parse(const BoundArgs& a) {
  ExcelArgs x;
  x.target = a[0];
  if (a.given(1)) x.sheet_name = arg_str(a[1], "sheet_name");
  if (a.given(2)) x.na_rep = arg_str(a[2], "na_rep");
  if (a.given(3)) x.float_format = arg_opt_str(a[3], "float_format");
  x.columns = a[4];
  if (a.given(5)) x.header = arg_bool(a[5], "header");
  if (a.given(6)) x.index = arg_bool(a[6], "index");
  if (a.given(7)) x.index_label = arg_opt_str(a[7], "index_label");
  x.kwargs = a.extra_kwargs;
  return x;
}

nb::object run(const frame::DataFrame& source, const ExcelArgs& x) {
  nb::handle target = x.target;
  if (!x.na_rep.empty() || x.float_format) raise_not_supported("to_excel(na_rep/float_format=...)");
  reject_kwargs_not_supported("to_excel", x.kwargs, {"engine"});
  frame::DataFrame selected = apply_columns_argument(source, x.columns);
  std::optional<std::string> index_label;
  if (x.index_label) index_label = std::string(*x.index_label);

  if (PyExcelWriter* writer = downcast<PyExcelWriter>(target)) {
    auto held = borrow_exclusive(*writer, nb::borrow(target));
    if (!held->sheets) raise_value_error("I/O operation on closed file");
    // Python errors are raised after the lock is given up: only a failure inside the
    // access itself poisons the pending list.
    enum class Outcome { Added, Closed, Repeated } outcome = Outcome::Added;
    {
      auto guard = lock_pending_sheets(*held->sheets);
      auto& pending = guard.pending();
      if (!pending) {
        outcome = Outcome::Closed;
      } else {
        for (const auto& sheet : *pending) {
          if (sheet.sheet_name == x.sheet_name) outcome = Outcome::Repeated;
        }
        if (outcome == Outcome::Added) {
          pending->push_back(PendingSheet{std::move(selected), std::string(x.sheet_name), std::move(index_label),
                                          x.index, x.header});
        }
      }
    }
    if (outcome == Outcome::Closed) raise_value_error("I/O operation on closed file");
    if (outcome == Outcome::Repeated) {
      raise_not_supported("to_excel into a sheet this ExcelWriter already wrote (dizuro overlays the cells)");
    }
    return nb::none();
  }

  io::SheetRequest request{std::move(selected), std::string(x.sheet_name), std::move(index_label), x.header,
                           x.index};
  std::string bytes;
  try {
    bytes = io::write_excel_workbook(std::span<const io::SheetRequest>(&request, 1));
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  write_bytes_to_buf(target, std::move(bytes));
  return nb::none();
}

// ---- ExcelWriter ----

void excel_writer_init(PyExcelWriter* self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("ExcelWriter", {pos_required("path"), pos("engine"), pos("date_format"),
                                             pos("datetime_format"), pos("mode"), pos("storage_options"),
                                             pos("if_sheet_exists"), pos("engine_kwargs")});
  BoundArgs a = sig.bind(args, kwargs);
  if (a.given(1)) (void)arg_opt_str(a[1], "engine");
  const auto date_format = a.given(2) ? arg_opt_str(a[2], "date_format") : std::nullopt;
  const auto datetime_format = a.given(3) ? arg_opt_str(a[3], "datetime_format") : std::nullopt;
  const std::string_view mode = a.given(4) ? arg_str(a[4], "mode") : std::string_view("w");
  check_opt_dict_arg(a[5], "storage_options");
  check_opt_dict_arg(a[7], "engine_kwargs");
  if (a.given(6)) (void)arg_opt_str(a[6], "if_sheet_exists");
  // engine, if_sheet_exists and engine_kwargs change nothing here: they are accepted as given.
  reject_unsupported_kwargs("ExcelWriter", {{"mode", mode == "w"},
                                            {"date_format", !date_format},
                                            {"datetime_format", !datetime_format},
                                            {"storage_options", !a.present(5)}});
  new (self) PyExcelWriter();
  self->path = nb::borrow(a[0]);
  self->sheets = std::make_shared<ExcelWriterSheets>();
}

// Writes the pending sheets as one workbook. The writer is closed before anything is
// checked or written, so a failed close still leaves it closed and its sheets released.
void excel_writer_close(nb::handle self) {
  PyExcelWriter* writer = downcast<PyExcelWriter>(self);
  if (writer == nullptr) raise_type_error("ExcelWriter.close() needs an ExcelWriter");
  auto held = borrow_exclusive(*writer, nb::borrow(self));
  std::optional<std::vector<PendingSheet>> taken;
  if (held->sheets) {
    auto guard = lock_pending_sheets(*held->sheets);
    taken = std::move(guard.pending());
    guard.pending().reset();
  }
  if (!taken) raise_value_error("I/O operation on closed file");
  if (taken->empty()) raise_index_error("At least one sheet must be visible");
  std::vector<io::SheetRequest> requests;
  requests.reserve(taken->size());
  for (PendingSheet& sheet : *taken) {
    requests.push_back(io::SheetRequest{std::move(sheet.frame), sheet.sheet_name, sheet.index_label, sheet.header,
                                        sheet.index});
  }
  taken.reset();
  std::string bytes = with_io_errors([&] { return io::write_excel_workbook(requests); });
  requests.clear();
  write_bytes_to_buf(held->path, std::move(bytes));
}

nb::object excel_writer_sheets(nb::handle self) {
  auto held = extract_shared<PyExcelWriter>(self);
  std::vector<std::string> names;
  if (held->sheets) {
    auto guard = lock_pending_sheets(*held->sheets);
    if (guard.pending()) {
      for (const auto& sheet : *guard.pending()) names.push_back(sheet.sheet_name);
    }
  }
  nb::dict out;
  for (const auto& name : names) out[nb::str(name.data(), name.size())] = nb::none();
  return std::move(out);
}

}  // namespace excel_writer_local
}  // namespace

nb::object frame_to_excel_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = excel_writer_local::excel_signature().bind(args, kwargs);
  const auto x = excel_writer_local::parse(a);
  frame::DataFrame frame = [&] { return frame::frame_clone(extract_shared<PyDataFrame>(self)->value); }();
  return excel_writer_local::run(frame, x);
}

nb::object series_to_excel_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  BoundArgs a = excel_writer_local::excel_signature().bind(args, kwargs);
  const auto x = excel_writer_local::parse(a);
  frame::DataFrame frame = series_writer_frame_of(self);
  return excel_writer_local::run(frame, x);
}

nb::handle build_excel_writer_class() {
  auto cls = catalogue::start_class<PyExcelWriter>(
      ClassId::ExcelWriter, true, false,
      QV_SIGNATURE_DOC("ExcelWriter(path, engine=None, date_format=None, datetime_format=None, mode=\"w\", "
                       "storage_options=None, if_sheet_exists=None, engine_kwargs=None)"));
  cls.def("__init__", &excel_writer_local::excel_writer_init);
  cls.def("close", &excel_writer_local::excel_writer_close, "Writes the pending sheets as one workbook.");
  cls.def("__enter__", [](nb::handle self) {
    (void)extract_shared<PyExcelWriter>(self);
    return nb::borrow(self);
  });
  cls.def(
      "__exit__",
      [](nb::handle self, nb::handle, nb::handle, nb::handle) {
        excel_writer_local::excel_writer_close(self);
        return false;
      },
      nb::arg("_exc_type") = nb::none(), nb::arg("_exc") = nb::none(), nb::arg("_traceback") = nb::none());
  cls.def_prop_ro("sheets", &excel_writer_local::excel_writer_sheets,
                  "The pending sheet names (values None), in the order they were added.");
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
