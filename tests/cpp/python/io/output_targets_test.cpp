// The output-target routines the format writers share, called as those writers call them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "python/io/writers/output_targets.h"
#include "python_test_support.h"

namespace qv::py::test {
namespace {

std::string temp_path(const char* name) {
  nb::object d = eval("__import__('tempfile').mkdtemp()");
  return std::string(nb::str(d).c_str()) + "/" + name;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OutputTargets, BytesGoBackAsBytesToAWriterOrToAPath) {
  nb::object r = write_bytes_to_buf(nb::none(), std::string("ab\0c", 4));
  ASSERT_TRUE(PyBytes_Check(r.ptr()));
  EXPECT_EQ(std::string(PyBytes_AS_STRING(r.ptr()), PyBytes_GET_SIZE(r.ptr())), std::string("ab\0c", 4));

  nb::object buf = eval("__import__('io').BytesIO()");
  EXPECT_TRUE(write_bytes_to_buf(buf, "xyz").is_none());
  EXPECT_EQ(nb::cast<nb::bytes>(buf.attr("getvalue")()).size(), 3u);

  const std::string path = temp_path("b.bin");
  write_text_to_buf(nb::str(path.c_str()), "payload");
  EXPECT_EQ(file_bytes(path), "payload");

  // A missing folder is a FileNotFoundError through the file-format error.
  EXPECT_EQ(error_of([&] { write_bytes_to_buf(nb::str("/nonexistent-dir/x.bin"), "x"); }),
            "FileNotFoundError: No such file or directory (os error 2)");
}

TEST(OutputTargets, EncodedTextOnlyToPaths) {
  const std::string path = temp_path("t.txt");
  write_text_with_encoding(nb::str(path.c_str()), "é", "latin-1");
  EXPECT_EQ(file_bytes(path), "\xe9");
  EXPECT_EQ(error_of([&] { write_text_with_encoding(nb::none(), "x", "utf-8"); }),
            "ValueError: buf is not a file name and encoding is specified.");
  EXPECT_EQ(error_of([&] { write_text_with_encoding(eval("__import__('io').StringIO()"), "x", "utf-8"); }),
            "ValueError: buf is not a file name and encoding is specified.");
  EXPECT_EQ(error_of([&] { write_text_with_encoding(nb::str(path.c_str()), "x", "no-such-codec"); }),
            "LookupError: unknown encoding: no-such-codec");
  // Without an encoding a file object is written as usual.
  nb::object sio = eval("__import__('io').StringIO()");
  write_text_with_encoding(sio, "plain", std::nullopt);
  EXPECT_EQ(std::string(nb::str(sio.attr("getvalue")()).c_str()), "plain");
}

TEST(OutputTargets, CompressionDecisions) {
  EXPECT_TRUE(writes_plain_text(std::nullopt, nb::str("x.gz")));
  EXPECT_FALSE(writes_plain_text("infer", nb::str("x.GZ")));
  EXPECT_TRUE(writes_plain_text("infer", nb::none()));
  EXPECT_FALSE(writes_plain_text("gzip", nb::none()));
  auto target = resolve_compressed_target("to_pickle", "infer", nb::str("d.pkl.xz"));
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->compression, "xz");
  EXPECT_EQ(error_of([&] { resolve_compressed_target("to_pickle", "bz2", eval("__import__('io').BytesIO()")); }),
            "NotImplementedError: to_pickle(compression=...) to a file object is not supported by quorvin yet");
}

}  // namespace
}  // namespace qv::py::test
