// The pm object and its companions as scripts see them. Each row is a script that checks
// itself with eq(); the C++ side checks what the script left behind.

#include <gtest/gtest.h>

#include "core/script/testutil.h"

namespace corvane::script {
namespace {

using testutil::ExpectClean;
using testutil::Fixture;
using testutil::kEq;

struct Case {
  const char* name;
  bool post;  // run as a post-response script (with a response)
  // Runs with kEq in front of it, so it can call eq() without defining it.
  const char* code;
};

// Adjacent literals join without a newline, so each statement needs its own semicolon and a
// JavaScript line comment would swallow the rest of its row. Expected values are texts because the
// layers store text: 5 reads back as '5', {a: 1} as its JSON and undefined as ''. Header names
// match in either case, and a disabled header is invisible to get, has and count: one enabled
// header plus A and a gives 3. x-trace reads as 'a' through pm.response.headers.get but as 'b' in
// responseHeaders and res.headers.
const Case kCases[] = {
    {"scope get set has unset", false,
     "pm.environment.set('n', {a: 1}); eq(pm.environment.get('n'), '{\"a\":1}');"
     "pm.environment.set('n', undefined); eq(pm.environment.get('n'), '');"
     "pm.environment.set('n', 5); eq(pm.environment.get('n'), '5');"
     "eq(pm.environment.get('missing'), undefined); eq(pm.environment.has('n'), true);"
     "pm.environment.unset('n'); eq(pm.environment.has('n'), false);"},
    {"dynamic names through variables only", false,
     "eq(pm.variables.has('$guid'), true); eq(pm.variables.get('$guid').length, 36);"
     "eq(pm.environment.get('$guid'), undefined);"},
    {"replaceIn resolves through every layer", false,
     "eq(pm.globals.replaceIn('x={{env}}'), 'x=E'); eq(pm.iterationData.replaceIn('{{row}}'), 'R');"},
    {"lookup order and merged view", false,
     "eq(pm.variables.get('x'), 'local'); eq(pm.variables.get('f'), 'folder');"
     "var o = pm.variables.toObject(); eq(o.x, 'local'); eq(o.env, 'E'); eq(o.f, 'folder'); eq(o.g, 'G');"
     "eq(pm.globals.toObject().x, 'global'); eq(pm.iterationData.get('row'), 'R');"},
    {"iterationData is read-only", false,
     "pm.iterationData.set('row', 'changed'); pm.iterationData.unset('row'); pm.iterationData.clear();"
     "eq(pm.iterationData.get('row'), 'R');"},
    {"clear empties one layer", false,
     "pm.globals.clear(); eq(JSON.stringify(pm.globals.toObject()), '{}'); eq(pm.environment.get('env'), 'E');"},
    {"request headers", false,
     "var h = pm.request.headers; eq(h.get('content-type'), 'application/json'); eq(h.has('x-off'), false);"
     "eq(h.get('X-Off'), undefined); eq(h.count(), 1);"
     "h.add({key: 'A', value: 1}); h.add({key: 'a', value: {b: 2}}); eq(h.get('a'), '1'); eq(h.count(), 3);"
     "h.upsert({key: 'A', value: 'z'}); eq(h.get('a'), 'z'); h.upsert({key: 'New', value: 'n'});"
     "h.remove('a'); eq(h.has('A'), false); h.remove('x-off');"
     "var seen = []; h.each(function (e) { seen.push(e.key); }); eq(seen.join(), 'Content-Type,New');"
     "h.all()[1].value = 'm'; eq(h.toObject().New, 'm');"
     "pm.request.addHeader({key: 'B', value: 'b'}); pm.request.removeHeader('content-type');"},
    {"request method url body", false,
     "pm.request.method = 'post'; eq(pm.request.method, 'POST'); pm.request.url = 'http://{{host}}/x';"
     "eq(pm.request.body.raw, '{\"name\":\"Ann\"}'); eq(pm.request.body.toString(), pm.request.body.raw);"
     "pm.request.body.raw = {a: 1};"},
    {"response members", true,
     "eq(pm.response.code, 200); eq(pm.response.status, 'OK'); eq(pm.response.responseTime, 12.5);"
     "eq(pm.response.responseSize, 41); eq(pm.response.headers.get('x-trace'), 'a');"
     "eq(pm.response.text().length, 39); var j = pm.response.json(); j.extra = 1;"
     "eq(pm.response.json().extra, 1); eq(pm.response.__isResponse, true);"
     "eq(pm.response.to === pm.response.to, false);"},
    {"no response before the request", false,
     "eq(pm.response, undefined); eq(res, undefined); eq(responseBody, undefined); eq(responseCode, undefined);"
     "eq(responseHeaders, undefined); eq(responseTime, undefined);"
     "eq(postman.getResponseHeader('Content-Type'), undefined);"},
    {"info", true,
     "var i = pm.info; eq(i.eventName, 'test'); eq(i.environment, 'dev'); eq(i.requestName, 'Get user');"
     "eq(i.requestId, 'users/get.yaml'); eq(i.iteration, 2); eq(i.iterationCount, 3);"},
    {"console joins its arguments", false,
     "console.log('a', 1, {b: 2}, undefined); console.info(null, NaN, 's'); console.warn(function () {});"
     "console.error([1, 'x']); console.debug('\"q\"', ['\"q\"']);"},
    {"btoa and atob", false,
     "eq(btoa('hi'), 'aGk='); eq(atob('aGk='), 'hi'); eq(btoa('привет'), '0L/RgNC40LLQtdGC');"
     "var threw = false; try { atob('aGk'); } catch (e) { threw = true; } eq(threw, true);"
     "eq(require('atob'), atob); eq(require('btoa'), btoa);"},
    {"postman object", true,
     "postman.setEnvironmentVariable('pe', 1); eq(postman.getEnvironmentVariable('pe'), '1');"
     "postman.clearEnvironmentVariable('pe'); eq(pm.environment.has('pe'), false);"
     "postman.setGlobalVariable('pg', 'v'); eq(postman.getGlobalVariable('pg'), 'v');"
     "postman.clearGlobalVariable('pg'); eq(pm.globals.has('pg'), false);"
     "eq(postman.getResponseHeader('content-TYPE'), 'application/json; charset=utf-8');"
     "eq(postman.getResponseHeader('nope'), undefined); postman.setNextRequest('x');"
     "pm.execution.setNextRequest('y'); pm.execution.skipRequest();"},
    {"legacy globals are snapshots", true,
     "pm.environment.set('env', 'changed'); eq(environment.env, 'E'); eq(globals.g, 'G');"
     "eq(request.url, 'http://api.example.test/users/1'); eq(request.method, 'GET');"
     "eq(request.headers['Content-Type'], 'application/json'); eq(request.headers['X-Off'], undefined);"
     "eq(request.data, '{\"name\":\"Ann\"}'); eq(responseBody, pm.response.text());"
     "eq(responseCode.code, 200); eq(responseCode.name, 'OK'); eq(responseHeaders['x-trace'], 'b');"
     "eq(responseTime, 12.5); eq(typeof tests, 'object');"},
    {"bru object", false,
     "bru.setEnvVar('be', 'v'); eq(bru.getEnvVar('be'), 'v'); eq(bru.hasEnvVar('be'), true);"
     "bru.deleteEnvVar('be'); eq(bru.hasEnvVar('be'), false); eq(bru.getVar('x'), 'local');"
     "eq(bru.hasVar('f'), true); bru.setVar('token', 'x'); eq(pm.collectionVariables.get('token'), 'x');"
     "eq(bru.getCollectionVar('token'), 'x'); bru.deleteVar('token'); eq(bru.getCollectionVar('token'), undefined);"
     "bru.setGlobalEnvVar('bg', 1); eq(bru.getGlobalEnvVar('bg'), '1'); eq(bru.getRequestVar('env'), 'E');"
     "eq(bru.getProcessEnv('HOME'), undefined); eq(bru.interpolate('{{env}}'), 'E'); eq(bru.getEnvName(), 'dev');"
     "bru.setNextRequest('a'); bru.runner.setNextRequest('b'); bru.runner.skipRequest(); bru.runner.stopExecution();"
     "eq(bru.sendRequest, pm.sendRequest); var p = bru.sleep('x'); eq(p instanceof Promise, true);"},
    {"req object", false,
     "eq(req.url, req.getUrl()); req.setUrl(5); eq(pm.request.url, '5'); req.url = 'http://u';"
     "eq(req.getMethod(), 'GET'); req.setMethod('put'); eq(pm.request.method, 'PUT'); req.method = 'patch';"
     "eq(req.method, 'PATCH'); eq(req.getHeader('content-type'), 'application/json');"
     "req.setHeader('X-A', 1); eq(req.getHeaders()['X-A'], '1'); req.setHeaders({'X-B': 'b', 'x-a': 2});"
     "eq(req.getHeader('X-A'), '2'); req.setHeaders(undefined); req.deleteHeader('x-b'); eq(req.getHeader('X-B'), undefined);"
     "eq(req.getBody().name, 'Ann'); req.setBody('plain'); eq(req.getBody(), 'plain'); req.setBody({k: [1]});"
     "eq(pm.request.body.raw, '{\"k\":[1]}'); eq(req.getName(), 'Get user');"},
    {"res object", true,
     "eq(res.status, 200); eq(res.getStatus(), 200); eq(res.statusText, 'OK'); eq(res.getStatusText(), 'OK');"
     "eq(res.getHeader('Content-Type'), 'application/json; charset=utf-8'); eq(res.headers['x-trace'], 'b');"
     "eq(res.getHeaders(), res.headers); eq(res.body.items[0].id, 7); eq(res.getBody(), res.body);"
     "eq(res.responseTime, 12.5); eq(res.getResponseTime(), 12.5); eq(res.getSize().body, 41);"
     "eq(res.getSize().total, 41); eq(res.getHeader('constructor'), undefined);"},
    {"require", false,
     "eq(require('uuid').v4().length, 36); eq(require('chai').expect, pm.expect); eq(test, pm.test);"
     "var m = ''; try { require('lodash'); } catch (e) { m = e.message; }"
     "eq(m, 'модуль lodash недоступен (доступны: crypto-' + 'js, uuid, chai, atob, btoa)');"
     // Spelled apart: naming the library would load it.
     "try { require('crypto-' + 'js'); } catch (e) { m = e.message; } eq(m, 'crypto-' + 'js недоступен');"
     "eq(typeof globalThis['Crypto' + 'JS'], 'undefined'); eq(typeof crypto, 'undefined');"},
    {"host object stays visible", false, "eq(typeof __host.get, 'function'); eq(typeof __req, 'object');"},
};

// Gives each layer a name of its own, so a value read back tells which layer it came from; x sits
// in both Local and Globals to prove the order of lookup. Writing Values directly leaves the
// Changed flags alone, so the tests below see only flags raised by the script.
void fill(Fixture& f) {
  f.vars.Local.Values = {{"x", "local"}};
  f.vars.IterationData.Values = {{"row", "R"}};
  f.vars.Environment.Values = {{"env", "E"}, {"host", "h.test"}};
  f.vars.Folder = Map{{"f", "folder"}};
  f.vars.Collection.Values = {{"c", "C"}};
  f.vars.Globals.Values = {{"x", "global"}, {"g", "G"}};
}

TEST(Prelude, Members) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row: rows clear layers and rewrite the request, and must not see each
    // other's changes.
    Fixture f;
    fill(f);
    std::string code = std::string(kEq) + c.code;
    ExpectClean(c.post ? f.Post(code) : f.Pre(code));
  }
}

// What the scripts above leave in the caller's records.
TEST(Prelude, EffectsOnRecords) {
  Fixture f;
  fill(f);
  // No kEq here, since the checks are made in C++ on f.request and f.vars after the run. Removing
  // content-type drops the enabled Content-Type header, since case does not count, and A lands
  // after X-Off.
  Result r = f.Pre(
      "pm.request.headers.add({key: 'A', value: 1}); pm.request.headers.remove('content-type');"
      "pm.request.method = 'post'; pm.request.url = 'http://{{host}}/x'; pm.request.body.raw = {a: 1};"
      "pm.iterationData.set('row', 'changed'); pm.variables.set('v', 'local value');");
  ExpectClean(r);
  // Assigning the method also puts it in upper case: 'post' arrives as POST.
  EXPECT_EQ(f.request.Method, "POST");
  // The placeholder stays as written although Environment has host = h.test: writing the URL back
  // does not resolve it.
  EXPECT_EQ(f.request.URL, "http://{{host}}/x");
  EXPECT_EQ(f.request.Body, R"({"a":1})");
  ASSERT_EQ(f.request.Headers.size(), 2u);  // the disabled header stays
  EXPECT_EQ(f.request.Headers[0].Key, "X-Off");
  EXPECT_TRUE(f.request.Headers[0].Disabled);
  EXPECT_EQ(f.request.Headers[1].Key, "A");
  EXPECT_EQ(f.request.Headers[1].Value, "1");
  // Writes to iterationData are ignored without an error, so neither the flag nor the row moves.
  EXPECT_FALSE(f.vars.IterationData.Changed);
  EXPECT_EQ(f.vars.IterationData.Values.at("row"), "R");
  EXPECT_TRUE(f.vars.Local.Changed);
  EXPECT_EQ(f.vars.Local.Values.at("v"), "local value");
  EXPECT_FALSE(f.vars.Environment.Changed);

  // Post-response scripts write the request back too.
  r = f.Post("pm.request.url = 'http://after';");
  ExpectClean(r);
  EXPECT_EQ(f.request.URL, "http://after");
}

// Changed records that a script called a writing function, not that a value differs, so a caller
// cannot read it as proof of a difference.
TEST(Prelude, ChangedFlags) {
  Fixture f;
  fill(f);
  // Order matters for the collection: clear() drops c first, then bru.setVar stores t there as
  // text, leaving exactly {t: "1"}. With the two swapped the layer would end empty.
  ExpectClean(f.Pre("pm.environment.unset('never-there'); pm.collectionVariables.clear(); bru.setVar('t', 1);"
                    "postman.setGlobalVariable('g', 'G');"));
  EXPECT_TRUE(f.vars.Environment.Changed);
  EXPECT_TRUE(f.vars.Collection.Changed);
  EXPECT_EQ(f.vars.Collection.Values, (Map{{"t", "1"}}));
  EXPECT_TRUE(f.vars.Globals.Changed);  // set even though the value did not change
  // bru.setVar goes to the collection; a flag here would mean it wrote to Local.
  EXPECT_FALSE(f.vars.Local.Changed);
  EXPECT_FALSE(f.vars.IterationData.Changed);
  EXPECT_EQ(*f.vars.Folder, (Map{{"f", "folder"}}));
}

// Log lines keep the order of the calls, and each call makes one line with its arguments joined by
// spaces.
TEST(Prelude, ConsoleLines) {
  Fixture f;
  Result r = f.Pre(
      "console.log('a', 1, {b: 2}, undefined); console.info(null, NaN, 's'); console.warn(function () {});"
      "console.error([1, 'x']); console.debug('\"q\"', ['\"q\"']); postman.setNextRequest('x');");
  ExpectClean(r);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& l : r.Logs) got.emplace_back(l.Level, l.Text);
  // A string argument is printed bare, while objects and arrays go through JSON: '"q"' keeps its
  // quotes as they are, and the same text inside an array comes out escaped. NaN follows JSON and
  // prints as null, but undefined and functions have forms of their own. The last line comes from
  // postman.setNextRequest, which warns in the same log instead of failing.
  std::vector<std::pair<std::string, std::string>> want = {
      {"log", R"(a 1 {"b":2} undefined)"},
      {"info", "null null s"},
      {"warn", "[Function]"},
      {"error", R"([1,"x"])"},
      {"debug", R"("q" ["\"q\""])"},
      {"warn", "postman.setNextRequest не поддерживается и игнорируется"},
  };
  EXPECT_EQ(got, want);
}

// A throw inside a test callback becomes a failed record and does not stop the script, which is
// why the later tests still report and Errors is empty.
TEST(Prelude, Tests) {
  Fixture f;
  Result r = f.Post(
      "pm.test('pass', function () {}); pm.test('fail', function () { throw new Error('boom'); });"
      "pm.test('thrown value', function () { throw 42; }); pm.test('empty message', function () { throw new Error(''); });"
      "pm.test('json', function () { JSON.parse('{'); pm.response.json(); });"
      "pm.test(42, 42); test('bruno', function () { expect(1).to.equal(1); }); pm.test.skip('later');"
      "tests['a'] = 1; tests['b'] = 0;");
  EXPECT_TRUE(r.Errors.empty());
  // Eight records from pm.test, test and pm.test.skip in call order, then the two entries of the
  // legacy tests object. Stops on a wrong count, since the lookups below index up to 9.
  ASSERT_EQ(r.Tests.size(), 10u);
  auto t = [&](size_t i) { return std::make_tuple(r.Tests[i].Name, r.Tests[i].Passed, r.Tests[i].Error, r.Tests[i].Skip); };
  EXPECT_EQ(t(0), std::make_tuple("pass", true, "", false));
  EXPECT_EQ(t(1), std::make_tuple("fail", false, "boom", false));
  // A thrown value that is no Error has no message, so its text form is used.
  EXPECT_EQ(t(2), std::make_tuple("thrown value", false, "42", false));
  // An empty message falls back to "Error", so the failed record still carries a text; WriteJSON
  // would leave out an empty one.
  EXPECT_EQ(t(3), std::make_tuple("empty message", false, "Error", false));
  // JSON.parse('{') throws before pm.response.json() is reached. The message is the engine's own,
  // so only its presence is checked.
  EXPECT_EQ(r.Tests[4].Passed, false);
  EXPECT_FALSE(r.Tests[4].Error.empty());
  // The name 42 is turned into text, and a body that is not a function counts as passed.
  EXPECT_EQ(t(5), std::make_tuple("42", true, "", false));
  EXPECT_EQ(t(6), std::make_tuple("bruno", true, "", false));
  // A skipped test is reported as passed, with Skip telling the two apart.
  EXPECT_EQ(t(7), std::make_tuple("later", true, "", true));
  // Legacy entries are judged by truthiness: 1 passes, and 0 fails with an error text built from
  // the name.
  EXPECT_EQ(t(8), std::make_tuple("a", true, "", false));
  EXPECT_EQ(t(9), std::make_tuple("b", false, "tests[\"b\"] = false", false));
}

// SHA256 of 'abc' is a well-known test value, so it is compared in full; for the HMAC and the
// random words the length is enough. SHA1 gives 20 bytes, or 40 hex digits, and 16 random bytes
// give 32. crypto exists here because the shim that defines it is loaded together with the
// library.
TEST(Prelude, CryptoJS) {
  Fixture f;
  // Loaded only when the script mentions it; a comment is enough.
  ExpectClean(f.Pre(std::string(kEq) +
                    "eq(CryptoJS.SHA256('abc').toString(),"
                    " 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');"
                    "eq(require('crypto-js'), CryptoJS); eq(CryptoJS.HmacSHA1('m', 'k').toString().length, 40);"
                    "eq(CryptoJS.lib.WordArray.random(16).toString().length, 32);"
                    "eq(crypto.getRandomValues(new Uint32Array(2)).length, 2);"));
  // The newline ends the script's comment; without it the eq() call would be part of the comment
  // and check nothing.
  ExpectClean(f.Pre(std::string(kEq) + "// uses crypto-js\n eq(typeof CryptoJS.MD5, 'function');"));
}

}  // namespace
}  // namespace corvane::script
