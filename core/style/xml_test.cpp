/*
 * Runs the XML formatter over a shared table of inputs, once against exact expected output and
 * once through an external parser. The tokenizer and tagEnd are also tested directly, since
 * quoting mistakes are easier to see in tokens than in formatted text. Refused inputs take part
 * only in the exact comparison.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "core/style/internal.h"
#include "core/style/style.h"
#include "testing/tempdir.h"

namespace corvane::style {
namespace {

struct Case {
  const char* name;
  // For a refused input, want repeats in, which proves that the text comes back unchanged.
  std::string in, want;
  bool ok;
};

const Case kCases[] = {
    {"leaf, empty element and comment",
     "<root><a>  hi  </a><b></b><!-- note --></root>",
     "<root>\n  <a>hi</a>\n  <b></b>\n  <!-- note -->\n</root>", true},
    {"declaration, attributes and self-closing",
     "<?xml version=\"1.0\"?>\n<r x='1'>\n<i a=\"x > y\"/>\n<j><k>v</k></j></r>\n",
     "<?xml version=\"1.0\"?>\n<r x='1'>\n  <i a=\"x > y\"/>\n  <j>\n    <k>v</k>\n  </j>\n</r>\n", true},
    {"CDATA leaf and doctype",
     "<!DOCTYPE r><r><c><![CDATA[<raw>]]></c></r>",
     "<!DOCTYPE r>\n<r>\n  <c><![CDATA[<raw>]]></c>\n</r>", true},
    {"inner white space of a leaf kept", "<a>x  y</a>", "<a>x  y</a>", true},
    {"mixed content", "<p>Hello <b>x</b></p>", "<p>Hello <b>x</b></p>", false},
    {"text after a child", "<p><b>x</b>tail</p>", "<p><b>x</b>tail</p>", false},
    {"mismatched end tag", "<a></b>", "<a></b>", false},
    {"unclosed element", "<a><b></b>", "<a><b></b>", false},
    {"text before the first element", "x<a/>", "x<a/>", false},
    {"not XML", "hello", "hello", false},
    {"empty tag", "<a><></a>", "<a><></a>", false},
    {"unclosed comment", "<a><!-- x</a>", "<a><!-- x</a>", false},
    {"CDATA outside elements", "<![CDATA[x]]>", "<![CDATA[x]]>", false},
    {"unclosed quote", "<a b='>", "<a b='>", false},
};

TEST(XML, Cases) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto [out, ok] = XML(c.in, "  ");
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out, c.want);
  }
  // An empty unit turns formatting off even for valid XML.
  EXPECT_EQ(XML("<a/>", "").second, false);
}

TEST(XML, Tokens) {
  // The "/>" inside the quoted value must neither end the tag nor make it self-closing.
  auto [toks, ok] = xmlTokens("<a k=\"/>\"><!--c--><b/>t</a>");
  ASSERT_TRUE(ok);
  ASSERT_EQ(toks.size(), 5u);
  EXPECT_EQ(toks[0].kind, 1);
  EXPECT_EQ(toks[0].name, "a");
  EXPECT_EQ(toks[0].s, "<a k=\"/>\">");
  EXPECT_EQ(toks[1].kind, 4);
  EXPECT_EQ(toks[2].kind, 3);
  EXPECT_EQ(toks[3].kind, 0);
  EXPECT_EQ(toks[3].s, "t");
  EXPECT_EQ(toks[4].kind, 2);
  EXPECT_EQ(tagEnd("<a b='>'>", 0), 8u);
}

// Every formatted output is well-formed XML for an independent reader.
TEST(XML, OutputIsWellFormed) {
  // A failed version call means the tool cannot be run, so the test is skipped instead of failing.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  testing::TempDir dir;
  int n = 0;
  for (const auto& c : kCases) {
    if (!c.ok) continue;
    // A tab is used here, so the accepted cases also run with a second indentation unit.
    auto [out, ok] = XML(c.in, "\t");
    ASSERT_TRUE(ok);
    std::string path = dir.Write("f" + std::to_string(n++) + ".xml", out).string();
    // The exit status has meaning only after a normal exit, hence the WIFEXITED check first.
    int st = std::system(("xmllint --noout '" + path + "' 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << c.name << "\n" << out;
  }
}

}  // namespace
}  // namespace corvane::style
