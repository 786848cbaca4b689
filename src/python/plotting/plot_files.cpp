#include "python/plotting/plot_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "frame/model/frame_error.h"
#include "frame/plot_render/html_wrappers.h"

namespace qv::py {

namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string lower_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  if (!valid_utf8(ext)) return {};
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

void save_plot_file(std::string_view svg, std::string_view path, std::string_view title) {
  const std::string ext = lower_extension(path);
  std::string content;
  if (ext == "md" || ext == "markdown") {
    content = frame::wrap_plot_html(svg);
  } else if (ext == "html" || ext == "htm") {
    content = frame::plot_html_page(svg, title);
  } else if (ext == "png" || ext == "pdf" || ext == "jpg" || ext == "jpeg") {
    throw frame::FrameError::compatibility_rejected(fmt::format(
        "saving plot directly to '.{}' requires an external rasterizer; supported vector "
        "formats are: .svg, .html, .htm, .md",
        ext));
  } else {
    content = std::string(svg);
  }
  const std::filesystem::path target{std::string(path)};
  if (target.has_parent_path()) {
    std::error_code ignored;  // the write below reports what went wrong
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  errno = 0;  // so a stale value is never reported as this write's failure
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (out) out.close();
  if (!out) {
    const int err = errno;
    throw frame::FrameError::compatibility_rejected(
        fmt::format("failed to save plot to '{}': {}", path,
                    err != 0 ? std::strerror(err) : "write failed"));
  }
}

}  // namespace qv::py
