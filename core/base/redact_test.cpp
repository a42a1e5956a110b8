#include "core/base/redact.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(Redact, Addresses) {
  struct Case {
    const char* in;
    const char* url;   // RedactURL
    const char* text;  // RedactURLs
  } cases[] = {
      {"https://user:token@host/g/r.git", "https://host/g/r.git", "https://host/g/r.git"},
      {"https://ghp_abc@github.com/o/r", "https://github.com/o/r", "https://github.com/o/r"},
      {"ssh://git@host:22/r", "ssh://git@host:22/r", "ssh://git@host:22/r"},
      {"ssh://git:pw@host/r", "ssh://git@host/r", "ssh://git@host/r"},
      {"HTTPS://tok@host/r", "HTTPS://host/r", "HTTPS://host/r"},
      {"git+ssh://:pw@host/r", "git+ssh://host/r", "git+ssh://host/r"},
      {"https://u:p%40ss@host", "https://host", "https://host"},
      {"https://host/a@b", "https://host/a@b", "https://host/a@b"},
      {"git@host:group/repo.git", "git@host:group/repo.git", "git@host:group/repo.git"},
      {"fatal: unable to access 'https://u:t@h:8080/r/': 401",
       "fatal: unable to access 'https://u:t@h:8080/r/': 401",
       "fatal: unable to access 'https://h:8080/r/': 401"},
      {"a http://x@y and https://z@w/p end", "a http://x@y and https://z@w/p end",
       "a http://y and https://w/p end"},
      {"from ssh://u:secret@h/r and https://t@h/r", "from ssh://u:secret@h/r and https://t@h/r",
       "from ssh://u@h/r and https://h/r"},
      {"://u@h", "://u@h", "://u@h"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RedactURL(c.in), c.url) << c.in;
    EXPECT_EQ(RedactURLs(c.in), c.text) << c.in;
  }
}

}  // namespace
}  // namespace corvane::base
