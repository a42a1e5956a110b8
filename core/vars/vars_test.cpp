/*
 * Exercises name lookup, placeholder resolution and the dynamic values through the public
 * functions of the module. Random results are checked by shape, length and range, or over many
 * draws, since their exact values can't be known. The last test shares one scope between threads.
 */
#include "core/vars/vars.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <set>
#include <thread>

namespace corvane::vars {
namespace {

using ::testing::ElementsAre;

TEST(Scope, GetFirstMapWins) {
  Map a{{"a", "1"}}, b{{"a", "2"}, {"b", "3"}};
  // The null map in the middle must be skipped, not end the search, or b would not be found.
  Scope s{&a, nullptr, &b};
  EXPECT_EQ(s.Get("a"), "1");
  EXPECT_EQ(s.Get("b"), "3");
  EXPECT_EQ(s.Get("c"), std::nullopt);

  Map empty{{"a", ""}}, two{{"a", "2"}};
  EXPECT_EQ((Scope{&empty, &two}.Get("a")), "");

  // An ordinary variable named like a dynamic one wins over the dynamic value.
  Map dyn{{"$guid", "fixed"}};
  EXPECT_EQ(Scope{&dyn}.Get("$guid"), "fixed");
  // With no maps at all, a $ name still gets its dynamic value.
  EXPECT_EQ(Scope{}.Get("$guid")->size(), 36u);
}

TEST(Scope, Resolve) {
  // The chain from a takes three passes: {{b}}, then {{c}}, then 1. grow gains one x per pass, so
  // the limit of ten leaves ten of them in front of the placeholder.
  Map m{{"a", "{{b}}"}, {"b", "{{c}}"}, {"c", "1"}, {"self", "{{self}}"},
        {"grow", "x{{grow}}"}, {"v", "<&>"}};
  Scope s{&m};
  // A name holds no braces or whitespace, so {{a b}} and {{}} are plain text. In {{{c}}} the match
  // starts at the second brace, which leaves one brace on each side of the value.
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"{{a}}", "1"},
      {"{{ a }}", "1"},
      {"{{\ta\n}}", "1"},
      {"{{self}}", "{{self}}"},
      {"{{grow}}", std::string(10, 'x') + "{{grow}}"},
      {"{{a b}}", "{{a b}}"},
      {"{{}}", "{{}}"},
      {"{{{c}}}", "{1}"},
      {"x{{nope}}y{{c}}", "x{{nope}}y1"},
      {"{{v}}", "<&>"},
      {"{{$RandomInt}}", "{{$RandomInt}}"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Resolve(c.in), c.want) << c.in;
}

TEST(Scope, ResolveStopsGrowingAtSizeCap) {
  // Each pass doubles the text; a 1 MiB seed would reach a gigabyte within ten passes.
  Map m{{"a", "{{a}}{{a}}"}, {"seed", std::string(1 << 20, 'z') + "{{seed}}{{seed}}"}};
  Scope s{&m};
  std::string small = s.Resolve("{{a}}");
  // Five bytes of {{a}}, doubled ten times, are 5 * 1024.
  EXPECT_EQ(small.size(), 5u * 1024);  // ten doublings stay under the cap
  std::string big = s.Resolve("{{seed}}");
  EXPECT_LE(big.size(), kMaxResolvedSize);
  // The first four passes give roughly 1, 3, 7 and 15 MiB. In the fifth even one more seed would
  // pass 16 MiB, so every placeholder stays and the text ends near 15 MiB.
  EXPECT_GT(big.size(), kMaxResolvedSize / 2);
  EXPECT_THAT(s.Missing("{{seed}}"), ElementsAre("seed"));
}

TEST(Scope, DynamicValuesAreFreshPerPlaceholder) {
  Scope s;
  std::string two = s.Resolve("{{$guid}} {{$guid}}");
  // Two UUIDs of 36 characters and the space between them.
  ASSERT_EQ(two.size(), 73u);
  EXPECT_NE(two.substr(0, 36), two.substr(37));

  for (int i = 0; i < 200; ++i) {
    int n = std::stoi(s.Resolve("{{$randomInt}}"));
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 1000);
    EXPECT_EQ(s.Resolve("{{$randomAlphaNumeric}}").size(), 1u);
    EXPECT_EQ(s.Resolve("{{$randomPhoneNumber}}").size(), 13u);
  }
}

TEST(Dynamic, Shapes) {
  struct Case {
    const char* name;
    const char* pattern;
  } cases[] = {
      {"uuid", "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
      {"randomUUID", "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
      {"timestamp", "[1-9][0-9]{9,}"},
      {"isoTimestamp", "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"},
      {"randomInt", "0|[1-9][0-9]{0,2}|1000"},
      {"randomBoolean", "true|false"},
      {"randomFirstName", "Alex|Maria|Ivan|Aigul|John|Anna|Timur|Elena|Max|Dana"},
      {"randomLastName", "Smith|Ivanov|Kim|Brown|Petrova|Osmonov|Lee|Garcia|Muller|Sato"},
      {"randomFullName", "[A-Z][a-z]+ [A-Z][a-z]+"},
      {"randomEmail", "(alex|maria|ivan|aigul|john|anna|timur|elena|max|dana)(0|[1-9][0-9]{0,4})"
                      "@example\\.com"},
      {"randomExampleEmail", "[a-z]+(0|[1-9][0-9]{0,4})@example\\.com"},
      {"randomPhoneNumber", "\\+996[0-9]{9}"},
      {"randomAlphaNumeric", "[a-z0-9]"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 50; ++i) {
      auto v = Dynamic(c.name);
      ASSERT_TRUE(v) << c.name;
      // FullMatch ties the pattern to both ends of the value, so stray characters before or after
      // it fail as well.
      EXPECT_TRUE(RE2::FullMatch(*v, c.pattern)) << c.name << " gave " << *v;
    }
  }
  EXPECT_FALSE(Dynamic("RandomInt"));
  EXPECT_FALSE(Dynamic("$guid"));
  EXPECT_FALSE(Dynamic(""));
}

TEST(Dynamic, ChoicesCoverTheirRange) {
  std::set<std::string> letters, booleans;
  // With even draws, the chance that one of the 36 characters stays out of 2000 tries is below one
  // in 10^22, so a failure here points to the range rather than to luck.
  for (int i = 0; i < 2000; ++i) {
    letters.insert(*Dynamic("randomAlphaNumeric"));
    booleans.insert(*Dynamic("randomBoolean"));
  }
  EXPECT_EQ(letters.size(), 36u);
  EXPECT_EQ(booleans.size(), 2u);
}

TEST(Scope, Missing) {
  Map m{{"b", "2"}, {"c", "{{d}}"}};
  Scope s{&m};
  EXPECT_THAT(s.Missing("{{a}} {{b}} {{a}} {{$nope}}"), ElementsAre("a", "$nope"));
  // c resolves to {{d}}, so d is what is missing, and {{ a }} is reported without its spaces.
  EXPECT_THAT(s.Missing("{{c}} {{ a }}"), ElementsAre("d", "a"));
  EXPECT_TRUE(s.Missing("{{b}} {{$guid}}").empty());
}

TEST(Scope, ConcurrentResolve) {
  Map m{{"a", "{{b}}-{{$uuid}}"}, {"b", "x"}};
  Scope s{&m};
  // Declared after the map and the scope, so the threads are joined before either is destroyed.
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // One x, one dash and a UUID of 36 characters.
      for (int i = 0; i < 500; ++i) EXPECT_EQ(s.Resolve("{{a}}").size(), 38u);
    });
  }
}

}  // namespace
}  // namespace corvane::vars
