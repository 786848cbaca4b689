// DataFrame.to_excel, Series.to_excel and the ExcelWriter class that queues sheets until it
// is closed.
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
#include "python/errors/py_errors.h"
#include "python/io/io_errors.h"
#include "python/io/text/text_keywords.h"
#include "python/io/writers/output_targets.h"
#include "python/io/writers/writers_a.h"
#include "python/module/class_catalogue.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

// Sheets queued in order; none once the writer is closed.
struct ExcelWriterSheets {
  std::mutex mutex;
  std::optional<std::vector<io::SheetRequest>> queued{std::vector<io::SheetRequest>{}};
};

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
  io::SheetRequest request{apply_columns_argument(source, x.columns), std::string(x.sheet_name),
                           x.index_label ? std::optional<std::string>(std::string(*x.index_label)) : std::nullopt,
                           x.header, x.index};

  if (PyExcelWriter* writer = downcast<PyExcelWriter>(target)) {
    auto held = borrow_exclusive(*writer, nb::borrow(target));
    if (!held->sheets) raise_value_error("I/O operation on closed file");
    std::lock_guard lock(held->sheets->mutex);
    auto& queued = held->sheets->queued;
    if (!queued) raise_value_error("I/O operation on closed file");
    for (const auto& sheet : *queued) {
      if (sheet.sheet_name == request.sheet_name) {
        raise_not_supported("to_excel into a sheet this ExcelWriter already wrote (dizuro overlays the cells)");
      }
    }
    queued->push_back(std::move(request));
    return nb::none();
  }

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
  const std::string_view mode = a.given(4) ? arg_str(a[4], "mode") : std::string_view("w");
  reject_unsupported_kwargs("ExcelWriter", {{"date_format", !a.present(2)},
                                            {"datetime_format", !a.present(3)},
                                            {"mode", mode == "w"},
                                            {"storage_options", !a.present(5)},
                                            {"if_sheet_exists", !a.present(6)},
                                            {"engine_kwargs", !a.present(7)}});
  new (self) PyExcelWriter();
  self->path = nb::borrow(a[0]);
  self->sheets = std::make_shared<ExcelWriterSheets>();
}

// Writes every queued sheet as one workbook and closes the writer; closing again does
// nothing. A writer closed with no sheet writes no file: an xlsx workbook needs a sheet.
void excel_writer_close(nb::handle self) {
  PyExcelWriter* writer = downcast<PyExcelWriter>(self);
  if (writer == nullptr) raise_type_error("ExcelWriter.close() needs an ExcelWriter");
  auto held = borrow_exclusive(*writer, nb::borrow(self));
  if (!held->sheets) return;
  std::vector<io::SheetRequest> sheets;
  {
    std::lock_guard lock(held->sheets->mutex);
    if (!held->sheets->queued) return;
    sheets = std::move(*held->sheets->queued);
    held->sheets->queued.reset();
  }
  if (sheets.empty()) return;
  std::string bytes;
  try {
    bytes = io::write_excel_workbook(sheets);
  } catch (const io::IoError& e) {
    throw io_error_to_pyerr(e);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  write_bytes_to_buf(held->path, std::move(bytes));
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
  cls.def("close", &excel_writer_local::excel_writer_close, "Write the queued sheets as one workbook.");
  cls.def("__enter__", [](nb::handle self) { return nb::borrow(self); });
  cls.def("__exit__", [](nb::handle self, nb::args) { excel_writer_local::excel_writer_close(self); });
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
