#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "frame/model/frame_error.h"
#include "python/reshape/cut_bins.h"
#include "python/plotting/plot_files.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

std::vector<double> edges(std::int64_t n, bool right, double lo, double hi) {
  std::vector<double> out;
  for (const auto& s : cut_bin_edges(n, right, lo, hi)) out.push_back(s.as_f64());
  return out;
}

// A folder of this process: other builds run the same tests at the same time.
std::filesystem::path scratch_dir(const char* name) {
  return std::filesystem::temp_directory_path() / fmt::format("{}_{}", name, ::getpid());
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(CutBinEdges, StretchesTheOuterEdgeOrWidensConstantData) {
  struct Case {
    std::int64_t n;
    bool right;
    double lo, hi;
    std::vector<double> want;
  };
  const Case cases[] = {
      {2, true, 0, 10, {-0.01, 5, 10}},
      {2, false, 0, 10, {0, 5, 10.01}},
      {2, true, 5, 5, {4.995, 5.0, 5.005}},
      {1, true, 0, 0, {-0.001, 0.001}},
  };
  for (const auto& c : cases) {
    const auto got = edges(c.n, c.right, c.lo, c.hi);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << i;
  }
  // The last edge is the maximum exactly, not lo + n * step.
  EXPECT_EQ(edges(3, true, 0.1, 0.7).back(), 0.7);
}

TEST(CutBinEdges, DuplicateEdgesMessage) {
  EXPECT_EQ(duplicate_bin_edges_message({"1.0", "1.0", "2.0"}),
            "Bin edges must be unique: Index([1.0, 1.0, 2.0], dtype='float64').\nYou can drop "
            "duplicate edges by setting the 'duplicates' kwarg");
}

TEST(PlotFiles, ChoosesTheContentByExtension) {
  const auto dir = scratch_dir("qv_plot_files_test");
  std::filesystem::remove_all(dir);
  const std::string svg = "<svg/>";
  save_plot_file(svg, (dir / "a.SVG").string(), "t");
  EXPECT_EQ(read_file(dir / "a.SVG"), svg);
  save_plot_file(svg, (dir / "x" / "y" / "b.md").string(), "t");
  EXPECT_EQ(read_file(dir / "x" / "y" / "b.md"), "<div class=\"quorvin-plot\">\n<svg/>\n</div>\n");
  save_plot_file(svg, (dir / "c").string(), "t");
  EXPECT_EQ(read_file(dir / "c"), svg);
  save_plot_file(svg, (dir / "d.txt").string(), "t");
  EXPECT_EQ(read_file(dir / "d.txt"), svg);
  save_plot_file(svg, (dir / "e.html").string(), "a<b");
  const std::string page = read_file(dir / "e.html");
  EXPECT_NE(page.find("<title>a&lt;b</title>"), std::string::npos);
  EXPECT_NE(page.find("    <svg/>\n  </div>\n</body>\n</html>\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(PlotFiles, RefusesRasterFormatsAndReportsWriteFailures) {
  const auto dir = scratch_dir("qv_plot_files_refuse");
  std::filesystem::remove_all(dir);
  try {
    save_plot_file("<svg/>", (dir / "p.PNG").string(), "t");
    FAIL() << "no error";
  } catch (const frame::FrameError& e) {
    EXPECT_EQ(e.text(),
              "saving plot directly to '.png' requires an external rasterizer; supported vector "
              "formats are: .svg, .html, .htm, .md");
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
  // A file where a directory must go: the directories cannot be made and the write fails.
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "blocker") << "x"; }
  const std::string target = (dir / "blocker" / "sub" / "q.svg").string();
  try {
    save_plot_file("<svg/>", target, "t");
    FAIL() << "no error";
  } catch (const frame::FrameError& e) {
    EXPECT_EQ(e.text().rfind("failed to save plot to '" + target + "': ", 0), 0u) << e.text();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace qv::py::test
