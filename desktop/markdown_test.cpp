// Markdown for the page: GitHub's extensions on, nothing that could run script in the page.

#include <gtest/gtest.h>

#include "desktop/testutil.h"

namespace corvane::desktop {
namespace {

// One document needs the table, strikethrough, autolink and tasklist extensions at once; without
// autolink the bare address would stay plain text.
TEST(Markdown, RendersGitHubExtensions) {
  AppTest t;
  std::string html = t.Ok("RenderMarkdown", {"# Users\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ see "
                                             "https://example.com\n\n- [x] done\n"});
  for (const char* part : {"<h1>Users</h1>", "<table>", "<td>1</td>", "<del>old</del>",
                           "<a href=\"https://example.com\">https://example.com</a>", "checked=\"\" disabled=\"\""}) {
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  }
  // Empty text is valid input and gives an empty string, with no error and no empty paragraph.
  EXPECT_EQ(t.Ok("RenderMarkdown", {""}), "");
}

TEST(Markdown, LeavesOutRawHTMLAndScriptLinks) {
  AppTest t;
  struct Case {
    std::string text;
    // A fragment that must not occur in the HTML. The last case looks for the scheme inside an
    // href attribute, because the address may still stand in the page as visible text.
    std::string absent;
  } cases[] = {
      {"<script>alert(1)</script>", "<script"},
      {"before <img src=x onerror=\"alert(1)\"> after", "onerror"},
      {"<div onclick=\"alert(1)\">x</div>", "onclick"},
      {"[click](javascript:alert(1))", "javascript:"},
      {"[click](JavaScript:alert(1))", "avascript:"},
      {"![i](javascript:alert(1))", "javascript:"},
      {"<javascript:alert(1)>", "href=\"javascript:"},
  };
  // A failure prints the input with its HTML, since a missing fragment alone would not tell which
  // text went wrong.
  for (const Case& c : cases) {
    std::string html = t.Ok("RenderMarkdown", {c.text});
    EXPECT_EQ(html.find(c.absent), std::string::npos) << c.text << " gave " << html;
  }
  // The text around raw HTML stays, as text.
  std::string html = t.Ok("RenderMarkdown", {"before <img src=x onerror=\"alert(1)\"> after"});
  EXPECT_NE(html.find("before"), std::string::npos);
  EXPECT_NE(html.find("after"), std::string::npos);
}

}  // namespace
}  // namespace corvane::desktop
