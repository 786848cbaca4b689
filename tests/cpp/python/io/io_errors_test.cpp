// Every file-format error kind reaches Python as the class its kind chooses, with its text as
// the exception's only argument.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "io/io_error.h"
#include "python/io/io_errors.h"
#include "python_test_support.h"

namespace qv::py::test {
namespace {
namespace io_errors_test_local {

struct Raised {
  std::string cls;
  std::string text;
  std::size_t nargs = 0;
};

Raised raised(const io::IoError& e) {
  nb::python_error err = io_error_to_pyerr(e);
  nb::handle value = err.value();
  nb::object args = value.attr("args");
  Raised r;
  r.cls = nb::borrow<nb::str>(nb::handle(err.type()).attr("__name__")).c_str();
  nb::str text(value);
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(text.ptr(), &n);
  r.text.assign(p, static_cast<std::size_t>(n));
  r.nargs = static_cast<std::size_t>(PyTuple_Size(args.ptr()));
  return r;
}

}  // namespace io_errors_test_local

namespace ietl = io_errors_test_local;

TEST(IoErrors, EachKindChoosesItsClass) {
  using K = io::IoError::Kind;
  struct Case {
    io::IoError error;
    const char* cls;
    const char* text;
  };
  const std::vector<Case> cases = {
      {io::IoError::no_headers(), "ValueError", "csv input has no headers"},
      {io::IoError::field_count_mismatch(3, 5, 4), "ParserError", "CSV error: expected 3 fields in line 5, saw 4"},
      {io::IoError::unterminated_quote(), "ParserError", "CSV error: EOF inside string, unterminated quoted field"},
      {io::IoError::index_column_not_found("k"), "ValueError", "csv index column 'k' not found in headers"},
      {io::IoError::duplicate_column_name("a"), "ValueError", "duplicate column name 'a'"},
      {io::IoError::usecols_missing({"zz"}), "ValueError", "usecols contains missing columns: [\"zz\"]"},
      {io::IoError::parse_dates_missing({"x", "y"}), "ValueError", "parse_dates contains missing columns: [\"x\", \"y\"]"},
      {io::IoError::of(K::JsonFormat, "t"), "ValueError", "json format error: t"},
      {io::IoError::of(K::Parquet, "t"), "ValueError", "parquet error: t"},
      {io::IoError::of(K::Orc, "t"), "NotImplementedError", "orc error: t"},
      {io::IoError::of(K::Hdf5, "t"), "ValueError", "hdf5 error: t"},
      {io::IoError::of(K::Excel, "t"), "ValueError", "excel error: t"},
      {io::IoError::of(K::Html, "t"), "ValueError", "html error: t"},
      {io::IoError::of(K::Xml, "t"), "ValueError", "xml error: t"},
      {io::IoError::of(K::Pickle, "t"), "ValueError", "pickle error: t"},
      {io::IoError::of(K::Stata, "t"), "ValueError", "stata error: t"},
      {io::IoError::of(K::Sas, "t"), "ValueError", "sas error: t"},
      {io::IoError::of(K::Fwf, "t"), "ValueError", "fwf error: t"},
      {io::IoError::of(K::DeferredReader, "t"), "NotImplementedError", "deferred reader: t"},
      {io::IoError::of(K::ArrowIpc, "t"), "ValueError", "arrow ipc error: t"},
      {io::IoError::of(K::Sql, "t"), "ValueError", "sql error: t"},
      {io::IoError::of(K::Clipboard, "t"), "ValueError", "clipboard error: t"},
      {io::IoError::csv("need to escape, but no escapechar set"), "Error", "need to escape, but no escapechar set"},
      {io::IoError::of(K::CsvRecord, "CSV error: found record with 3 fields, but the previous record has 2 fields"),
       "ValueError", "CSV error: found record with 3 fields, but the previous record has 2 fields"},
      {io::IoError::json("EOF while parsing at line 1 column 3"), "ValueError", "EOF while parsing at line 1 column 3"},
      {io::IoError::from_errno_at(ENOENT, "data.json"), "FileNotFoundError",
       "No such file or directory (os error 2): 'data.json'"},
      {io::IoError::from_errno(EACCES), "OSError", "Permission denied (os error 13)"},
      {io::IoError::from_errno(EISDIR), "OSError", "Is a directory (os error 21)"},
      {io::IoError::invalid_input("stream did not contain valid UTF-8"), "OSError",
       "stream did not contain valid UTF-8"},
      {io::IoError::of(K::Utf8, "invalid utf-8 sequence of 1 bytes from index 0"), "ValueError",
       "invalid utf-8 sequence of 1 bytes from index 0"},
      {io::IoError::of(K::Column, "c"), "ValueError", "c"},
      {io::IoError::of(K::Frame, "f"), "ValueError", "f"},
      {io::IoError::of(K::Index, "i"), "ValueError", "i"},
  };
  for (const Case& c : cases) {
    ietl::Raised r = ietl::raised(c.error);
    EXPECT_EQ(r.cls, c.cls) << c.text;
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.nargs, 1u) << c.text;
  }
}

TEST(IoErrors, ParserErrorIsTheModuleClassAndCsvErrorTheCsvModules) {
  nb::python_error p = io_error_to_pyerr(io::IoError::unterminated_quote());
  EXPECT_TRUE(nb::handle(p.type()).is(eval("qv.errors.ParserError")));
  EXPECT_TRUE(PyErr_GivenExceptionMatches(p.type().ptr(), PyExc_ValueError));
  nb::python_error c = io_error_to_pyerr(io::IoError::csv("single empty field record must be quoted"));
  EXPECT_TRUE(PyObject_IsInstance(c.value().ptr(), eval("__import__('csv').Error").ptr()) == 1);
}

TEST(IoErrors, WholeTextEvenWithNulOrBadBytes) {
  using K = io::IoError::Kind;
  ietl::Raised r = ietl::raised(io::IoError::duplicate_column_name(std::string("a\0b", 3)));
  EXPECT_EQ(r.text, std::string("duplicate column name 'a") + '\0' + "b'");
  EXPECT_EQ(ietl::raised(io::IoError::of(K::Column, "x\xff")).text, "x\xef\xbf\xbd");
  // Names in the missing-column lists read back as written.
  EXPECT_EQ(ietl::raised(io::IoError::usecols_missing({"a\"b", "c\\d", "e\nf"})).text,
            "usecols contains missing columns: [\"a\\\"b\", \"c\\\\d\", \"e\\nf\"]");
}

}  // namespace
}  // namespace qv::py::test
