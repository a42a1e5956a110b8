// The assertion chain: each row is one expression and the failure message it must give
// (empty when it must pass). The fixture's response is the test script's pm.response.

#include <gtest/gtest.h>

#include "core/script/testutil.h"

namespace corvane::script {
namespace {

// One row of the table. Both fields point at string literals, which live as long as the program,
// so a row owns nothing and can be held by reference.
struct Case {
  // JavaScript placed as it stands in the body of a function, so it may be several statements
  // parted by semicolons and needs none at its end. A backslash meant for JavaScript is doubled
  // here: the pattern written with \\d reaches the engine as \d. The subject need not be a real
  // response: a plain {code: 404} is enough for the error checks, but ok tests plain truthiness
  // unless the subject has __isResponse set, as in the row with code 201.
  const char* expr;
  // The whole text of the error, not a part of it, so a change of wording in the assertion chain
  // must be matched here. Subjects and arguments mostly appear as JSON, which is why an object
  // shows as {"a":1}. A message passed by the script replaces the generated text entirely:
  // equals(2, 'custom') on 1 must give just "custom".
  const char* failure;
};

// Rows may stand in any order, as no row sets a variable or changes the response. A row that joins
// several checks expects a pass, because a failing check throws and hides the ones after it; an
// expected failure therefore gets a row of its own. The flag set by not flips and then stays:
// not.not.equal(1) passes on 1, while on {x: 1} the chain
// not.have.property('y').and.have.property('x') still negates its second check and fails with "not
// to have property".
const Case kCases[] = {
    // chain words and flags
    {"pm.expect(1).to.be.been.is.that.which.and.has.have.with.at.of.same.does.but.all.any.itself.nested.equal(1)", ""},
    {"pm.expect(1).to.not.not.equal(1)", ""},
    {"pm.expect(1).to.not.equal(1)", "expected 1 not to equal 1"},
    // ok, true, false, null, undefined, NaN, exist, empty
    {"pm.expect(1).to.be.ok", ""},
    {"pm.expect(0).to.be.ok", "expected 0 to be truthy"},
    {"pm.expect('x').to.not.be.ok", "expected \"x\" to be falsy"},
    {"pm.expect(true).to.be.true", ""},
    {"pm.expect(1).to.be.true", "expected 1 to be true"},
    {"pm.expect(true).to.not.be.true", "expected value not to be true"},
    {"pm.expect(false).to.be.false", ""},
    {"pm.expect(0).to.be.false", "expected 0 to be false"},
    {"pm.expect(false).not.to.be.false", "expected value not to be false"},
    {"pm.expect(null).to.be.null", ""},
    {"pm.expect(undefined).to.be.null", "expected undefined to be null"},
    {"pm.expect(null).not.to.be.null", "expected value not to be null"},
    {"pm.expect(undefined).to.be.undefined", ""},
    {"pm.expect(null).to.be.undefined", "expected null to be undefined"},
    {"pm.expect(undefined).not.to.be.undefined", "expected value not to be undefined"},
    {"pm.expect(NaN).to.be.NaN", ""},
    {"pm.expect('NaN').to.be.NaN", "expected \"NaN\" to be NaN"},
    {"pm.expect(NaN).not.to.be.NaN", "expected value not to be NaN"},
    {"pm.expect(0).to.exist", ""},
    {"pm.expect(null).to.exist", "expected value to exist"},
    {"pm.expect({a: 1}).to.not.exist", "expected {\"a\":1} not to exist"},
    {"pm.expect({}).to.be.empty; pm.expect('').to.be.empty; pm.expect([]).to.be.empty; pm.expect(0).to.be.empty", ""},
    {"pm.expect([1]).to.be.empty", "expected [1] to be empty"},
    {"pm.expect('').not.to.be.empty", "expected \"\" not to be empty"},
    // equality
    {"pm.expect({a: 1}).to.equal({a: 1})", "expected {\"a\":1} to equal {\"a\":1}"},
    {"pm.expect({a: 1}).to.deep.equal({a: 1}); pm.expect({a: 1}).to.eql({a: 1})", ""},
    {"pm.expect('a').to.equal('b')", "expected \"a\" to equal \"b\""},
    {"pm.expect(1).to.equals(2, 'custom')", "custom"},
    {"pm.expect(1).to.not.eq(1, 'custom')", "custom"},
    {"pm.expect(NaN).to.eql(NaN)", ""},
    {"pm.expect([1, 2]).to.eql([2, 1])", "expected [1,2] to deeply equal [2,1]"},
    {"pm.expect([1]).to.not.eqls([1])", "expected [1] not to deeply equal [1]"},
    {"pm.expect([1]).to.eql({0: 1})", "expected [1] to deeply equal {\"0\":1}"},
    // comparisons
    {"pm.expect(5).to.be.above(4); pm.expect(5).gt(4); pm.expect(5).greaterThan(4)", ""},
    {"pm.expect(5).to.be.above(5)", "expected 5 to be above 5"},
    {"pm.expect(5).to.not.be.above(4)", "expected 5 to be at most 4"},
    {"pm.expect(5).to.be.at.least(5); pm.expect(5).gte(5); pm.expect(5).greaterThanOrEqual(5)", ""},
    {"pm.expect(4).to.be.at.least(5)", "expected 4 to be at least 5"},
    {"pm.expect(5).not.gte(5)", "expected 5 to be below 5"},
    {"pm.expect(4).to.be.below(5); pm.expect(4).lt(5); pm.expect(4).lessThan(5)", ""},
    {"pm.expect(5).to.be.below(5)", "expected 5 to be below 5"},
    {"pm.expect(4).not.lt(5)", "expected 4 to be at least 5"},
    {"pm.expect(5).to.be.at.most(5); pm.expect(5).lte(5); pm.expect(5).lessThanOrEqual(5)", ""},
    {"pm.expect(6).to.be.at.most(5)", "expected 6 to be at most 5"},
    {"pm.expect(5).not.lte(5)", "expected 5 to be above 5"},
    {"pm.expect(5).to.be.within(1, 5)", ""},
    {"pm.expect(5).to.be.within(6, 9)", "expected 5 to be within 6..9"},
    {"pm.expect(5).to.not.be.within(1, 9)", "expected 5 not to be within 1..9"},
    // types
    {"pm.expect([1, 2]).to.be.an('Array'); pm.expect(/x/).to.be.a('regexp'); pm.expect(new Date()).to.be.a('date')", ""},
    {"pm.expect(null).to.be.an('object')", "expected null to be a object but got null"},
    {"pm.expect('s').to.not.be.a('string')", "expected \"s\" not to be a string"},
    {"pm.expect(new Error('x')).to.be.instanceOf(Error); pm.expect([]).to.be.instanceof(Array)", ""},
    {"pm.expect({}).to.be.instanceOf(Array)", "expected value to be an instance of Array"},
    {"pm.expect([]).to.not.be.instanceOf(Array)", "expected value not to be an instance of Array"},
    // inclusion
    {"pm.expect('hello').to.include('ell'); pm.expect([1, 2]).to.contain(2); pm.expect([{id: 1}]).to.include({id: 1})", ""},
    {"pm.expect({a: 1, b: 2}).to.include({a: 1}); pm.expect([[1]]).to.deep.contains([1])", ""},
    {"pm.expect([1, 2]).to.includes(3)", "expected [1,2] to include 3"},
    {"pm.expect({a: 1}).to.include({a: 2})", "expected {\"a\":1} to include {\"a\":2}"},
    {"pm.expect('abc').not.to.contain('b')", "expected \"abc\" not to include \"b\""},
    {"pm.expect(5).to.include(5)", "expected 5 to include 5"},
    {"pm.expect(2).to.be.oneOf([1, 2]); pm.expect({a: 1}).to.be.oneOf([{a: 1}])", ""},
    {"pm.expect(3).to.be.oneOf([1, 2])", "expected 3 to be one of [1,2]"},
    {"pm.expect(1).to.not.be.oneOf([1])", "expected 1 not to be one of [1]"},
    {"pm.expect('abc').to.match(/b/); pm.expect(12).matches(/^\\d+$/)", ""},
    {"pm.expect('abc').to.match(/x/i)", "expected \"abc\" to match /x/i"},
    {"pm.expect('abc').not.to.match(/b/)", "expected \"abc\" not to match /b/"},
    {"pm.expect('abc').to.have.string('bc')", ""},
    {"pm.expect('abc').to.have.string('x')", "expected \"abc\" to contain \"x\""},
    {"pm.expect('abc').to.not.have.string('a')", "expected \"abc\" not to contain \"a\""},
    // properties
    {"pm.expect({a: {b: 2}}).to.have.property('a.b', 2); pm.expect({a: 1}).to.have.property('a').that.equals(1)", ""},
    {"pm.expect({'a.b': 1, a: {b: 2}}).to.have.property('a.b', 1)", ""},
    {"pm.expect({x: [{id: 3}]}).to.have.ownProperty('x[0].id', 3); pm.expect({a: 1}).haveOwnProperty('a')", ""},
    {"pm.expect({x: 1}).to.have.property('y')", "expected {\"x\":1} to have property \"y\""},
    {"pm.expect({x: 1}).to.have.property('x', 2)", "expected {\"x\":1} to have property \"x\" of 2 but got 1"},
    {"pm.expect({x: 1}).to.have.property('y', 2)", "expected {\"x\":1} to have property \"y\" of 2"},
    {"pm.expect({x: {a: 1}}).to.have.deep.property('x', {a: 1})", ""},
    {"pm.expect({x: 1}).to.not.have.property('x', 1)", "expected {\"x\":1} not to have property \"x\" of 1"},
    {"pm.expect({x: 1}).to.not.have.property('y').and.have.property('x')", "expected {\"x\":1} not to have property \"x\""},
    {"pm.expect([1, 2]).to.have.lengthOf(2); pm.expect('abc').to.have.length(3)", ""},
    {"pm.expect([1]).to.have.lengthOf(2)", "expected [1] to have length 2 but got 1"},
    {"pm.expect(null).to.have.length(0)", "expected null to have length 0 but got undefined"},
    {"pm.expect('ab').to.not.have.length(2)", "expected \"ab\" not to have length 2"},
    {"pm.expect({a: 1, b: 2, c: 3}).to.have.keys('a', 'b'); pm.expect({a: 1}).to.have.key(['a'])", ""},
    {"pm.expect({a: 1}).to.have.keys('a', 'z')", "expected {\"a\":1} to have keys [\"a\",\"z\"]"},
    {"pm.expect(null).to.have.keys('a')", "expected {} to have keys [\"a\"]"},
    {"pm.expect({a: 1}).to.not.have.keys(['a'])", "expected {\"a\":1} not to have keys [\"a\"]"},
    {"pm.expect([2, {a: 1}]).to.have.members([{a: 1}, 2])", ""},
    {"pm.expect([1, 2]).to.have.members([1])", "expected [1,2] to have the same members as [1]"},
    {"pm.expect(null).to.have.members([1])", "expected [] to have the same members as [1]"},
    {"pm.expect([1]).to.not.have.members([1])", "expected [1] not to have the same members as [1]"},
    {"pm.expect(4).to.satisfy(function (n) { return n % 2 === 0; })", ""},
    {"pm.expect(3).to.satisfies(function (n) { return n % 2 === 0; })", "expected 3 to satisfy the function"},
    {"pm.expect(4).not.to.satisfy(function () { return true; })", "expected 4 not to satisfy the function"},
    {"pm.expect(function () { throw 1; }).to.throw(); pm.expect(function () { throw 1; }).to.throws(TypeError)", ""},
    {"pm.expect(function () {}).to.throw()", "expected function to throw"},
    {"pm.expect(function () { throw new Error('x'); }).not.to.throw()", "expected function not to throw"},
    // response checks (the fixture answers 200 with a JSON body)
    {"pm.response.to.be.ok; pm.response.to.be.success; pm.response.to.be.json; pm.response.to.be.withBody", ""},
    {"pm.response.to.not.be.ok", "expected response not to have status 200"},
    {"pm.expect({__isResponse: true, code: 201}).to.be.ok", "expected response to have status 200 but got 201"},
    {"pm.expect({code: 201}).to.be.success", ""},
    {"pm.expect({code: 302}).to.be.success", "expected 2xx status but got 302"},
    {"pm.response.to.not.be.success", "expected status not to be 2xx"},
    {"pm.expect({code: 404}).to.be.error; pm.expect({code: 404}).to.be.clientError; pm.expect({code: 503}).to.be.serverError", ""},
    {"pm.response.to.be.error", "expected 4xx/5xx status but got 200"},
    {"pm.expect({code: 500}).to.not.be.error", "expected status not to be an error but got 500"},
    {"pm.response.to.be.clientError", "expected 4xx status but got 200"},
    {"pm.expect({code: 404}).to.not.be.clientError", "expected status not to be 4xx"},
    {"pm.response.to.be.serverError", "expected 5xx status but got 200"},
    {"pm.expect({code: 500}).to.not.be.serverError", "expected status not to be 5xx"},
    {"pm.expect({headers: {get: function () { return 'text/html'; }}}).to.be.json", "expected response to be JSON but Content-Type is \"text/html\""},
    {"pm.expect({}).to.be.json", "expected response to be JSON but Content-Type is \"\""},
    {"pm.response.to.not.be.json", "expected response not to be JSON"},
    {"pm.expect({text: function () { return ''; }}).to.be.withBody", "expected response to have a body"},
    {"pm.response.to.not.be.withBody", "expected response to have no body"},
    {"pm.response.to.have.status(200); pm.response.to.have.status('OK')", ""},
    {"pm.response.to.have.status(201)", "expected response to have status code 201 but got 200"},
    {"pm.response.to.not.have.status(200)", "expected response not to have status code 200"},
    {"pm.response.to.have.status('Created')", "expected response to have status reason \"Created\" but got \"OK\""},
    {"pm.response.to.not.have.status('OK')", "expected response not to have status reason \"OK\""},
    {"pm.response.to.have.header('content-type'); pm.response.to.have.header('X-Trace', 'a')", ""},
    {"pm.response.to.have.header('X-Missing')", "expected response to have header X-Missing"},
    {"pm.response.to.not.have.header('x-trace')", "expected response not to have header x-trace"},
    {"pm.response.to.have.header('X-Trace', 'b')", "expected header X-Trace to be \"b\" but got \"a\""},
    {"pm.response.to.have.header('X-None', 'b')", "expected header X-None to be \"b\" but got undefined"},
    {"pm.response.to.not.have.header('X-Trace', 'a')", "expected header X-Trace not to be \"a\""},
    {"pm.response.to.have.body({items: [{id: 7}, {id: 8}], ok: true})", ""},
    {"pm.response.to.have.body('nope')", "expected response body to equal \"nope\""},
    {"pm.response.to.have.body({ok: false})", "expected response body to deeply equal {\"ok\":false}"},
    {"pm.response.to.not.have.body(pm.response.text())", "expected response body not to equal " "\"{\\\"items\\\":[{\\\"id\\\":7},{\\\"id\\\":8}],\\\"ok\\\":true}\""},
    {"pm.response.to.have.jsonBody(); pm.response.to.have.jsonBody('items[0].id', 7); pm.response.to.have.jsonBody('ok')", ""},
    {"pm.response.to.not.have.jsonBody()", "expected response not to have a JSON body"},
    {"pm.expect({json: function () { throw new SyntaxError('bad'); }}).to.have.jsonBody('a')", "expected response to have a JSON body"},
    {"pm.expect({json: function () { throw new SyntaxError('bad'); }}).to.not.have.jsonBody()", ""},
    {"pm.response.to.have.jsonBody('items[5].id')", "expected JSON body to have path \"items[5].id\""},
    {"pm.response.to.not.have.jsonBody('ok')", "expected JSON body not to have path \"ok\""},
    {"pm.response.to.have.jsonBody('items[1].id', 7)", "expected JSON path \"items[1].id\" to be 7 but got 8"},
    {"pm.response.to.not.have.jsonBody('items.1.id', 8)", "expected JSON path \"items.1.id\" not to be 8"},
    {"pm.expect(pm.response.responseTime).to.equal(12.5); pm.response.to.have.responseTime().below(100)", ""},
    // the other doors to the same assertion object
    {"expect(1).to.equal(1); require('chai').expect(2).to.equal(2); require('chai').assert(3).to.equal(3)", ""},
    {"expect(1).to.equal(2)", "expected 1 to equal 2"},
};

// Runs the whole table as one script, each row inside its own pm.test, so that a failed assertion
// ends only that row and the later ones still report. The price is that the rows are compiled
// together: a syntax error in one row keeps the entire script from running, and then no row has a
// result. When nearly everything fails at once, look first at the row added last.
TEST(Expect, WordsAndMessages) {
  std::string code;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // The index serves as the test's name and the semicolon closes the row's last statement. Row
    // 2, for example, becomes pm.test('2', function () { pm.expect(1).to.not.equal(1); }); on a
    // line of its own. The name sits in single quotes, which is harmless because it is only
    // digits; the expression itself is not quoted, so its own quotes need no further escaping.
    code += "pm.test('" + std::to_string(i) + "', function () { " + kCases[i].expr + "; });\n";
  }
  // The response rows are tied to what this fixture answers: status 200 with the reason OK, an
  // X-Trace header of "a", a response time of 12.5 and a JSON body whose items have the ids 7 and
  // 8. A change to the fixture therefore breaks rows here; asking for items[1].id to be 7, for
  // instance, must report "but got 8".
  testutil::Fixture f;
  Result r = f.Post(code);
  // Errors of the script itself are printed before the count is checked. ADD_FAILURE does not
  // leave the test, so each of them is shown, and they usually explain why results are missing
  // when the next check stops the test.
  for (const auto& e : r.Errors) ADD_FAILURE() << e;
  // This has to be the fatal form: the loop below reads r.Tests by index, and with fewer results
  // than rows it would run past the end. A plain EXPECT would report the mismatch and carry on
  // into that read.
  ASSERT_EQ(r.Tests.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // Row and result are paired by position, not by name. That holds because the host's test
    // function appends one result for each call, and the script calls pm.test in table order.
    const Case& c = kCases[i];
    const TestResult& t = r.Tests[i];
    // A first character of zero means the empty string, the mark of a row that must pass. For such
    // a row the error is only printed, so that an unexpected failure shows its reason beside the
    // expression.
    if (*c.failure == 0) {
      EXPECT_TRUE(t.Passed) << c.expr << "\n  failed with: " << t.Error;
    } else {
      // Checking for failure alone would not be enough. A misspelled chain word or a broken helper
      // function also throws and so fails the test, but with some other text; the comparison of
      // the message tells that apart from the intended assertion. Both checks are non-fatal, so
      // one bad row does not hide the rest.
      EXPECT_FALSE(t.Passed) << c.expr;
      EXPECT_EQ(t.Error, c.failure) << c.expr;
    }
  }
}

// Covers what the table cannot see, since a row yields only pass or fail and a message: the kind
// of object thrown and the state the assertion object is left in after a check.
TEST(Expect, FailureIsAssertionError) {
  testutil::Fixture f;
  // The helper text goes first because the script calls eq. The chain word be and a passed equal
  // must both return the very same object, which is what makes chaining work. A check for property
  // instead moves the subject to the property's value, so _obj becomes 1 and that.equals(1) in the
  // table tests the value. Under not there is no value to move to, and _not must remain true for
  // the checks that follow.
  Result r = f.Post(std::string(testutil::kEq) +
                    "try { pm.expect(1).to.equal(2); } catch (e) { eq(e.name, 'AssertionError'); }\n"
                    "var a = pm.expect(1); eq(a.to.be, a); eq(a.equal(1), a);\n"
                    "eq(pm.expect({a: 1}).to.have.property('a')._obj, 1);\n"
                    "var n = pm.expect({x: 1}).to.not.have.property('y'); eq(n._not, true);");
  testutil::ExpectClean(r);
}

}  // namespace
}  // namespace corvane::script
