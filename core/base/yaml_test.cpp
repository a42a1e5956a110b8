#include "core/base/yaml.h"

#include <gtest/gtest.h>

namespace corvane::base::yaml {
namespace {

NodePtr MustParse(std::string_view text) {
  auto r = Parse(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : nullptr;
}

TEST(Yaml, TreeKeepsOrderStylesTagsAndPositions) {
  NodePtr root = MustParse(
      "zeta: 0x1F\n"
      "alpha: 'single'\n"
      "list:\n"
      "  - \"dq\\n\"\n"
      "  - !!str 12\n"
      "block: |\n"
      "  line\n"
      "folded: >-\n"
      "  a\n"
      "  b\n"
      "flow: {x: 1}\n");
  ASSERT_TRUE(root && root->IsMapping());
  ASSERT_EQ(root->pairs.size(), 6u);
  EXPECT_EQ(root->pairs[0].key->text, "zeta");
  EXPECT_EQ(root->pairs[1].key->text, "alpha");
  const Node* zeta = root->Get("zeta");
  EXPECT_EQ(zeta->text, "0x1F");
  EXPECT_EQ(zeta->style, Style::Plain);
  EXPECT_EQ(zeta->line, 1);
  EXPECT_EQ(zeta->column, 7);
  EXPECT_EQ(root->Get("alpha")->style, Style::SingleQuoted);
  const Node* list = root->Get("list");
  ASSERT_TRUE(list->IsSequence());
  EXPECT_EQ(list->style, Style::Block);
  EXPECT_EQ(list->items[0]->text, "dq\n");
  EXPECT_EQ(list->items[0]->style, Style::DoubleQuoted);
  EXPECT_EQ(list->items[1]->tag, "tag:yaml.org,2002:str");
  EXPECT_EQ(list->items[1]->line, 5);
  EXPECT_EQ(root->Get("block")->text, "line\n");
  EXPECT_EQ(root->Get("block")->style, Style::Literal);
  EXPECT_EQ(root->Get("folded")->text, "a b");
  EXPECT_EQ(root->Get("folded")->style, Style::Folded);
  EXPECT_EQ(root->Get("flow")->style, Style::Flow);
  EXPECT_EQ(root->Get("missing"), nullptr);
}

TEST(Yaml, SingleQuotedEscapes) {
  NodePtr root = MustParse(
      "a: 'x''''y'\n"
      "b: '''''''@:-'  # comment\n"
      "c: 'Я''с'\n"
      "d: 'one\n"
      "  two'\n"
      "e: 'it''''s  \n"
      "    folded\n"
      "\n"
      "\n"
      "  ''kept'' '\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Get("a")->text, "x''y");
  EXPECT_EQ(root->Get("b")->text, "'''@:-");
  EXPECT_EQ(root->Get("c")->text, "Я'с");
  EXPECT_EQ(root->Get("d")->text, "one two");
  EXPECT_EQ(root->Get("e")->text, "it''s folded\n\n'kept' ");
}

TEST(Yaml, NothingAndFirstDocumentOnly) {
  for (std::string_view empty : {"", "# only a comment\n", "\n\n"}) {
    auto r = Parse(empty);
    ASSERT_TRUE(r.has_value()) << empty;
    EXPECT_EQ(*r, nullptr) << empty;
  }
  // The broken second document is never read.
  NodePtr root = MustParse("a: 1\n---\nb: [\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Get("a")->text, "1");
  EXPECT_EQ(root->Get("b"), nullptr);

  // On request a second document is refused, however it starts.
  struct Case {
    std::string_view text;
    std::string_view error;  // empty: accepted
  } cases[] = {
      {"a: 1\n---\nb: 2\n", "yaml: line 2: a second document is not allowed"},
      {"a: 1\n...\n---\nb: 2\n", "yaml: line 3: a second document is not allowed"},
      {"a: 1\n---\n", "yaml: line 2: a second document is not allowed"},
      {"---\na: 1\n...\n# done\n", ""},
      {"a: |\n  x\n  ---\n", ""},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text, {.singleDocument = true});
    EXPECT_EQ(r ? std::string() : r.error().message(), c.error) << c.text;
  }
}

TEST(Yaml, ErrorsCarryLineNumbers) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"a: 1\nb: 2\na: 3\n", "yaml: line 3: mapping key \"a\" already defined at line 1"},
      {"a: b: c\n", "yaml: line 1, column 5: "},
      {"x:\n  - 1\n  y: [\n", "yaml: line "},
      {"a: *nope\n", "yaml: line 1: unknown anchor \"nope\" referenced"},
      {"a: &x 1\n<<: *x\n", "yaml: line 2: map merge requires map"},
      // A fault the parser finds only at the end of the input lies at the end of the last
      // line, never on a line the text does not have.
      {"name: A\nmethod: GET\nurl: [unclosed\n", "yaml: line 3, column 15: flow sequence without a closing bracket"},
      {"k: [a, b\nz: 1", "yaml: line 2, column 5: flow sequence without a closing bracket"},
      {"a: b\r\nc: {d\r\n", "yaml: line 2, column 6: "},
      {"a: 'x\n", "yaml: line 1, column 5: single-quoted scalar without closing quote"},
      {"name: B\n  method: GET\nurl: x\n", "yaml: line 1, column 7: invalid multiline plain key"},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_TRUE(r.error().message().starts_with(c.want)) << r.error().message();
  }
}

TEST(Yaml, AnchorsAliasesAndMergeKeys) {
  NodePtr root = MustParse(
      "base: &b\n"
      "  name: base\n"
      "  url: /x\n"
      "extra: &e {timeout: 5, name: extra}\n"
      "child:\n"
      "  name: child\n"
      "  <<: [*b, *e]\n"
      "copy: *b\n");
  ASSERT_TRUE(root);
  const Node* child = root->Get("child");
  ASSERT_TRUE(child);
  // The explicit key wins; the first merge source wins over the second.
  ASSERT_EQ(child->pairs.size(), 3u);
  EXPECT_EQ(child->Get("name")->text, "child");
  EXPECT_EQ(child->Get("url")->text, "/x");
  EXPECT_EQ(child->Get("timeout")->text, "5");
  EXPECT_EQ(root->Get("copy"), root->Get("base"));
  // A quoted "<<" is an ordinary key.
  NodePtr quoted = MustParse("'<<': {a: 1}\n");
  EXPECT_TRUE(quoted->Get("<<")->IsMapping());
}

TEST(Yaml, AliasExpansionIsBounded) {
  std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 9; ++i) laughs += std::string(i ? "," : "") + "*" + prev;
    laughs += "]\n";
    prev = c;
  }
  auto r = Parse(laughs);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("excessive aliasing"), std::string::npos);
  // A few aliases of a small node stay well inside the bound.
  EXPECT_TRUE(Parse("a: &a [1, 2]\nb: [*a, *a, *a]\n").has_value());
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Yaml, NestingIsBounded) {
  // Hostile depths are refused with a line, never a crash; the bound itself is accepted.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {Repeat("[", 300000), false},
      {Repeat("{a: ", 300000), false},
      {Repeat("- ", 300000) + "x\n", false},
      {Repeat("[", kMaxDepth) + Repeat("]", kMaxDepth), true},
      {Repeat("[", kMaxDepth + 1) + Repeat("]", kMaxDepth + 1), false},
      {Repeat("- ", kMaxDepth) + "x\n", true},
      // An alias counts as deep as the node it names.
      {"a: &a " + Repeat("[", kMaxDepth - 1) + Repeat("]", kMaxDepth - 1) + "\nb: *a\n", true},
      {"a: &a " + Repeat("[", kMaxDepth - 1) + Repeat("]", kMaxDepth - 1) + "\nb: [*a]\n", false},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text.substr(0, 40);
    if (!r) {
      EXPECT_TRUE(r.error().message().find(": nesting deeper than 1000 levels") != std::string::npos) << r.error().message();
    }
  }
}

TEST(Yaml, InvalidUTF8IsAParseError) {
  // A "%" line with a bad byte used to send the directive scanner into an endless loop.
  struct Case {
    std::string text;
    int line;
  } cases[] = {
      {"%\xff", 1},
      {"%Y\xff\n", 1},
      {"a: 1\nb: 2\n%\xff", 3},
      {"a: caf\xe9\n", 1},
      {"a: 1\n# \xc3\n", 2},
      {"a: \xc0\xaf\n", 1},      // overlong
      {"a: \xed\xa0\x80\n", 1},  // surrogate
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), "yaml: line " + std::to_string(c.line) + ": invalid UTF-8") << c.text;
  }
  NodePtr root = MustParse("\xef\xbb\xbf" "a: \xd0\xaf\xf0\x9f\x98\x80\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Get("a")->text, "\xd0\xaf\xf0\x9f\x98\x80");
}

TEST(Yaml, CommentsAndRepeatedKeysOnRequest) {
  constexpr std::string_view text =
      "# above\n"
      "#   second\n"
      "name: x # right\n"
      "name: y\n"
      "list: # of list\n"
      "  - a\n";
  // By default comments are dropped and a repeated key is refused.
  auto plain = Parse(text);
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().message().find("already defined"), std::string::npos);

  Options o;
  o.keepComments = true;
  o.allowDuplicateKeys = true;
  auto r = Parse(text, o);
  ASSERT_TRUE(r) << r.error().message();
  const Node& root = **r;
  ASSERT_EQ(root.pairs.size(), 3u);
  EXPECT_EQ(root.pairs[0].key->comment, "above\n  second");
  EXPECT_EQ(root.pairs[0].value->lineComment, "right");
  EXPECT_EQ(root.pairs[1].value->text, "y");
  EXPECT_EQ(root.pairs[1].key->comment, "");
  EXPECT_EQ(root.pairs[2].key->lineComment, "of list");

  auto noComments = Parse("name: x # right\n");
  ASSERT_TRUE(noComments);
  EXPECT_EQ((*noComments)->pairs[0].value->lineComment, "");
}

TEST(Yaml, TabBeforeAnIndicatorUnderAnExplicitKeyIsAnErrorNotACrash) {
  for (std::string_view text : {"? a:\t:", "? -: \t|", "x:\n  ? - a:\t- b\n"}) {
    auto r = Parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message(), "yaml: line " + std::to_string(text.starts_with("x") ? 2 : 1) +
                                       ": cannot use tab for indentation of block entry");
  }
  // A tab before a block scalar is fine where no explicit key stands.
  auto fine = Parse("a:\t|\n  text\n");
  ASSERT_TRUE(fine) << fine.error().message();
  EXPECT_EQ((*fine)->Get("a")->text, "text\n");
}

TEST(Yaml, CoreSchemaResolution) {
  struct Case {
    std::string text;
    ScalarType want;
  } cases[] = {
      {"~", ScalarType::Null},      {"null", ScalarType::Null},    {"", ScalarType::Null},
      {"true", ScalarType::Bool},   {"FALSE", ScalarType::Bool},   {"yes", ScalarType::String},
      {"12", ScalarType::Int},      {"-3", ScalarType::Int},       {"0x1F", ScalarType::Int},
      {"0o17", ScalarType::Int},    {"1.5", ScalarType::Float},    {"1e3", ScalarType::Float},
      {".inf", ScalarType::Float},  {"-.Inf", ScalarType::Float},  {".nan", ScalarType::Float},
      {"1:20", ScalarType::String}, {"0x", ScalarType::String},    {"e3", ScalarType::String},
      {"'12'", ScalarType::String}, {"!!int '7'", ScalarType::Int}, {"!!str 7", ScalarType::String},
  };
  for (const auto& c : cases) {
    NodePtr root = MustParse("v: " + c.text + "\n");
    ASSERT_TRUE(root) << c.text;
    EXPECT_EQ(Resolve(*root->Get("v")), c.want) << c.text;
  }
}

}  // namespace
}  // namespace corvane::base::yaml
