/*
 * Checks AWS signing against the published suite on disk and against small requests built in code.
 * The suite case parses a request file, signs it at a fixed instant and compares the canonical
 * request and the Authorization value with the files beside it. The other cases pin which headers
 * are signed, how path and query are rewritten, and that a refused request stays unchanged. The
 * fixed time and credentials make the expected strings repeatable. The suite case is skipped when
 * its data is not found.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/text.h"
#include "core/httpauth/httpauth.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"
#include "testing/tempdir.h"

namespace corvane::httpauth {
namespace {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using namespace std::chrono_literals;

// The instant and credentials used by every case of the AWS Signature Version 4 test suite.
const auto kSuiteTime = sys_days{std::chrono::year{2015} / 8 / 30} + 12h + 36min;
// The session token stays empty here. Cases that need a token or the content hash header change
// their own copy.
AWSParams suiteParams() {
  AWSParams p;
  p.AccessKey = "AKIDEXAMPLE";
  p.SecretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
  p.Region = "us-east-1";
  p.Service = "service";
  // The suite predates X-Amz-Content-Sha256 on every request.
  p.NoContentHash = true;
  return p;
}

// Binary mode keeps the line breaks as stored, because the results are compared byte for byte. A
// file that cannot be opened reads as empty text and so shows up as a mismatch.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Url.path holds the decoded path, which awsPath encodes again, so "/a%20b" must become "/a b"
// here. A '%' without two characters after it is copied, and a '+' stays a '+'.
std::string percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Reads a suite .req file: request line, headers, blank line, body.
struct SuiteRequest {
  // The host goes into req.Host and req.Url.host and is left out of req.Header.
  Request req;
  std::string body;
};
SuiteRequest parseReq(const std::string& text) {
  SuiteRequest out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  // The target lies between the first and the last blank, so it may hold blanks of its own. In
  // "GET /a b HTTP/1.1" these are at 3 and 8, which leaves the four characters "/a b".
  auto sp1 = line.find(' ');
  auto sp2 = line.rfind(' ');
  out.req.Method = line.substr(0, sp1);
  std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  auto q = target.find('?');
  out.req.Url.scheme = "https";
  out.req.Url.path = percentDecode(target.substr(0, q));
  if (q != std::string::npos) out.req.Url.rawQuery = target.substr(q + 1);
  // Stops at the blank line or at the end of the text. Lines must end in a bare newline, since a
  // leftover carriage return would make the blank line look filled.
  while (std::getline(in, line) && !line.empty()) {
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value(base::TrimSpace(line.substr(colon + 1)));
    if (base::EqualFold(name, "host")) {
      out.req.Host = value;
      out.req.Url.host = value;
    } else {
      out.req.Header.push_back({name, value});
    }
  }
  // Copies from the current read position, just past the blank line, so the body keeps its own
  // line breaks. With nothing left the body is empty.
  std::stringstream rest;
  rest << in.rdbuf();
  out.body = rest.str();
  return out;
}

// Cases whose expectations follow other choices than ours.
const std::map<std::string, std::string> kLeftOut = {
    {"get-header-value-multiline", "folded header lines; header values never hold line breaks"},
    {"get-space", "path segments of non-s3 services are encoded twice"},
    {"get-utf8", "path segments of non-s3 services are encoded twice"},
    {"post-sts-header-after", "the session token is always signed"},
    {"post-x-www-form-urlencoded", "Content-Length is never signed"},
    {"post-x-www-form-urlencoded-parameters", "Content-Length is never signed"},
};

TEST(AWSv4, PublishedTestSuite) {
  fs::path root = testing::TestdataDir();
  if (root.empty() || !fs::exists(root / "aws-sigv4")) {
    GTEST_SKIP() << "shared test data (aws-sigv4) not found; set CORVANE_TESTDATA";
  }
  int run = 0;
  for (const auto& e : fs::recursive_directory_iterator(root / "aws-sigv4")) {
    // The expected results share the stem and directory of the .req file and differ only in
    // extension.
    if (e.path().extension() != ".req") continue;
    std::string name = e.path().stem().string();
    fs::path dir = e.path().parent_path();
    SCOPED_TRACE(name);
    auto suite = parseReq(readFile(e.path()));
    std::string creq = readFile(dir / (name + ".creq"));
    if (kLeftOut.contains(name)) {
      // The single encoding of s3 matches the suite's canonical path.
      if (name == "get-space" || name == "get-utf8") {
        // The path is the second line of a canonical request, so this cuts between the first and
        // second newline.
        std::string want = creq.substr(creq.find('\n') + 1);
        want = want.substr(0, want.find('\n'));
        EXPECT_EQ(awsPath(suite.req.Url.path, "s3"), want);
      }
      continue;
    }
    AWSParams p = suiteParams();
    for (const auto& h : suite.req.Header) {
      // The token moves into the parameters, from which SignAWS sets the header itself.
      if (base::EqualFold(h.Name, "X-Amz-Security-Token")) p.SessionToken = h.Value;
    }
    Request r = suite.req;
    ASSERT_TRUE(SignAWS(r, suite.body, kSuiteTime, p));
    // The canonical request is rebuilt from the signed request. This works because the new
    // Authorization header is left out of the signed names.
    EXPECT_EQ(awsCanonicalRequest(r, suite.body, p.Service), creq);
    std::string authz;
    for (const auto& h : r.Header) {
      if (h.Name == "Authorization") authz = h.Value;
    }
    EXPECT_EQ(authz, readFile(dir / (name + ".authz")));
    ++run;
  }
  // Guards against a data directory without usable cases, which would otherwise pass without
  // comparing anything.
  EXPECT_GT(run, 0);
}

// Gives the value only if the header occurs exactly once, so a header added beside an old one
// shows up as "<repeated>".
std::string header(const Request& r, std::string_view name) {
  std::string v;
  int n = 0;
  for (const auto& h : r.Header) {
    if (base::EqualFold(h.Name, name)) {
      v = h.Value;
      ++n;
    }
  }
  return n == 1 ? v : (n ? "<repeated>" : "<none>");
}

// 14 is the length of "SignedHeaders=", and the list runs to the comma before the signature. The
// request must hold one Authorization header.
std::string signedList(const Request& r) {
  std::string a = header(r, "Authorization");
  auto b = a.find("SignedHeaders=") + 14;
  return a.substr(b, a.find(',', b) - b);
}

Request basic(std::string host = "example.amazonaws.com") {
  Request r;
  r.Method = "GET";
  r.Url.scheme = "https";
  r.Url.host = host;
  r.Url.path = "/";
  r.Host = host;
  return r;
}

// The excluded names come in mixed case to show that matching ignores it. The Host entry in the
// list must lose to r.Host, and the two spellings of X-Multi must merge into one line.
TEST(AWSv4, HeadersSetAndSigned) {
  AWSParams p = suiteParams();
  p.NoContentHash = false;
  Request r = basic("example.amazonaws.com:443");
  r.Header = {{"user-agent", "x"},     {"Content-Length", "0"},        {"CONNECTION", "close"},
              {"Expect", "100"},       {"X-Amzn-Trace-Id", "t"},       {"authorization", "old"},
              {"Host", "ignored"},     {"Content-Type", "text/plain"}, {"X-Multi", "x"},
              {"x-multi", "  y   z  "}};
  ASSERT_TRUE(SignAWS(r, "", kSuiteTime, p));
  EXPECT_EQ(signedList(r), "content-type;host;x-amz-content-sha256;x-amz-date;x-multi");
  // An empty body still sends the hash of the empty string.
  EXPECT_EQ(header(r, "X-Amz-Content-Sha256"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(header(r, "X-Amz-Date"), "20150830T123600Z");
  EXPECT_EQ(header(r, "X-Amz-Security-Token"), "<none>");
  std::string creq = awsCanonicalRequest(r, "", p.Service);
  EXPECT_NE(creq.find("\nhost:example.amazonaws.com:443\n"), std::string::npos) << creq;
  EXPECT_NE(creq.find("\nx-multi:x,y z\n"), std::string::npos) << creq;
  // With Host empty, hostOf falls back to the URL's host, so the same line is expected.
  r.Host.clear();
  EXPECT_NE(awsCanonicalRequest(r, "", p.Service).find("\nhost:example.amazonaws.com:443\n"),
            std::string::npos);

  p.SessionToken = "tok";
  Request r2 = basic();
  ASSERT_TRUE(SignAWS(r2, "", kSuiteTime, p));
  EXPECT_EQ(header(r2, "X-Amz-Security-Token"), "tok");
  EXPECT_EQ(signedList(r2), "host;x-amz-content-sha256;x-amz-date;x-amz-security-token");
  // Same inputs, same signature.
  Request r3 = basic();
  ASSERT_TRUE(SignAWS(r3, "", kSuiteTime, p));
  EXPECT_EQ(header(r2, "Authorization"), header(r3, "Authorization"));
}

// Path cases run through awsPath alone. Query cases take two steps, from the raw text to the sent
// form and from there to the canonical form, as SignAWS does.
TEST(AWSv4, PathAndQueryRules) {
  struct {
    const char* path;
    const char* service;
    const char* want;
  } paths[] = {{"", "service", "/"},
               {"/a//b/../c/", "service", "/a/c/"},
               {"/a//b/../c/", "s3", "/a//b/../c/"},
               {"/a b/%", "service", "/a%2520b/%2525"},
               {"/a b/%", "s3", "/a%20b/%25"},
               {"/../..", "service", "/"},
               {"/x/", "service", "/x/"}};
  for (const auto& c : paths) EXPECT_EQ(awsPath(c.path, c.service), c.want) << c.path;

  // In the first case "c" is sent without '=' but signed as "c=", and the empty piece in "&&" is
  // gone from both forms.
  struct {
    const char* raw;
    const char* wire;
    const char* canonical;
  } queries[] = {{"b=2&a=&c&&a=1", "b=2&a=&c&a=1", "a=&a=1&b=2&c="},
                 {"q=x+y", "q=x%20y", "q=x%20y"},
                 {"q=%zz", "q=%25zz", "q=%25zz"},
                 {"a+b=1", "a%20b=1", "a%20b=1"},
                 {"flag", "flag", "flag="}};
  for (const auto& c : queries) {
    EXPECT_EQ(awsReencode(c.raw), c.wire) << c.raw;
    EXPECT_EQ(awsQuery(c.wire), c.canonical) << c.raw;
  }
  // The query goes out re-encoded; the path sent is not changed.
  Request r = basic();
  r.Url.path = "/a b";
  r.Url.rawQuery = "b=2&a=&c&&a=1";
  ASSERT_TRUE(SignAWS(r, "", kSuiteTime, suiteParams()));
  EXPECT_EQ(r.Url.rawQuery, "b=2&a=&c&a=1");
  EXPECT_EQ(r.Url.path, "/a b");
  // The path is sent with single encoding, while the signature for this service covers "/a%2520b".
  EXPECT_EQ(r.Url.EscapedPath(), "/a%20b");
}

// The first case fails on the empty access key, the second gets past that check and fails on the
// region. Had the query been rewritten before the checks, "a+b=1" would now read "a%20b=1".
TEST(AWSv4, MissingCredentialsLeaveRequestUntouched) {
  i18n::SetLanguage("en");
  struct {
    const char* access;
    const char* region;
    const char* want;
  } cases[] = {{"", "", "AWS Signature V4: Access Key and Secret Key are not set"},
               {"AK", "", "AWS Signature V4: region and service are not set"}};
  for (const auto& c : cases) {
    AWSParams p = suiteParams();
    p.AccessKey = c.access;
    p.Region = c.region;
    Request r = basic();
    r.Url.rawQuery = "a+b=1";
    r.Header = {{"Authorization", "keep"}};
    auto st = SignAWS(r, "", kSuiteTime, p);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.want);
    EXPECT_EQ(r.Url.rawQuery, "a+b=1");
    ASSERT_EQ(r.Header.size(), 1u);
    EXPECT_EQ(r.Header[0].Value, "keep");
  }
  // Later tests in the same process get the Russian texts again.
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::httpauth
