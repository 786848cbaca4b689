#include "frame/plot_render/html_wrappers.h"

namespace qv::frame {

std::string svg_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string wrap_plot_html(std::string_view svg) {
  std::string out = "<div class=\"quorvin-plot\">\n";
  out.append(svg);
  out += "\n</div>\n";
  return out;
}

std::string plot_html_page(std::string_view svg, std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "  <meta charset=\"utf-8\">\n"
      "  <title>";
  out += svg_escape(title);
  out +=
      "</title>\n"
      "  <style>\n"
      "    body {\n"
      "      margin: 0;\n"
      "      padding: 24px;\n"
      "      font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, Helvetica, "
      "Arial, sans-serif;\n"
      "      background-color: #f8f9fa;\n"
      "      color: #212529;\n"
      "      display: flex;\n"
      "      justify-content: center;\n"
      "      align-items: center;\n"
      "      min-height: 100vh;\n"
      "    }\n"
      "    .quorvin-plot-container {\n"
      "      background: #ffffff;\n"
      "      padding: 20px;\n"
      "      border-radius: 8px;\n"
      "      box-shadow: 0 4px 12px rgba(0,0,0,0.08);\n"
      "      max-width: 100%;\n"
      "    }\n"
      "    .quorvin-plot-container svg {\n"
      "      display: block;\n"
      "      max-width: 100%;\n"
      "      height: auto;\n"
      "    }\n"
      "  </style>\n"
      "</head>\n"
      "<body>\n"
      "  <div class=\"quorvin-plot-container\">\n"
      "    ";
  out.append(svg);
  out +=
      "\n"
      "  </div>\n"
      "</body>\n"
      "</html>\n";
  return out;
}

}  // namespace qv::frame
