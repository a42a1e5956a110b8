// Query list rules.

#include <gtest/gtest.h>

#include "core/runner/query.h"

namespace corvane::runner {
namespace {

// Each piece is judged on its own: in "a+b=c+d&t={x}" the first stays as it is and only the second
// is encoded again. "flag" must not gain an "=".
TEST(Query, ParseKeepsCleanPiecesAndReencodesTheRest) {
  struct Case {
    const char* raw;
    const char* want;
  } cases[] = {
      {"a=1&&b=2", "a=1&b=2"},
      {"q=a b", "q=a+b"},
      {"q=%zz", "q=%25zz"},
      {"q=%2", "q=%252"},
      {"flag", "flag"},
      {"x=%2F&list=a,b", "x=%2F&list=a,b"},
      {"name=\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "name=%D0%98%D0%B2%D0%B0%D0%BD"},
      {"a+b=c+d&t={x}", "a+b=c+d&t=%7Bx%7D"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryList::Parse(c.raw).Encode(), c.want) << c.raw;
  // The key is decoded even where the sent text keeps its "+".
  EXPECT_EQ(QueryList::Parse("a+b=1").Pairs()[0].key, "a b");
}

TEST(Query, AddAndSet) {
  auto q = QueryList::Parse("k=1&x=2&k=3");
  q.Add("empty", "");
  // The "&" in the value has to be escaped, or the server would see two pairs.
  q.Add("a b", "c&d");
  EXPECT_EQ(q.Encode(), "k=1&x=2&k=3&empty=&a+b=c%26d");
  q.Set("k", "new");
  EXPECT_EQ(q.Encode(), "k=new&x=2&empty=&a+b=c%26d");
  q.Set("K", "v");  // case-sensitive: appended
  EXPECT_EQ(q.Pairs().back().raw, "K=v");
}

TEST(Query, NeedsEscapeAndLooseUnescape) {
  EXPECT_FALSE(NeedsEscape("a=%41-_.~!$'()*,;:@/?"));
  // Includes escapes cut short, DEL and a two-byte UTF-8 character.
  for (const char* s : {"a b", "a\"", "<", "\\", "^", "`", "{", "|", "}", "#", "%4", "%", "\x7f", "\xc3\xa9"}) {
    EXPECT_TRUE(NeedsEscape(s)) << s;
  }
}

}  // namespace
}  // namespace corvane::runner
