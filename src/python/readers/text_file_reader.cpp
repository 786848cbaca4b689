// TextFileReader: a source read once and parsed chunk by chunk.
#include "python/readers/text_file_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <nanobind/stl/string.h>

#include "frame/model/row_ops.h"
#include "index/index_build.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/module/class_catalogue.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/readers/csv_rows.h"
#include "python/readers/read_csv_args.h"
#include "python/readers/read_csv_plan_internal.h"
#include "python/readers/read_sources.h"

namespace qv::py {

namespace {
namespace text_file_reader_local {

nb::handle dict_entry(nb::handle dict, const char* key) { return kwargs_entry(dict, key); }

void remove_entry(nb::handle dict, const char* key) {
  if (!dict_entry(dict, key).is_valid()) return;
  if (PyDict_DelItemString(dict.ptr(), key) != 0) throw nb::python_error();
}


// The first byte of a non-empty str entry; other values are checked by the chunk reads.
std::optional<char> first_byte_of(nb::handle value) {
  if (!value.is_valid() || !PyUnicode_Check(value.ptr())) return std::nullopt;
  std::string_view text = str_utf8_view(value);
  if (text.empty()) return std::nullopt;
  return text.front();
}

// The footer rows, taken out of the keywords when they convert: the footer ends the whole
// input, so it is dropped once here and no chunk drops rows of its own. A value that does not
// convert stays for the chunk read to refuse.
std::uint64_t take_skipfooter(nb::handle kwargs) {
  nb::handle found = dict_entry(kwargs, "skipfooter");
  if (!found.is_valid()) return 0;
  std::uint64_t footer = 0;
  if (!found.is_none()) {
    std::optional<std::uint64_t> n = count_if_integer(found);
    if (!n) return 0;
    footer = *n;
  }
  remove_entry(kwargs, "skipfooter");
  return footer;
}

bool drop_row(std::string_view row, std::optional<char> comment, char terminator) {
  std::size_t n = row.size();
  while (n > 0 && (row[n - 1] == terminator || (terminator == '\n' && row[n - 1] == '\r'))) --n;
  if (n == 0) return true;
  return comment && row.front() == *comment;
}

// Rows whose number `skiprows` names (every split row counts, the header's and blank ones).
std::vector<std::uint8_t> skipped_rows(nb::handle skiprows, std::size_t count) {
  std::vector<std::uint8_t> skip(count, 0);
  if (std::optional<std::uint64_t> n = count_if_integer(skiprows)) {
    std::fill(skip.begin(), skip.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(*n, count)), 1);
    return skip;
  }
  const bool callable = PyCallable_Check(skiprows.ptr()) != 0;
  for (std::size_t i = 0; i < count; ++i) {
    nb::object number = nb::steal(PyLong_FromSize_t(i));
    if (!number.is_valid()) throw nb::python_error();
    int hit;
    if (callable) {
      nb::object r = nb::steal(PyObject_CallOneArg(skiprows.ptr(), number.ptr()));
      if (!r.is_valid()) throw nb::python_error();
      hit = PyObject_IsTrue(r.ptr());
    } else {
      hit = PySequence_Contains(skiprows.ptr(), number.ptr());
    }
    if (hit < 0) throw nb::python_error();
    skip[i] = hit != 0 ? 1 : 0;
  }
  return skip;
}

// The largest row of a non-empty list or tuple of non-negative integers.
std::optional<std::uint64_t> last_header_row(nb::handle header) {
  if (!PyList_Check(header.ptr()) && !PyTuple_Check(header.ptr())) return std::nullopt;
  nb::object items = nb::steal(PySequence_Tuple(header.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
  if (n == 0) return std::nullopt;
  std::uint64_t last = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    std::optional<std::uint64_t> row = count_if_integer(PyTuple_GET_ITEM(items.ptr(), i));
    if (!row) return std::nullopt;
    last = std::max(last, *row);
  }
  return last;
}

// Header rows: `header` n reads n + 1 rows, a list of rows up to its last one; None none;
// anything else one unless names are given. Every chunk must carry all the header rows, or
// each would read its first data rows as header levels.
std::uint64_t header_row_count(nb::handle kwargs, bool has_names) {
  nb::handle header = dict_entry(kwargs, "header");
  if (header.is_valid() && header.is_none()) return 0;
  if (header.is_valid()) {
    std::optional<std::uint64_t> n = count_if_integer(header);
    if (!n) n = last_header_row(header);
    if (n) return *n == std::numeric_limits<std::uint64_t>::max() ? *n : *n + 1;
  }
  return has_names ? 0 : 1;
}

[[noreturn]] void raise_stop_iteration() {
  PyErr_SetNone(PyExc_StopIteration);
  throw nb::python_error();
}

PyTextFileReader& reader_of(nb::handle self) {
  PyTextFileReader* r = downcast<PyTextFileReader>(self);
  if (!r) raise_class_mismatch(self, ClassId::TextFileReader);
  return *r;
}

void close_reader(nb::handle self) {
  PyTextFileReader& r = reader_of(self);
  auto guard = borrow_exclusive(r);
  guard->position = guard->rows.size();
  guard->started = true;
}

nb::object chunk_object(nb::handle self, std::optional<std::uint64_t> limit, bool chunksize_default) {
  PyTextFileReader& r = reader_of(self);
  frame::DataFrame frame = [&] {
    auto guard = borrow_exclusive(r);
    if (chunksize_default) limit = guard->chunksize;
    return read_text_chunk(*guard, limit);
  }();
  return new_dataframe_object(std::move(frame));
}

nb::object read_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("TextFileReader.read", {pos("nrows")});
  BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::uint64_t> nrows = a.given(0) ? arg_opt_count(a[0], "nrows") : std::nullopt;
  return chunk_object(self, nrows, false);
}

nb::object get_chunk_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("TextFileReader.get_chunk", {pos("size")});
  BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::uint64_t> size = a.given(0) ? arg_opt_count(a[0], "size") : std::nullopt;
  return chunk_object(self, size, !size.has_value());
}

PyObject* reader_iter(PyObject* self) noexcept {
  try {
    auto guard = borrow_shared(reader_of(self));
    return Py_NewRef(self);
  } catch (...) {
    set_error_from_current_exception();
  }
  return nullptr;
}

// The end of the rows ends iteration without an exception object.
PyObject* reader_iternext(PyObject* self) noexcept {
  try {
    PyTextFileReader& r = reader_of(self);
    std::optional<frame::DataFrame> frame;
    {
      auto guard = borrow_exclusive(r);
      if (guard->started && guard->position >= guard->rows.size()) return nullptr;
      frame = read_text_chunk(*guard, guard->chunksize);
    }
    return new_dataframe_object(std::move(*frame)).release().ptr();
  } catch (...) {
    set_error_from_current_exception();
  }
  return nullptr;
}

// The kept arguments can close a cycle (a skiprows or converter callable holding the reader).
int reader_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  if (!nb::inst_ready(self)) return 0;
  const PyTextFileReader* r = nb::inst_ptr<PyTextFileReader>(self);
  Py_VISIT(r->index_col.ptr());
  Py_VISIT(r->usecols.ptr());
  Py_VISIT(r->dtype.ptr());
  Py_VISIT(r->parse_dates.ptr());
  Py_VISIT(r->na_values.ptr());
  Py_VISIT(r->kwargs.ptr());
  return 0;
}

int reader_clear(PyObject* self) {
  if (!nb::inst_ready(self)) return 0;
  PyTextFileReader* r = nb::inst_ptr<PyTextFileReader>(self);
  // Released after the fields are empty: a release can run code that reaches the reader.
  nb::object dropped[] = {std::move(r->index_col), std::move(r->usecols), std::move(r->dtype),
                          std::move(r->parse_dates), std::move(r->na_values), std::move(r->kwargs)};
  r->index_col = nb::object();
  r->usecols = nb::object();
  r->dtype = nb::object();
  r->parse_dates = nb::object();
  r->na_values = nb::object();
  r->kwargs = nb::object();
  return 0;
}

PyType_Slot reader_slots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&reader_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(&reader_iternext)},
    {Py_tp_traverse, reinterpret_cast<void*>(&reader_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&reader_clear)},
    {0, nullptr},
};

}  // namespace text_file_reader_local
}  // namespace

namespace tfl = text_file_reader_local;

nb::object open_text_file_reader(nb::handle source, char default_sep, ReadCsvArgs& args) {
  if (!args.kwargs.is_valid()) return {};
  nb::handle kwargs = args.kwargs;
  nb::object chunk_arg = nb::borrow(tfl::dict_entry(kwargs, "chunksize"));
  if (chunk_arg.is_valid() && chunk_arg.is_none()) chunk_arg = nb::object();
  bool iterator = false;
  if (nb::handle it = tfl::dict_entry(kwargs, "iterator"); it.is_valid()) {
    const int truth = PyObject_IsTrue(it.ptr());
    if (truth < 0) throw nb::python_error();
    iterator = truth != 0;
  }
  tfl::remove_entry(kwargs, "chunksize");
  tfl::remove_entry(kwargs, "iterator");

  std::optional<std::uint64_t> chunksize;
  if (chunk_arg.is_valid()) {
    long long n = -1;
    if (PyLong_Check(chunk_arg.ptr()) || PyIndex_Check(chunk_arg.ptr())) {
      n = PyLong_AsLongLong(chunk_arg.ptr());
      if (n == -1 && PyErr_Occurred()) PyErr_Clear();
    }
    if (n < 1) raise_value_error("'chunksize' must be an integer >=1");
    chunksize = static_cast<std::uint64_t>(n);
  }
  if (!chunksize && !iterator) return {};

  const std::optional<std::string> compression = take_compression_keyword(kwargs);
  PyTextFileReader r;
  r.text = read_source_text(source, args.encoding, compression);

  std::optional<std::string_view> sep_text = args.sep ? std::optional<std::string_view>(*args.sep)
                                             : args.delimiter ? std::optional<std::string_view>(*args.delimiter)
                                                              : std::nullopt;
  const char sep_byte = sep_text && sep_text->size() == 1 ? sep_text->front() : default_sep;
  const char quote = tfl::first_byte_of(tfl::dict_entry(kwargs, "quotechar")).value_or('"');
  const std::optional<char> comment = tfl::first_byte_of(tfl::dict_entry(kwargs, "comment"));

  const char terminator = tfl::first_byte_of(tfl::dict_entry(kwargs, "lineterminator")).value_or('\n');
  r.terminator = terminator;

  // Rows are cut as the chunk reads will parse them: a separator pattern is carried out once
  // here, so quotes open where the substitute delimiter stands, and every chunk reads that
  // delimiter; kept blank rows become rows of empty fields before blank rows are dropped.
  char sep = sep_byte;
  std::optional<std::string> chunk_sep = args.sep;
  std::optional<std::string> chunk_delimiter = args.delimiter;
  if (sep_text && sep_text->size() > 1 && !(args.sep && args.delimiter)) {
    auto [rewritten, substitute] =
        rewrite_pattern_separator(r.text, *sep_text, quote, tfl::dict_entry(kwargs, "engine"));
    r.text = std::move(rewritten);
    sep = substitute;
    chunk_sep = std::string(1, substitute);
    chunk_delimiter.reset();
  }
  if (nb::handle keep = tfl::dict_entry(kwargs, "skip_blank_lines"); keep.is_valid() && !keep.is_none()) {
    const int truth = PyObject_IsTrue(keep.ptr());
    if (truth < 0) throw nb::python_error();
    if (truth == 0) r.text = keep_blank_rows(r.text, sep, quote);
  }

  const std::string_view text = r.text;
  const std::optional<char> escape = tfl::first_byte_of(tfl::dict_entry(kwargs, "escapechar"));
  std::vector<std::string_view> split = split_csv_rows(text, sep, quote, terminator, escape);
  std::vector<std::uint8_t> skip;
  if (args.skiprows.is_valid() && !args.skiprows.is_none()) skip = tfl::skipped_rows(args.skiprows, split.size());

  std::vector<std::string_view>& kept = split;  // compacted in place
  std::size_t kept_count = 0;
  for (std::size_t i = 0; i < split.size(); ++i) {
    if (!skip.empty() && skip[i]) continue;
    if (tfl::drop_row(split[i], comment, terminator)) continue;
    kept[kept_count++] = split[i];
  }
  kept.resize(kept_count);

  const std::uint64_t header_rows =
      std::min<std::uint64_t>(tfl::header_row_count(kwargs, args.names.has_value()), kept.size());
  for (std::uint64_t i = 0; i < header_rows; ++i) r.header_text.append(kept[i]);
  if (!r.header_text.empty() && r.header_text.back() != terminator) r.header_text.push_back(terminator);

  std::uint64_t data_rows = kept.size() - header_rows;
  if (header_rows == 0 && data_rows > 0) {
    const auto begin = static_cast<std::uint64_t>(kept[0].data() - text.data());
    r.width_row = TextRowSpan{begin, begin + kept[0].size()};
  }
  data_rows -= std::min(data_rows, tfl::take_skipfooter(kwargs));
  if (args.nrows) data_rows = std::min(data_rows, *args.nrows);
  r.rows.reserve(data_rows);
  for (std::uint64_t i = header_rows; i < header_rows + data_rows; ++i) {
    const auto begin = static_cast<std::uint64_t>(kept[i].data() - text.data());
    r.rows.push_back({begin, begin + kept[i].size()});
  }

  r.chunksize = chunksize;
  r.sep = std::move(chunk_sep);
  r.delimiter = std::move(chunk_delimiter);
  r.names = args.names;
  r.index_col = args.index_col;
  r.usecols = args.usecols;
  r.dtype = args.dtype;
  r.parse_dates = args.parse_dates;
  r.na_values = args.na_values;
  r.kwargs = nb::steal(PyDict_Copy(kwargs.ptr()));
  if (!r.kwargs.is_valid()) throw nb::python_error();
  r.keep_default_na = args.keep_default_na;
  r.default_sep = default_sep;
  return new_object(std::move(r));
}

frame::DataFrame read_text_chunk(PyTextFileReader& reader, std::optional<std::uint64_t> limit) {
  const std::uint64_t total = reader.rows.size();
  if (reader.started && reader.position >= total) tfl::raise_stop_iteration();
  reader.started = true;
  const std::uint64_t start = reader.position;
  std::uint64_t end = total;
  if (limit) {
    std::uint64_t stop = 0;
    if (__builtin_add_overflow(start, *limit, &stop)) stop = std::numeric_limits<std::uint64_t>::max();
    end = std::min(total, stop);
  }

  // No header and no rows: the first data row, read for its columns only, gives the empty
  // frame the whole read gives (an empty text has no columns at all).
  std::uint64_t first = start;
  std::uint64_t last = end;
  const TextRowSpan* width_row = nullptr;
  if (start == end && reader.header_text.empty() && reader.width_row) width_row = &*reader.width_row;
  const auto row_at = [&](std::uint64_t i) -> const TextRowSpan& { return width_row ? *width_row : reader.rows[i]; };
  if (width_row) {
    first = 0;
    last = 1;
  }

  // Rows that follow each other in the text, each ending in the terminator, are copied as one
  // run: without skipped rows a chunk is a single copy. A run's last row gets a terminator
  // when it has none.
  std::vector<TextRowSpan> runs;
  std::size_t size = reader.header_text.size();
  bool last_closed = false;  // the last row of the last run is not empty and ends in the terminator
  for (std::uint64_t i = first; i < last; ++i) {
    const TextRowSpan& row = row_at(i);
    const bool closed = row.end != row.begin && reader.text[row.end - 1] == reader.terminator;
    if (last_closed && runs.back().end == row.begin && row.end != row.begin) {
      runs.back().end = row.end;
    } else {
      runs.push_back(row);
    }
    last_closed = closed;
    size += row.end - row.begin;
    if (!closed) ++size;
  }
  // The text was decoded once already: the read removes one leading byte-order mark again,
  // so a chunk that starts with one gets another in front to keep it.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  const std::string_view lead = !reader.header_text.empty() ? std::string_view(reader.header_text)
                                : runs.empty()               ? std::string_view()
                                                             : std::string_view(reader.text).substr(runs.front().begin);
  const bool keep_mark = lead.starts_with(kMark);
  if (keep_mark) size += kMark.size();
  // The chunk goes to the reader as a bytes object: like a text stream it has no path and
  // is never decompressed, and its UTF-8 content is the same, without the stream's copies.
  nb::object chunk = nb::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
  if (!chunk.is_valid()) throw nb::python_error();
  char* out = PyBytes_AS_STRING(chunk.ptr());
  if (keep_mark) {
    std::memcpy(out, kMark.data(), kMark.size());
    out += kMark.size();
  }
  std::memcpy(out, reader.header_text.data(), reader.header_text.size());
  out += reader.header_text.size();
  for (const TextRowSpan& run : runs) {
    const std::size_t n = run.end - run.begin;
    std::memcpy(out, reader.text.data() + run.begin, n);
    out += n;
    if (n == 0 || reader.text[run.end - 1] != reader.terminator) *out++ = reader.terminator;
  }

  ReadCsvArgs args;
  args.sep = reader.sep;
  args.delimiter = reader.delimiter;
  args.names = reader.names;
  args.index_col = reader.index_col;
  args.usecols = reader.usecols;
  args.dtype = reader.dtype;
  args.parse_dates = reader.parse_dates;
  args.na_values = reader.na_values;
  args.keep_default_na = reader.keep_default_na;
  if (width_row) args.nrows = 0;
  if (reader.kwargs.is_valid()) {
    args.kwargs = nb::steal(PyDict_Copy(reader.kwargs.ptr()));
    if (!args.kwargs.is_valid()) throw nb::python_error();
  }
  frame::DataFrame frame = read_csv_options(chunk, reader.default_sep, args);

  if (frame.index.range_span()) {
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    try {
      frame = frame::frame_set_row_index(
          frame, index::range_index_from_parts(static_cast<std::int64_t>(std::min(start, kMax)),
                                               static_cast<std::int64_t>(std::min(end, kMax)), 1));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  reader.position = end;
  return frame;
}

nb::handle build_text_file_reader_class() {
  nb::class_<PyTextFileReader> cls(class_scope(true), "TextFileReader", nb::is_final(),
                                   nb::type_slots(tfl::reader_slots));
  cls.def("read", &tfl::read_method, nb::sig("def read(self, nrows=None)"),
          "Read the next nrows rows (all that are left by default) as a DataFrame.");
  cls.def("get_chunk", &tfl::get_chunk_method, nb::sig("def get_chunk(self, size=None)"),
          "Read the next size rows (chunksize rows by default) as a DataFrame.");
  cls.def("close", [](nb::handle self) { tfl::close_reader(self); }, "Mark the reader as used up.");
  cls.def("__enter__", [](nb::handle self) {
    auto guard = borrow_shared(tfl::reader_of(self));
    return nb::borrow(self);
  });
  cls.def("__exit__", [](nb::handle self, nb::args, nb::kwargs) { tfl::close_reader(self); });
  cls.def_prop_ro("chunksize", [](nb::handle self) -> nb::object {
    auto guard = borrow_shared(tfl::reader_of(self));
    if (!guard->chunksize) return nb::none();
    return nb::steal(PyLong_FromUnsignedLongLong(*guard->chunksize));
  });
  return catalogue::finish_class(cls, false);
}

}  // namespace qv::py
