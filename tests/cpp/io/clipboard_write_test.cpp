// The copy command is found on PATH, so these suites change PATH and run apart.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/clipboard_write.h"
#include "io/io_error.h"
#include "io/latex_table.h"

namespace qv::io {
namespace {

namespace fs = std::filesystem;

class ClipboardIsolated : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv_clip_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    // A plain C++ process keeps SIGPIPE's default action, which would end it.
    std::signal(SIGPIPE, SIG_DFL);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  void stub(const std::string& body) {
    const fs::path path = dir_ / "wl-copy";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
  }
  fs::path dir_;
  std::string old_path_;
};

TEST_F(ClipboardIsolated, TextArrivesOnStdin) {
  const fs::path out = dir_ / "out.txt";
  stub("cat > '" + out.string() + "'\n");
  write_clipboard_text("a\tb\n$(x)\n");
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "a\tb\n$(x)\n");
}

TEST_F(ClipboardIsolated, ShortWriteIsAnErrorAndDoesNotEndTheProcess) {
  stub("exec 0<&-\nsleep 0.2\nexit 0\n");
  EXPECT_THROW(write_clipboard_text(std::string(4 << 20, 'x')), IoError);
}

TEST_F(ClipboardIsolated, FailingCommandIsAnError) {
  stub("cat > /dev/null\nexit 2\n");
  try {
    write_clipboard_text("x");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("exit status 2"), std::string::npos) << e.what();
  }
}

TEST(LatexEscape, SpecialCharacters) {
  EXPECT_EQ(latex_escape("a\\b^c~d#$%&_{}\r\n"),
            "a\\textbackslash{}b\\textasciicircum{}c\\textasciitilde{}d\\#\\$\\%\\&\\_\\{\\}  ");
}

}  // namespace
}  // namespace qv::io
