#include <gtest/gtest.h>

#include <string>

#include "frame/render/frame_html.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::ints;
using testing::objects;

TEST(HtmlEscape, EntitiesOnceAndQuotesOnRequest) {
  EXPECT_EQ(html_escape("a&b<c>\"d", false), "a&amp;b&lt;c&gt;\"d");
  EXPECT_EQ(html_escape("a&b<c>\"d", true), "a&amp;b&lt;c&gt;&quot;d");
  // An existing entity is escaped again, not trusted.
  EXPECT_EQ(html_escape("&amp;", false), "&amp;amp;");
  EXPECT_EQ(html_escape("été", true), "été");
}

TEST(EngineFrameHtml, RowsLabelsAndEscapedCells) {
  const DataFrame f = frame_of({{"a<", ints({1, 2})}, {"b", objects({types::Scalar::utf8("x&y"), types::Scalar::utf8(" z ")})}});
  const std::string html = engine_frame_html(f, true);
  EXPECT_EQ(html,
            "<table border=\"1\" class=\"dataframe\">\n  <thead>\n    <tr style=\"text-align: right;\">\n"
            "      <th></th>\n      <th>a&lt;</th>\n      <th>b</th>\n    </tr>\n  </thead>\n  <tbody>\n"
            "    <tr>\n      <th>0</th>\n      <td>1</td>\n      <td>x&amp;y</td>\n    </tr>\n"
            "    <tr>\n      <th>1</th>\n      <td>2</td>\n      <td>z</td>\n    </tr>\n"
            "  </tbody>\n</table>");
  const std::string no_index = engine_frame_html(f, false);
  EXPECT_EQ(no_index.find("<th></th>"), std::string::npos);
  EXPECT_EQ(no_index.find("<th>0</th>"), std::string::npos);
}

TEST(EngineFrameHtml, EmptyFrameHasEmptyHeaderRowAndBody) {
  EXPECT_EQ(engine_frame_html(empty_frame(), false),
            "<table border=\"1\" class=\"dataframe\">\n  <thead>\n    <tr style=\"text-align: right;\">\n"
            "    </tr>\n  </thead>\n  <tbody>\n  </tbody>\n</table>");
}

}  // namespace
}  // namespace qv::frame
