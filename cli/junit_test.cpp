// The JUnit report read back by independent tools: xmllint against the public schema and
// Debian's junitparser, with texts that need escaping or replacing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "core/i18n/i18n.h"
#include "testing/process.h"
#include "testing/tempdir.h"

// Plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::cli {
namespace {

using workspace::RunItem;
using workspace::RunSummary;

// Feeds one deliberately awkward run summary to the report writers and checks the result three
// ways: against exact text, through a schema check and an outside parser, and by comparing
// streamed files with the text built from a whole summary. nasty() returns a fresh summary by
// value, so a test can change its copy without disturbing the others. The tests select English
// before producing reports, because the expected strings are in that language.
RunSummary nasty() {
  RunSummary s;
  s.Iterations = 2;
  // Chosen to show rounding to thousandths of a second: 1234.6 ms is 1.2346 s and appears as
  // 1.235, while the item's 12.3456 ms appears as 0.012.
  s.DurationMs = 1234.6;
  RunItem a{.Iteration = 0, .RelPath = "users/get-user.yaml", .Name = "Get \"user\" ]]> <x>", .Method = "GET",
            .URL = "http://h/", .Status = 0, .DurationMs = 12.3456,
            .Error = "отказ\x01 \xff сети\r\nвторая строка"};
  // The report joins Error and these entries with a line feed into the message of a single error
  // element.
  a.Errors = {"ReferenceError: x & y"};
  // One passed, one failed and one skipped test. Together with the added "(request)" case they
  // make the suite's count of 4.
  a.Tests = {{.Name = "прошёл", .Passed = true},
             {.Name = "упал\ttab", .Passed = false, .Error = "expected 'a' to equal \"b\"\nline ]]>"},
             {.Name = "skip", .Passed = true, .Skip = true}};
  s.Add(a);
  // No tests and no error: this item must still appear in the report, as an empty suite.
  RunItem b{.Iteration = 1, .RelPath = "top.yaml", .Name = "Top", .Status = 200};
  s.Add(b);
  return s;
}

TEST(JUnit, Layout) {
  RunSummary s = nasty();
  i18n::SetLanguage("en");
  std::string x = junitXML("Кол \"лекция\"", s);
  // The root's failures="2" adds the suite's one failure and its one error. Iteration 0 is shown
  // as [1], and the control byte and the invalid UTF-8 byte each become U+FFFD because XML 1.0
  // cannot carry them.
  EXPECT_TRUE(x.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"Кол &quot;лекция&quot;\" "
                            "tests=\"4\" failures=\"2\" time=\"1.235\">\n  <testsuite name=\"users/get-user.yaml [1]\" "
                            "tests=\"4\" failures=\"1\" errors=\"1\" time=\"0.012\">\n"
                            "    <testcase name=\"Get &quot;user&quot; ]]&gt; &lt;x&gt; (request)\" "
                            "classname=\"users.get-user\" time=\"0.012\">\n      <error message=\"отказ\uFFFD \uFFFD "
                            "сети&#13;&#10;вторая строка&#10;ReferenceError: x &amp; y\">"))
      << x;
  EXPECT_NE(x.find("<testsuite name=\"top.yaml [2]\" tests=\"0\" failures=\"0\" errors=\"0\" time=\"0.000\"></testsuite>"),
            std::string::npos);
  EXPECT_TRUE(x.ends_with("</testsuite>\n</testsuites>"));
  // With a single iteration the bracketed number disappears, even though the second item still has
  // Iteration 1: the suffix depends on the summary's total.
  s.Iterations = 1;
  EXPECT_NE(junitXML("c", s).find("<testsuite name=\"top.yaml\" "), std::string::npos);
}

TEST(JUnit, ValidAndReadByOtherTools) {
  testing::TempDir dir;
  std::string path = dir.str() + "/report.xml";
  i18n::SetLanguage("en");
  ASSERT_TRUE(writeJUnit(path, "Кол \"лекция\"", nasty()).has_value());

  // Made absolute so that the schema is found whatever directory xmllint is started in.
  auto xsd = std::filesystem::absolute(testing::TestdataDir() / "junit" / "junit-10.xsd");
  // GTEST_SKIP returns from the test, so without the schema the junitparser half does not run
  // either.
  if (!std::filesystem::exists(xsd)) GTEST_SKIP() << "no shared test data";
  auto lint = testing::Run({"xmllint", "--noout", "--schema", xsd.string(), path}, dir.str());
  EXPECT_EQ(lint.status, 0) << lint.err;

  // With -c the report path arrives as sys.argv[1]. Each result is reduced to its class name,
  // message and text, so both places that hold the error text are compared.
  const char* reader = R"(
import json, sys
from junitparser import JUnitXml
xml = JUnitXml.fromfile(sys.argv[1])
out = {"name": xml.name, "tests": xml.tests, "failures": xml.failures, "suites": []}
for s in xml:
    cases = []
    for c in s:
        cases.append({"name": c.name, "classname": c.classname,
                      "result": [[type(r).__name__, r.message, r.text] for r in c.result]})
    out["suites"].append({"name": s.name, "tests": s.tests, "failures": s.failures, "errors": s.errors,
                          "cases": cases})
print(json.dumps(out))
)";
  auto py = testing::Run({"/usr/bin/python3", "-c", reader, path}, dir.str());
  ASSERT_EQ(py.status, 0) << py.err;
  auto got = nlohmann::json::parse(py.out);
  // The CR survives only because it is written as a character reference. An XML parser turns a
  // literal CR LF into LF, and in an attribute into a space.
  std::string reqErr = "отказ\uFFFD \uFFFD сети\r\nвторая строка\nReferenceError: x & y";
  std::string testErr = "expected 'a' to equal \"b\"\nline ]]>";
  // A braced list becomes an object only when each element is a pair starting with a string, so
  // the three-element results stay arrays. Empty arrays are spelled out because empty braces would
  // not produce one.
  auto want = nlohmann::json{
      {"name", "Кол \"лекция\""},
      {"tests", 4},
      {"failures", 2},
      {"suites",
       {{{"name", "users/get-user.yaml [1]"},
         {"tests", 4},
         {"failures", 1},
         {"errors", 1},
         {"cases",
          {{{"name", "Get \"user\" ]]> <x> (request)"},
            {"classname", "users.get-user"},
            {"result", {{"Error", reqErr, reqErr}}}},
           {{"name", "прошёл"}, {"classname", "users.get-user"}, {"result", nlohmann::json::array()}},
           {{"name", "упал\ttab"}, {"classname", "users.get-user"}, {"result", {{"Failure", testErr, testErr}}}},
           {{"name", "skip"}, {"classname", "users.get-user"}, {"result", {{"Skipped", nullptr, nullptr}}}}}}},
        {{"name", "top.yaml [2]"}, {"tests", 0}, {"failures", 0}, {"errors", 0}, {"cases", nlohmann::json::array()}}}}};
  EXPECT_EQ(got, want) << got.dump(2);
}

TEST(JUnit, StreamedReportsAreTheSummarysReports) {
  // Written item by item, both reports hold the bytes the whole summary gives, with items and
  // without, numbered or not.
  testing::TempDir dir;
  i18n::SetLanguage("en");
  RunSummary full = nasty(), none;
  none.Iterations = 1;
  none.Warnings = {"no rows"};
  RunSummary single = nasty();
  single.Iterations = 1;
  single.Unreadable = {{.RelPath = "broken.yaml", .Error = "bad <yaml>"}};
  // Copied after single.Unreadable is filled, so the summary without items still lists an
  // unreadable file.
  none.Unreadable = single.Unreadable;
  for (const RunSummary* s : {&full, &none, &single}) {
    std::string xml = dir.str() + "/r.xml", json = dir.str() + "/r.json";
    {
      // Whether suites are numbered must be known here, since items are written before the final
      // summary arrives.
      runReports r(xml, json, s->Iterations > 1);
      RunSummary counted = *s;
      // The finishing calls get a summary without items, so the items in the files can only have
      // come from Add.
      counted.Items.clear();
      for (const auto& it : s->Items) r.Add(it);
      ASSERT_TRUE(r.FinishJUnit("Кол", counted).has_value());
      ASSERT_TRUE(r.FinishJSON(counted).has_value());
    }
    // Compared after the block has ended, when the writer has been destroyed and its files are
    // finished.
    EXPECT_EQ(dir.Read("r.xml"), junitXML("Кол", *s));
    EXPECT_EQ(dir.Read("r.json"), workspace::ToJSON(*s, 2));
  }
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".tmp-")) << e.path();
}

}  // namespace
}  // namespace corvane::cli
