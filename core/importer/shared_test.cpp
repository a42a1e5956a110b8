/*
 * Pins down the importer's shared behaviour with small literal cases: the result object's
 * warnings, variables and counts, then the text, URL and code helpers. The expected strings are
 * exact, so a change in number printing, key order or escaping shows up here first. The cases do
 * not depend on sample files. Where warning texts are compared, the test switches the interface
 * language to English and back to Russian at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;

KV kv(std::string n, std::string v) {
  KV k;
  k.Name = std::move(n);
  k.Value = std::move(v);
  return k;
}

// Of 250 different warnings the first 200 are kept, "w0" to "w199", and the later ones are
// dropped. The second half shows that a repeated warning is stored once and that the Russian
// source text is what gets translated.
TEST(Result, WarningsAreCappedAndUnique) {
  i18n::SetLanguage("en");
  Result r;
  for (int i = 0; i < 250; ++i) r.warn("%s", "w" + std::to_string(i));
  ASSERT_EQ(r.Warnings.size(), kMaxWarnings);
  EXPECT_EQ(r.Warnings.front(), "w0");
  EXPECT_EQ(r.Warnings.back(), "w199");

  Result t;
  t.warn("данные из файла (%s) не импортируются", "@a.json");
  t.warn("данные из файла (%s) не импортируются", "@a.json");
  // A ready text passed through %s is neither translated again nor read as a format.
  t.warn("%s", "100% done");
  EXPECT_EQ(t.Warnings, (std::vector<std::string>{"data from a file (@a.json) is not imported", "100% done"}));
  EXPECT_EQ(ToJSON(Result{}), R"({"format":"","name":"","variables":[],"auth":null,"scripts":null,"environments":[],"warnings":[]})");
  // The language setting outlives the test, so it is put back for the tests that run after this
  // one.
  i18n::SetLanguage("ru");
}

TEST(Result, AddVarFirstValueWinsAndStatsCountTheTree) {
  Result r;
  r.addVar("a", "1");
  r.addVar("a", "2");
  // Names are case-sensitive: "A" becomes a second variable, while the second "a" is ignored and
  // leaves the value "1" in place.
  r.addVar("A", "2");
  ASSERT_EQ(r.Variables.size(), 2u);
  EXPECT_EQ(r.Variables[0].Value, "1");
  EXPECT_FALSE(r.Variables[1].Secret);

  // One request on each of three levels, the root, mid and leaf, gives 3. Only mid and leaf count
  // as folders, which gives 2: the root is not one of them.
  auto leaf = std::make_shared<collection::Folder>();
  leaf->Requests.push_back(std::make_shared<collection::Request>());
  auto mid = std::make_shared<collection::Folder>();
  mid->Folders.push_back(leaf);
  mid->Requests.push_back(std::make_shared<collection::Request>());
  r.Root.Folders.push_back(mid);
  r.Root.Requests.push_back(std::make_shared<collection::Request>());
  auto s = r.Stats();
  EXPECT_EQ(s.Requests, 3);
  EXPECT_EQ(s.Folders, 2);
}

TEST(Shared, Str) {
  struct Case {
    Value v;
    std::string want;
  };
  // The keys are given as b, a to prove that they come out sorted, and the "<" to prove that it is
  // escaped inside JSON.
  Value obj = Value::Map({{"b", Value::Number(1)}, {"a", Value::Text("<")}});
  std::vector<Case> cases = {
      {Value::Null(), ""},
      {Value::Text("x"), "x"},
      {Value::Bool(true), "true"},
      {Value::Number(3.0), "3"},
      {Value::Number(-0.0), "0"},
      {Value::Number(2.5), "2.5"},
      {Value::Number(0.5), "0.5"},
      {Value::Number(1234567.5), "1.2345675e+06"},
      {Value::Number(0.00001), "1e-05"},
      {Value::Number(1e20), "1e+20"},
      {Value::Number(1e18), "1000000000000000000"},
      {Value::Number(1e21), "1e+21"},
      {Value::Number(-9223372036854775808.0), "-9223372036854775808"},
      {Value::Number(std::nan("")), "NaN"},
      {Value::Number(HUGE_VAL), "+Inf"},
      {Value::Number(-HUGE_VAL), "-Inf"},
      {obj, R"({"a":"\u003c","b":1})"},
      {Value::List({Value::Number(1.5), Value::Null(), Value::Text("&")}), R"([1.5,null,"\u0026"])"},
      {Value::List({Value::Number(std::nan(""))}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(str(c.v), c.want) << c.want;
  EXPECT_EQ(str(nullptr), "");
}

TEST(Shared, SplitURLAndUnescape) {
  // One address, several rules: the double "&" leaves an empty piece that is dropped, "%zz" is no
  // valid escape and stays, "+" becomes a space in name and value alike, and "#frag" is cut off.
  auto s = splitURL("https://h/a?a=1&&b=%zz&c+d=x+y#frag");
  EXPECT_EQ(s.base, "https://h/a");
  EXPECT_EQ(s.query, (std::vector<KV>{kv("a", "1"), kv("b", "%zz"), kv("c d", "x y")}));
  auto f = splitURL("https://h/a#x?y=1");
  EXPECT_EQ(f.base, "https://h/a");
  EXPECT_TRUE(f.query.empty());
  // A piece without "=" has an empty value, a repeated name is kept twice in order, and "=v" is a
  // row with an empty name.
  auto d = splitURL("/p?k&k=2&=v");
  EXPECT_EQ(d.query, (std::vector<KV>{kv("k", ""), kv("k", "2"), kv("", "v")}));
  EXPECT_EQ(unescape("a%20b"), "a b");
  EXPECT_EQ(unescape("100%"), "100%");
  EXPECT_EQ(unescape("plain"), "plain");
}

TEST(Shared, LooksJSONAndJoinCode) {
  EXPECT_TRUE(looksJSON("  {\"a\":1}\n"));
  EXPECT_TRUE(looksJSON("[1]"));
  // The closing bracket must match the opening one.
  EXPECT_FALSE(looksJSON("{]"));
  EXPECT_FALSE(looksJSON("{"));
  EXPECT_FALSE(looksJSON("a=1"));
  // Outer blanks go and one empty line is put between the parts; with one part blank there is no
  // separator at all.
  EXPECT_EQ(joinCode("  a \n", "\n b "), "a\n\nb");
  EXPECT_EQ(joinCode("", " b "), "b");
  EXPECT_EQ(joinCode(" a ", "  "), "a");
  EXPECT_EQ(joinCode("", ""), "");
}

}  // namespace
}  // namespace corvane::importer
