#include "core/base/yaml.h"

#include <gtest/gtest.h>
#include <malloc.h>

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

  // Without quotes inside too, line breaks of every form folded.
  root = MustParse("f: '  lead  '\ng: 'a\r\n   b\r\n\r\n c'\nh: 'x\r\r y'\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Get("f")->text, "  lead  ");
  EXPECT_EQ(root->Get("g")->text, "a b\nc");
  EXPECT_EQ(root->Get("h")->text, "x\ny");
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

TEST(Yaml, CharactersOutsideYAMLAreRefusedBeforeTheParser) {
  // A NUL after a tab error once made libfyaml write near address 0 while it was destroyed.
  struct Case {
    std::string text, message;
  } cases[] = {
      {std::string("? s:\t\0", 6), "yaml: line 1: control character U+0000 is not allowed"},
      {std::string("a: 1\nb: x\0y\n", 12), "yaml: line 2: control character U+0000 is not allowed"},
      {"a: \x1b[0m\n", "yaml: line 1: control character U+001B is not allowed"},
      {"a: 1\n\x0c\n", "yaml: line 2: control character U+000C is not allowed"},
      {"a: \xc2\x80\n", "yaml: line 1: control character U+0080 is not allowed"},
      {"a: \xc2\x9f\n", "yaml: line 1: control character U+009F is not allowed"},
      {"a: \xef\xbf\xbe\n", "yaml: line 1: character U+FFFE is not allowed"},
      {"a: 'x\xef\xbf\xbf'\n", "yaml: line 1: character U+FFFF is not allowed"},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Tab, CR, LF, U+0085 and everything printable stay.
  NodePtr root = MustParse("a: \"x\ty\"\r\nb: \xc2\x85\xc2\xa0\xef\xbf\xbd\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Get("a")->text, "x\ty");
  EXPECT_EQ(root->Get("b")->text, "\xc2\x85\xc2\xa0\xef\xbf\xbd");
}

TEST(Yaml, BlockScalarOnlyUnderItsParentIsRefused) {
  // libfyaml took lines no deeper than the mapping for the scalar's content and decoded them
  // as "{\n :\n" plus a byte it never wrote, losing the "u".
  for (std::string_view text : {"graphql:\n query: |-\n {\n  :\n   u", "g:\n  q: >\n  o: x\n",
                                "- a: |\n  t\n"}) {
    auto r = Parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message(), "yaml: line " + std::to_string(text.starts_with("-") ? 2 : 3) +
                                       ": block scalar content must be indented more than its parent");
  }
  // Deeper content, empty scalars and blank lines are fine.
  struct Case {
    std::string text;
    std::vector<std::string> path;
    std::string want;
  } cases[] = {
      {"a: |\nb: 1\n", {"a"}, ""},
      {"a: |\nb: 1\n", {"b"}, "1"},
      {"g:\n  q: |-\n    {\n     :\n      u\n  o: 1\n", {"g", "q"}, "{\n :\n  u"},
      {"a: >\n\n  x\n  y\n\n  z\n", {"a"}, "\nx y\nz\n"},
      {"a: |2\n    x\n", {"a"}, "  x\n"},
  };
  for (const auto& c : cases) {
    NodePtr root = MustParse(c.text);
    const Node* n = root.get();
    for (const auto& key : c.path) n = n ? n->Get(key) : nullptr;
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(n->text, c.want) << c.text;
  }
  NodePtr seq = MustParse("- |\n x\n- |\n- y\n");
  ASSERT_TRUE(seq && seq->items.size() == 3);
  EXPECT_EQ(seq->items[0]->text, "x\n");
  EXPECT_EQ(seq->items[1]->text, "");
}

// The heap in use after parsing text many times, less before: what the parses left behind.
// (Under the address sanitizer malloc's own counts stay still and this reads 0.)
size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // large blocks are mapped apart from the arena
}
size_t HeapGrowth(std::string_view text, const Options& o, int times) {
  size_t before = HeapInUse();
  for (int i = 0; i < times; ++i) (void)Parse(text, o);
  size_t after = HeapInUse();
  return after > before ? after - before : 0;
}

TEST(Yaml, ParsesLeaveNothingBehind) {
  // libfyaml leaked the text it built for single-quoted scalars with doubled quotes (40 times
  // their size), and its input when comments were read and one followed the last node, or
  // the last scalar when only aliases came after it.
  std::string quotes = "name: '" + std::string(100000, '\'') + "'\n";
  EXPECT_LT(HeapGrowth(quotes, {}, 20), size_t(1) << 20);
  Options comments;
  comments.keepComments = true;
  for (std::string_view text : {"#", "a: b\n# c\n", "a: {x: 1} # t\n", "a: b\n# c\n---\nd\n", "a:\n  - x\n  # c\n",
                                "&a\n{ # c\n}\n", "a: [x] # c\n", "- &x 1\n# c\n- *x\n", "a: &x 1\nb: *x # c\n",
                                "- &x 1\n- [*x] # c\n", "a: &x 1\nb: # c\n  *x\n"}) {
    EXPECT_LT(HeapGrowth(text, comments, 5000), size_t(512) << 10) << text;
  }
  // Comments are still read, the last node's own one included.
  auto r = Parse("# top\na: b # right\nc: [1] # flow\n# closing\n", comments);
  ASSERT_TRUE(r && *r) << (r ? "" : r.error().message());
  EXPECT_EQ((*r)->pairs[0].key->comment, "top");
  EXPECT_EQ((*r)->pairs[0].value->lineComment, "right");
  for (std::string_view text : {"a: x\nb: y # mine\n# after\n", "a: x\nb: 'y' # mine\n"}) {
    auto last = Parse(text, comments);
    ASSERT_TRUE(last && *last) << text;
    EXPECT_EQ((*last)->pairs[1].value->lineComment, "mine") << text;
  }
  // A key's own comment stays when only an alias follows.
  auto key = Parse("a: &x 1 # one\nb: # key\n  *x\n", comments);
  ASSERT_TRUE(key && *key);
  EXPECT_EQ((*key)->pairs[0].value->lineComment, "one");
  EXPECT_EQ((*key)->pairs[1].key->lineComment, "key");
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
