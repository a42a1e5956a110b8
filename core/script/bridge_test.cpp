// pm.sendRequest and pm.cookies against a loopback server and a memory jar.

#include <gtest/gtest.h>

#include "core/cookies/cookies.h"
#include "core/i18n/i18n.h"
#include "core/script/testutil.h"
#include "testing/server.h"

namespace corvane::script {
namespace {

using namespace std::chrono_literals;
using testutil::ExpectClean;
using testutil::Fixture;
using testutil::kEq;

// Fixed replies for a few paths; any other path is echoed, which lets the scripts check the
// method, headers and body that were sent.
testing::Response route(const testing::Request& r) {
  if (r.path == "/old") return {.status = 302, .headers = {{"Location", "/new"}}};
  if (r.path == "/fail") return {.status = 500, .body = "oops"};
  // Ten bytes that are not valid UTF-8, so the script should see an empty text but a size of 10.
  if (r.path == "/png") return {.headers = {{"Content-Type", "image/png"}}, .body = std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10)};
  if (r.path == "/set") return {.headers = {{"Set-Cookie", "sid=abc; Path=/"}}, .body = "set"};
  if (r.path == "/cut") {
    // Promises 100 bytes, sends 10 and closes, so the failure comes after a good status line and
    // headers.
    return {.close = true, .raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b"};
  }
  return testing::TestServer::Echo(r);
}

// One server, one script fixture and one cookie jar per test. The jar outlives a single run, so a
// test can inspect it after the script ends.
struct Bridge : ::testing::Test {
  testing::TestServer srv{route};
  Fixture f;
  std::shared_ptr<cookies::Jar> jar = cookies::Jar::Open("");

  // Runs the code as a pre-request script with the eq helper from kEq in front and {{base}}
  // pointing at the server. With withJar false the context carries no jar, which is how the cookie
  // error paths are reached.
  Result pre(const std::string& code, bool withJar = true) {
    base::Context ctx = base::Context::Background();
    if (withJar) ctx = cookies::WithJar(ctx, jar);
    f.vars.Environment.Values["base"] = srv.URL("");
    return f.Pre(std::string(kEq) + code, 10s, ctx);
  }
};

// Four sends cover the forms an order can take: a bare address without a scheme, a raw body with
// variables in URL, headers and body, a urlencoded list with disabled entries, and form data under
// the script's own Content-Type.
TEST_F(Bridge, SendsWhatTheScriptDescribes) {
  std::string hostPath = srv.Address() + "/plain";
  ExpectClean(pre(
      "var got = null; pm.variables.set('p', 'vars');"
      "var p = pm.sendRequest('" + hostPath + "', function (err, res) { eq(err, null); got = res; });"
      "eq(got.code, 200); eq(got.status, 'OK'); eq(got.headers.get('x-path'), '/plain'); eq(p instanceof Promise, true);"
      "pm.test('promise', function () {}); p.then(function (r) { eq(r, got); });"
      "pm.sendRequest({url: '{{base}}/{{p}}', method: 'post', header: {'x-one': '{{p}}', 'content-type': 'text/x'},"
      "  body: 'raw {{p}}'}, function (err, res) { eq(res.headers.get('X-Path'), '/vars');"
      "  eq(res.headers.get('X-Method'), 'POST'); pm.expect(res.text()).to.include('X-One: vars');"
      "  pm.expect(res.text()).to.include('raw vars'); res.to.have.status(200); });"
      "pm.sendRequest({url: '{{base}}/list', headers: [{key: 'A', value: 1}, {key: 'B', value: 2, disabled: true}],"
      "  body: {mode: 'urlencoded', urlencoded: [{key: 'a', value: 1}, {key: 'b', value: 'x y', disabled: true},"
      "    {key: 'c d', value: '{{p}}'}]}}, function (err, res) { var t = res.text();"
      "  pm.expect(t).to.include('A: 1'); pm.expect(t).not.to.include('B: 2');"
      "  pm.expect(t).to.include('Content-Type: application/x-www-form-urlencoded');"
      "  pm.expect(t).to.include('a=1&c%20d=%7B%7Bp%7D%7D'); });"
      "pm.sendRequest({url: '{{base}}/form', header: [{key: 'Content-Type', value: 'text/own'}],"
      "  body: {mode: 'formdata', formdata: [{key: 'k', value: 'v'}]}}, function (err, res) { var t = res.text();"
      "  pm.expect(t).to.include('Content-Type: text/own'); pm.expect(t).not.to.include('urlencoded');"
      "  pm.expect(t).to.include('k=v'); });"));
  auto reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].Header("Content-Type"), "text/x");
  // The braces of {{p}} are percent-encoded before the host resolves variables, so nothing is left
  // to substitute and the name goes out literally. The disabled pair b is left out, and the space
  // in "c d" becomes %20.
  EXPECT_EQ(reqs[2].body, "a=1&c%20d=%7B%7Bp%7D%7D");
  // Comparing the whole list proves that the script's own type is the only one sent, not merely
  // the first.
  EXPECT_EQ(reqs[3].HeaderValues("Content-Type"), std::vector<std::string>{"text/own"});
}

// An HTTP error status is still a response: 500 arrives with a null err. Redirects are followed
// before the callback runs, and json() throws on the echoed text, which is not JSON.
TEST_F(Bridge, Answers) {
  ExpectClean(pre(
      "pm.sendRequest('{{base}}/old', function (err, res) { eq(err, null); eq(res.code, 200);"
      "  eq(res.headers.get('x-path'), '/new'); });"
      "pm.sendRequest('{{base}}/fail', function (err, res) { eq(err, null); eq(res.code, 500);"
      "  eq(res.status, 'Internal Server Error'); eq(res.text(), 'oops'); res.to.be.serverError; });"
      "pm.sendRequest('{{base}}/png', function (err, res) { eq(res.text(), ''); eq(res.responseSize, 10);"
      "  eq(typeof res.responseTime, 'number'); });"
      "pm.sendRequest('{{base}}/echo', function (err, res) { eq(res.json === undefined, false);"
      "  var threw = false; try { res.json(); } catch (e) { threw = true; } eq(threw, true); });"));
  EXPECT_EQ(srv.Requests().size(), 5u);  // the redirect is two requests
}

TEST_F(Bridge, FailuresReachCallbackAndPromise) {
  uint16_t closed;
  {
    // The server lives only in this block. Its port is read before it is destroyed, which leaves a
    // port that should refuse connections.
    testing::TestServer gone;
    closed = gone.Port();
  }
  // The callbacks fill errs in call order: the blank URL at 0, the cut body at 1, the closed port
  // at 2. The last send has neither callback nor catch, and its rejection must still leave the run
  // clean.
  Result r = pre(
      "var errs = [];"
      "function note(err, res) { errs.push(err ? err.message : 'response ' + res.code); }"
      "pm.sendRequest('   ', note);"
      "pm.sendRequest('{{base}}/cut', note);"
      "pm.sendRequest('http://127.0.0.1:" + std::to_string(closed) + "/', note)"
      "  .catch(function (e) { pm.test('rejected', function () { eq(e.message, errs[2]); }); });"
      "pm.test('errors', function () { eq(errs.length, 3); eq(errs[0], 'pm.sendRequest: пустой URL');"
      "  pm.expect(errs[1]).not.to.match(/^response/); pm.expect(errs[2]).not.to.match(/^response/);"
      "  pm.expect(errs[2]).to.not.equal(''); });"
      "pm.sendRequest('http://127.0.0.1:" + std::to_string(closed) + "/');");
  ExpectClean(r);
  ASSERT_EQ(r.Tests.size(), 2u);
  // "errors" is registered while the script body runs, "rejected" only later from the promise's
  // catch, so it comes second although it stands earlier in the script.
  EXPECT_EQ(r.Tests[1].Name, "rejected");
}

TEST_F(Bridge, MethodThatIsNoTokenIsRefusedBeforeSending) {
  // The script matches the English wording of the refusal, so the language must be set before the
  // run.
  i18n::SetLanguage("en");
  Result r = pre(
      "var errs = [];"
      "['GET /x HTTP/1.1\\r\\nX-Injected: 1\\r\\n\\r\\nGET', 'GE T', 'GET\\n', 'G(T'].forEach(function (m) {"
      "  pm.sendRequest({url: '{{base}}/x', method: m}, function (err, res) { errs.push(err ? err.message : 'sent'); }); });"
      "pm.test('refused', function () { eq(errs.length, 4);"
      "  errs.forEach(function (e) { pm.expect(e).to.match(/^invalid method /); }); });");
  // Later tests compare messages with their Russian catalogue keys, so the language goes back
  // before any check can end the test.
  i18n::SetLanguage("ru");
  ExpectClean(r);
  // An empty request list shows that the method was refused before anything reached the server,
  // not answered with an error by it.
  EXPECT_TRUE(srv.Requests().empty());
}

TEST_F(Bridge, CookieRoundTrip) {
  std::string host = "http://127.0.0.1:" + std::to_string(srv.Port());
  // pm.cookies reads the cookies of the current request's URL, so this host must match the one the
  // jar calls use. The count goes from 2 (token, other) to 3 once /set adds sid, to 2 after unset
  // and to 0 after clear. The cookie set through /x is visible from /page because CookieSet stores
  // it under "/".
  f.request.URL = host + "/page";
  ExpectClean(pre(
      "var j = pm.cookies.jar(); var seen = [];"
      "j.set('" + host + "/x', 'token', {v: 1}, function (err) { seen.push(err); });"
      "j.set('" + host + "', {name: 'other', value: 'o'}, function (err) { seen.push(err); });"
      "eq(seen[0], null); eq(seen[1], null);"
      "eq(pm.cookies.get('token'), '{\"v\":1}'); eq(pm.cookies.has('other'), true); eq(pm.cookies.has('none'), false);"
      "j.get('" + host + "', 'token', function (err, v) { eq(err, null); eq(v, '{\"v\":1}'); });"
      "j.getAll('" + host + "', function (err, list) { eq(list.length, 2); });"
      "pm.sendRequest('" + host + "/set', function (err, res) { eq(res.text(), 'set'); });"
      "eq(pm.cookies.get('sid'), 'abc');"
      "pm.sendRequest('" + host + "/echo', function (err, res) { pm.expect(res.text()).to.include('sid=abc');"
      "  pm.expect(res.text()).to.include('token={\"v\":1}'); });"
      "j.unset('" + host + "', 'token', function (err) { eq(err, null); }); eq(pm.cookies.has('token'), false);"
      "pm.request.url = 'http://elsewhere.test/'; eq(pm.cookies.has('other'), false);"
      "j.clear('" + host + "'); j.getAll('" + host + "', function (err, list) { eq(list.length, 0); });"));
  EXPECT_TRUE(jar->All().empty());
}

TEST_F(Bridge, CookieScopes) {
  // Not host-only, so api.example.test sees it too. The script's own cookie is host-only:
  // deep.api.example.test must not see it, and clearing api.example.test removes it but leaves
  // this one.
  jar->Set({.Name = "parent", .Value = "p", .Domain = "example.test", .Path = "/"});
  f.request.URL = "http://api.example.test/";
  ExpectClean(pre(
      "var j = pm.cookies.jar();"
      "j.set('http://api.example.test', 'own', 'x'); eq(pm.cookies.get('own'), 'x'); eq(pm.cookies.get('parent'), 'p');"
      "pm.request.url = 'http://deep.api.example.test/'; eq(pm.cookies.has('own'), false);"
      "pm.request.url = 'http://api.example.test/';"
      "j.clear('http://api.example.test'); eq(pm.cookies.has('own'), false); eq(pm.cookies.get('parent'), 'p');"
      "var e = null; j.set('no-scheme/path', 'n', 'v', function (err) { e = err; });"
      "eq(e.message, 'cookies недоступны для этого URL');"));
  EXPECT_EQ(jar->All().size(), 1u);
}

// Without a jar, changes report an error while reads just find nothing: CookieMap gives an empty
// object, so get passes a null err and an undefined value.
TEST_F(Bridge, NoJar) {
  ExpectClean(pre(
      "var errs = []; var j = pm.cookies.jar();"
      "j.set('http://a.test', 'n', 'v', function (e) { errs.push(e); });"
      "j.unset('http://a.test', 'n', function (e) { errs.push(e); });"
      "j.clear('http://a.test', function (e) { errs.push(e); });"
      "eq(errs.length, 3); errs.forEach(function (e) { eq(e.message, 'cookies недоступны для этого URL'); });"
      "eq(JSON.stringify(pm.cookies.toObject()), '{}');"
      "j.get('http://a.test', 'n', function (err, v) { eq(err, null); eq(v, undefined); });",
      false));
}

// The cookie error keeps its catalogue key and is translated when the script reads it.
TEST_F(Bridge, CookieErrorInCurrentLanguage) {
  i18n::SetLanguage("en");
  Result r = pre("pm.cookies.jar().set('x', 'n', 'v', function (e) { console.log(e.message); });", false);
  // Restored before the assertion below, which returns from the test when it fails and would leave
  // English set for the tests that follow.
  i18n::SetLanguage("ru");
  ASSERT_EQ(r.Logs.size(), 1u);
  EXPECT_EQ(r.Logs[0].Text, "cookies are not available for this URL");
}

}  // namespace
}  // namespace corvane::script
