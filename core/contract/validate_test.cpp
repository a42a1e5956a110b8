/*
 * Checks the schema validator from outside: schema text is wrapped into a complete API
 * description, loaded from a temporary directory, and the rendered complaints are compared as
 * whole lists, so their order counts as much as their wording. Most tests go through one fixture
 * helper that builds and loads a fresh description per call. The tests for foreign schemas and for
 * threads load one description themselves and validate against it repeatedly, because they are
 * about what the description keeps between calls. The last test covers only the JSON text writers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "core/base/json.h"
#include "core/contract/internal.h"
#include "core/contract/testutil.h"

namespace corvane::contract {
namespace {

using testutil::Lines;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A description of the given version whose component schemas are `schemas` (JSON text).
std::string doc(const std::string& version, const std::string& schemas) {
  // Version 2.0 keeps its schemas in a top-level definitions object, while the later dialects nest
  // them under components. In both branches the schemas text is pasted in unparsed, so it has to
  // be a complete JSON object.
  if (version == "2.0") return R"({"swagger":"2.0","paths":{},"definitions":)" + schemas + "}";
  // The raw string adds a patch number to the version: "3.0" is written as "3.0.0" and "3.1" as
  // "3.1.0".
  return R"({"openapi":")" + version + R"(.0","paths":{},"components":{"schemas":)" + schemas + "}}";
}

// One row of the keyword table. The members are filled by position, so a new field has to go at
// the end or every row changes meaning.
struct Case {
  const char* name;
  const char* version;
  const char* schema;  // JSON text of the schema under test, may reference #/components/schemas/X
  const char* value;
  // The full list of expected messages in the order they are reported; an empty list means the
  // value is accepted.
  std::vector<std::string> want;
};

// Fixture that turns one schema and one value, both given as JSON text, into the list of messages
// the validator reports.
class ValidateTest : public testutil::English {
 protected:
  // Stores the schema under the name Under beside the schemas in extra, loads the result and
  // validates the value against it. A failed load or an unreadable value comes back as a one-line
  // list instead of an assertion, so even a test that expects no messages fails and shows the
  // reason.
  std::vector<std::string> run(const std::string& version, const std::string& schema, const std::string& value,
                               const std::string& extra = "{}") {
    testing::TempDir dir;
    Value schemas = Value::parse(extra);
    // An entry called Under in extra would be overwritten here, so tests must not use that name
    // for their own schemas.
    schemas["Under"] = Value::parse(schema);
    std::string text = doc(version, schemas.dump());
    if (version == "2.0") {
      // Keep the same reference texts working for both dialects.
      for (size_t p; (p = text.find("#/components/schemas/")) != std::string::npos;) {
        // 21 is the length of "#/components/schemas/". The replacement does not contain the
        // searched text, so each pass removes one occurrence and the loop ends.
        text.replace(p, 21, "#/definitions/");
      }
    }
    auto spec = testutil::LoadText(dir, text);
    if (!spec) return {"load failed"};
    const Value& root = spec->rootDoc();
    // The schema is taken from the loaded document, not from the text parsed above, so the
    // validator is given a node the description itself holds. A schema from elsewhere is a
    // separate case, tested in SchemaFromOutsideTheDescription.
    const Value& s = version == "2.0" ? root["definitions"]["Under"] : root["components"]["schemas"]["Under"];
    auto parsed = base::ParseJSON(value);
    if (!parsed) return {"value does not parse"};
    return Lines(spec->Validate(s, *parsed));
  }
};

// Message order is part of what the rows pin down. In "required beside properties" the absent
// names b and zz come first, in the order of the required list with its non-string entry 1
// skipped, and the property error for a follows. In "oneOf none closest" the value {} lacks two
// fields for the first variant and one for the second, so the second one's complaint is shown,
// ahead of the later variant that fails on type.
TEST_F(ValidateTest, Keywords) {
  // The version column matters because dialects read the same keyword differently. With "nullable"
  // a null passes under 3.0 but is rejected under 3.1; keywords beside a $ref are ignored under
  // 3.0 but applied under 3.1; exclusiveMinimum is a flag on minimum in the 3.0 row and a bound of
  // its own in the 3.1 row. Numbers compare by value, so 1.0 matches an enum entry 1, yet -0.0 and
  // 0 count as different.
  const std::vector<Case> cases = {
      {"integer accepts 3", "3.0", R"({"type":"integer"})", "3", {}},
      {"integer accepts 3.0", "3.0", R"({"type":"integer"})", "3.0", {}},
      {"integer rejects 3.5", "3.0", R"({"type":"integer"})", "3.5", {"$: expected integer, got number"}},
      {"type list with null", "3.1", R"({"type":["string","null"]})", "null", {}},
      {"type list with null 3.0", "3.0", R"({"type":["string","null"]})", "null", {}},
      {"type list joined", "3.1", R"({"type":["string","null"]})", "1", {"$: expected string|null, got number"}},
      {"unknown type name", "3.0", R"({"type":["foo"]})", "{}", {}},
      {"bare null type name", "3.0", R"({"type":["string",null]})", "5", {}},
      {"nullable 3.0", "3.0", R"({"type":"string","nullable":true})", "null", {}},
      {"x-nullable 2.0", "2.0", R"({"type":"string","x-nullable":true})", "null", {}},
      {"no nullable 3.0", "3.0", R"({"type":"string"})", "null", {"$: expected string, got null"}},
      {"nullable ignored 3.1", "3.1", R"({"type":"string","nullable":true})", "null", {"$: expected string, got null"}},
      {"ref beside nullable 3.0", "3.0", R"({"$ref":"#/components/schemas/S","nullable":true})", "null",
       {"$: expected string, got null"}},
      {"ref siblings ignored 3.0", "3.0", R"({"$ref":"#/components/schemas/S","maxLength":2})", R"("abcd")", {}},
      {"ref siblings applied 3.1", "3.1", R"({"$ref":"#/components/schemas/S","maxLength":2})", R"("abcd")",
       {"$: length 4 is above the maximum 2"}},
      {"broken ref", "3.0", R"({"$ref":"#/components/schemas/Missing"})", "1",
       {"$: cannot resolve $ref #/components/schemas/Missing"}},
      {"enum accepts 1.0", "3.0", R"({"enum":[1,"a"]})", "1.0", {}},
      {"enum accepts a", "3.0", R"({"enum":[1,"a"]})", R"("a")", {}},
      {"enum rejects b", "3.0", R"({"enum":[1,"a"]})", R"("b")", {R"($: value "b" is not in the enum)"}},
      {"enum cuts long values", "3.0", R"({"enum":[1]})", R"("0123456789012345678901234567890123456789012345678901234567890")",
       {R"($: value "01234567890123456789012345678901234567890123456789012345... is not in the enum)"}},
      {"empty enum", "3.0", R"({"enum":[]})", "1", {"$: value 1 is not in the enum"}},
      {"enum object order", "3.0", R"({"enum":[{"a":[1,{"b":null}],"c":"x"}]})", R"({"c":"x","a":[1.0,{"b":null}]})", {}},
      {"enum object differs", "3.0", R"({"enum":[{"a":[1,{"b":null}]}]})", R"({"a":[1,{"b":false}]})",
       {R"($: value {"a":[1,{"b":false}]} is not in the enum)"}},
      {"enum extra member", "3.0", R"({"enum":[{"a":1}]})", R"({"a":1,"b":1})", {R"($: value {"a":1,"b":1} is not in the enum)"}},
      {"enum text is not number", "3.0", R"({"enum":["1",[1]]})", "1", {"$: value 1 is not in the enum"}},
      {"enum minus zero", "3.0", R"({"enum":[0]})", "-0.0", {"$: value -0 is not in the enum"}},
      {"enum big integers", "3.0", R"({"enum":[18446744073709551615]})", "18446744073709551615.0", {}},
      {"const null", "3.1", R"({"const":null})", "0", {"$: expected the value null"}},
      {"const object order", "3.1", R"({"const":{"a":1,"b":[true]}})", R"({"b":[true],"a":1.0})", {}},
      {"exclusive bool", "3.0", R"({"minimum":5,"exclusiveMinimum":true})", "5", {"$: value 5 must be greater than 5"}},
      {"exclusive number", "3.1", R"({"exclusiveMinimum":5})", "5", {"$: value 5 must be greater than 5"}},
      {"minimum inclusive", "3.0", R"({"minimum":5})", "5", {}},
      {"below minimum", "3.0", R"({"minimum":5})", "4.5", {"$: value 4.5 is below the minimum 5"}},
      {"exclusive max", "3.0", R"({"maximum":5,"exclusiveMaximum":true})", "5", {"$: value 5 must be less than 5"}},
      {"above max plain digits", "3.0", R"({"maximum":1})", "1e20", {"$: value 100000000000000000000 is above the maximum 1"}},
      {"multipleOf noise", "3.0", R"({"multipleOf":0.1})", "0.3", {}},
      {"multipleOf zero", "3.0", R"({"multipleOf":0})", "0.3", {}},
      {"not a multiple", "3.0", R"({"multipleOf":2})", "3", {"$: value 3 is not a multiple of 2"}},
      // A quotient beyond the double range is judged on the decimal numbers.
      {"multipleOf overflow 0.01", "3.0", R"({"multipleOf":0.01})", "1e308", {}},
      {"multipleOf overflow 1e-300", "3.0", R"({"multipleOf":1e-300})", "1e300", {}},
      {"multipleOf overflow 0.5", "3.0", R"({"multipleOf":0.5})", "-1e308", {}},
      {"multipleOf overflow not", "3.0", R"({"multipleOf":0.123456789})", "1e308",
       {"$: value 1" + std::string(308, '0') + " is not a multiple of 0.123456789"}},
      {"multipleOf overflow 3e-300", "3.0", R"({"multipleOf":3e-300})", "1e300",
       {"$: value 1" + std::string(300, '0') + " is not a multiple of 0." + std::string(299, '0') + "3"}},
      {"wrong kind bound ignored", "3.0", R"({"minimum":"9","required":"x"})", "1", {}},
      {"code point length", "3.0", R"({"maxLength":3})", R"("äöü")", {}},
      {"minLength", "3.0", R"({"minLength":2})", R"("ä")", {"$: length 1 is below the minimum 2"}},
      {"anchored digits", "3.0", R"({"pattern":"^[0-9]+$"})", R"("12a")", {"$: does not match the pattern ^[0-9]+$"}},
      {"unanchored pattern", "3.0", R"({"pattern":"[0-9]"})", R"("a1b")", {}},
      {"look-ahead ignored", "3.0", R"({"pattern":"^(?=a)b"})", R"("zzz")", {}},
      {"date rejects 2023-02-30", "3.0", R"({"format":"date"})", R"("2023-02-30")", {"$: does not match the format date"}},
      {"date rejects 2023-2-3", "3.0", R"({"format":"date"})", R"("2023-2-3")", {"$: does not match the format date"}},
      {"date leap", "3.0", R"({"format":"date"})", R"("2024-02-29")", {}},
      {"date-time space lower", "3.0", R"({"format":"date-time"})", R"("2024-01-31 10:20:30.123z")", {}},
      {"date-time offset", "3.0", R"({"format":"date-time"})", R"("2024-01-31T10:20:30+05:00")", {}},
      {"date-time needs seconds", "3.0", R"({"format":"date-time"})", R"("2024-01-31T10:20Z")",
       {"$: does not match the format date-time"}},
      {"uuid upper", "3.0", R"({"format":"uuid"})", R"("123E4567-E89B-12D3-A456-426614174000")", {}},
      {"email two at", "3.0", R"({"format":"email"})", R"("a@b@c")", {"$: does not match the format email"}},
      {"email blank", "3.0", R"({"format":"email"})", R"("a b@c")", {"$: does not match the format email"}},
      {"email form feed", "3.0", R"({"format":"email"})", R"("a\fb@c")", {"$: does not match the format email"}},
      {"email vertical tab", "3.0", R"({"format":"email"})", R"("a\u000bb@c")", {}},
      {"email no local part", "3.0", R"({"format":"email"})", R"("@c")", {"$: does not match the format email"}},
      {"email no domain", "3.0", R"({"format":"email"})", R"("a@")", {"$: does not match the format email"}},
      {"email letters", "3.0", R"({"format":"email"})", R"("jürgen@straße.de")", {}},
      {"email letters and blank", "3.0", R"({"format":"email"})", R"("jürgen @x")", {"$: does not match the format email"}},
      {"uuid lower", "3.0", R"({"format":"uuid"})", R"("123e4567-e89b-12d3-a456-426614174000")", {}},
      {"uuid hyphen moved", "3.0", R"({"format":"uuid"})", R"("123e4567e-89b-12d3-a456-426614174000")",
       {"$: does not match the format uuid"}},
      {"uuid not hex", "3.0", R"({"format":"uuid"})", R"("123e4567-e89b-12d3-a456-42661417400g")",
       {"$: does not match the format uuid"}},
      {"uuid short", "3.0", R"({"format":"uuid"})", R"("123e4567-e89b-12d3-a456-42661417400")",
       {"$: does not match the format uuid"}},
      {"uri needs scheme", "3.0", R"({"format":"uri"})", R"("/relative")", {"$: does not match the format uri"}},
      {"uri", "3.0", R"({"format":"uri"})", R"("https://example.com/a?b")", {}},
      {"uri mailto", "3.0", R"({"format":"uri"})", R"("mailto:a@example.com")", {}},
      {"uri urn", "3.0", R"({"format":"uri"})", R"("urn:isbn:0451450523")", {}},
      {"uri ipv6", "3.0", R"({"format":"uri"})", R"("http://[::1]:8080/x")", {}},
      {"uri blank in host", "3.0", R"({"format":"uri"})", R"("http://exa mple.com/")", {"$: does not match the format uri"}},
      {"uri word port", "3.0", R"({"format":"uri"})", R"("http://example.com:port/")", {"$: does not match the format uri"}},
      {"uri open bracket", "3.0", R"({"format":"uri"})", R"("http://[::1/")", {"$: does not match the format uri"}},
      {"uri broken escape", "3.0", R"({"format":"uri"})", R"("http://example.com/%zz")", {"$: does not match the format uri"}},
      {"uri control", "3.0", R"({"format":"uri"})", R"("http://example.com/\u0001")", {"$: does not match the format uri"}},
      {"unknown format", "3.0", R"({"format":"int32"})", R"("x")", {}},
      {"uniqueItems numbers", "3.0", R"({"uniqueItems":true})", "[1,2,1.0]", {"$: items repeat (uniqueItems)"}},
      {"uniqueItems zero signs", "3.0", R"({"uniqueItems":true})", "[0,-0.0]", {}},
      {"uniqueItems long", "3.0", R"({"uniqueItems":true})", "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,3]",
       {"$: items repeat (uniqueItems)"}},
      {"uniqueItems long distinct", "3.0", R"({"uniqueItems":true})",
       R"([0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,"0",[0],{"0":0}])", {}},
      {"uniqueItems objects", "3.0", R"({"uniqueItems":true})", R"([{"a":1,"b":2},{"b":2,"a":1},{"a":1,"b":2}])",
       {"$: items repeat (uniqueItems)"}},
      {"tuple items", "3.0", R"({"items":[{"type":"string"}]})", R"(["a",1,2])", {}},
      {"prefixItems and items", "3.1", R"({"prefixItems":[{"type":"string"}],"items":{"type":"integer"}})",
       R"(["a",1,2])", {}},
      {"items paths", "3.1", R"({"prefixItems":[{"type":"string"}],"items":{"type":"integer"}})", R"([1,"b"])",
       {"$[0]: expected string, got number", "$[1]: expected integer, got string"}},
      {"min max items", "3.0", R"({"minItems":2,"maxItems":0})", "[1]", {"$: 1 items, minimum 2", "$: 1 items, maximum 0"}},
      {"object order", "3.0",
       R"({"properties":{"a":{"type":"string"},"b":{"type":"string"}},"additionalProperties":false})",
       R"({"b":1,"a":2,"c":3})",
       {"$.a: expected string, got number", "$.b: expected string, got number", "$: unexpected field c"}},
      {"patternProperties cover", "3.0", R"({"patternProperties":{"^x-":{"type":"string"}},"additionalProperties":false})",
       R"({"x-y":"ok"})", {}},
      {"additional schema", "3.0", R"({"additionalProperties":{"type":"integer"}})", R"({"content-type":"x"})",
       {R"($["content-type"]: expected integer, got string)"}},
      {"escaped member", "3.0", R"({"additionalProperties":{"type":"integer"}})", R"({"a\"b\n":"x"})",
       {R"($["a\"b\n"]: expected integer, got string)"}},
      {"required", "3.0", R"({"required":["id","name"],"minProperties":3})", R"({"id":1})",
       {"$: required field name is missing", "$: 1 properties, minimum 3"}},
      {"required beside properties", "3.0",
       R"({"required":["b","zz","a",1],"properties":{"a":{"type":"string"},"b":{}}})", R"({"a":1,"1":0})",
       {"$: required field b is missing", "$: required field zz is missing", "$.a: expected string, got number"}},
      // Names alike in length and in their first, middle and last letters.
      {"properties alike", "3.0",
       R"({"required":["axyb","ayyb","azyb"],"properties":{"axyb":{"type":"integer"},"ayyb":{"type":"string"},"azyb":{}}})",
       R"({"axyb":"s","ayyb":1})",
       {"$: required field azyb is missing", "$.axyb: expected integer, got string", "$.ayyb: expected string, got number"}},
      {"writeOnly warning", "3.0", R"({"properties":{"pw":{"type":"string","writeOnly":true}}})", R"({"pw":"x"})",
       {"$: field pw is write-only (writeOnly) and must not be in a response (warning)"}},
      {"false schema", "3.1", R"({"properties":{"a":false}})", R"({"a":1})", {"$.a: value is not allowed by the schema"}},
      {"oneOf several", "3.0", R"({"oneOf":[{"type":"integer"},{"minimum":0}]})", "1", {"$: matches several oneOf variants (2)"}},
      {"anyOf several", "3.0", R"({"anyOf":[{"type":"integer"},{"minimum":0}]})", "1", {}},
      {"oneOf none closest", "3.0",
       R"({"oneOf":[{"type":"object","required":["a","b"]},{"type":"object","required":["a"]},{"type":"string"}]})",
       "{}", {"$: matches none of the oneOf variants", "$: required field a is missing"}},
      {"not", "3.0", R"({"not":{"type":"string"}})", R"("x")", {"$: value must not match the not schema"}},
      {"allOf", "3.0", R"({"allOf":[{"minimum":2},{"maximum":0}]})", "1",
       {"$: value 1 is below the minimum 2", "$: value 1 is above the maximum 0"}},
      {"type stops", "3.0", R"({"type":"string","enum":["a"]})", "1", {"$: expected string, got number"}},
  };
  // Each row loads its own description, so nothing kept from one row can influence the next.
  for (const auto& c : cases) {
    // S is offered to all rows, though only those with a $ref to it need it. The row name is
    // printed on failure because the source line is the same for the whole table.
    EXPECT_THAT(run(c.version, c.schema, c.value, R"({"S":{"type":"string"}})"), ElementsAreArray(c.want)) << c.name;
  }
}

// The discriminator value picks the variant whose reference ends in that name, and a mapping entry
// overrides that. If no variant is picked, all of them are tried as in a plain oneOf, except that
// several matches are then accepted.
TEST_F(ValidateTest, Discriminator) {
  // Each variant requires a different field, so the name in the message reveals which variant was
  // checked.
  const std::string variants = R"({
    "Cat":{"type":"object","required":["meow"]},
    "Feline":{"type":"object","required":["purr"]},
    "Dog":{"type":"object","required":["bark"]}})";
  // Dog is listed first on purpose: the value Cat has to select the second variant, which shows
  // the choice is made by name and not by position.
  const std::string plain =
      R"({"oneOf":[{"$ref":"#/components/schemas/Dog"},{"$ref":"#/components/schemas/Cat"}],"discriminator":{"propertyName":"petType"}})";
  EXPECT_THAT(run("3.0", plain, R"({"petType":"Cat"})", variants), ElementsAre("$: required field meow is missing"));
  // Cat is both a variant's own name and a mapping key pointing to Feline. The expected complaint
  // about purr, not meow, shows that the mapping is consulted before the names.
  const std::string mapped =
      R"({"oneOf":[{"$ref":"#/components/schemas/Cat"},{"$ref":"#/components/schemas/Feline"}],"discriminator":{"propertyName":"petType","mapping":{"Cat":"Feline"}}})";
  EXPECT_THAT(run("3.0", mapped, R"({"petType":"Cat"})", variants), ElementsAre("$: required field purr is missing"));
  // A reference ending in the value without a "/" before it is not the value's variant.
  const std::string longer =
      R"({"oneOf":[{"$ref":"#/components/schemas/Dog"},{"$ref":"#/components/schemas/Feline"}],"discriminator":{"propertyName":"petType"}})";
  // "line" is the tail of "Feline", but picking that variant would complain about purr alone.
  // Instead both are tried, each lacks one field, and the tie goes to Dog as the earlier one.
  EXPECT_THAT(run("3.0", longer, R"({"petType":"line"})", variants),
              ElementsAre("$: matches none of the oneOf variants", "$: required field bark is missing"));
  // No variant named Bird: every variant is tried; with a discriminator two matches are fine.
  EXPECT_THAT(run("3.0", plain, R"({"petType":"Bird","bark":1,"meow":1})", variants), IsEmpty());
  // With neither bark nor meow present both variants fail with one message each, so again the
  // first listed variant supplies the detail line.
  EXPECT_THAT(run("3.0", plain, R"({"petType":"Bird"})", variants),
              ElementsAre("$: matches none of the oneOf variants", "$: required field bark is missing"));
}

// Covers the two limits on a single check: how deep it follows nested values, and how many
// messages it returns.
TEST_F(ValidateTest, SelfReferenceAndCap) {
  // Node refers to itself through next, so the depth of the check is set by the value and not by
  // the schema.
  const std::string node = R"({"Node":{"type":"object","properties":{"next":{"$ref":"#/components/schemas/Node"},"v":{"type":"integer"}}}})";
  // A deep chain stops being checked past the depth limit instead of recursing without end.
  std::string chain = R"({"v":"bad"})";
  // Built from the inside out: the one wrong v ends up beneath 500 levels of next. The expected
  // result is empty because the parts past the limit count as accepted, not as an error.
  for (int i = 0; i < 500; ++i) chain = R"({"v":1,"next":)" + chain + "}";
  EXPECT_THAT(run("3.0", R"({"$ref":"#/components/schemas/Node"})", chain, node), IsEmpty());
  // The same mistake one level down is reported, which proves that the empty result above comes
  // from the depth and not from a reference that is never followed.
  std::string shallow = R"({"v":1,"next":{"v":"bad"}})";
  EXPECT_THAT(run("3.0", R"({"$ref":"#/components/schemas/Node"})", shallow, node),
              ElementsAre("$.next.v: expected integer, got string"));

  std::string many = "[";
  // The comma goes before each element but the first, giving 60 strings where integers are
  // required.
  for (int i = 0; i < 60; ++i) many += std::string(i ? "," : "") + "\"x\"";
  many += "]";
  auto got = run("3.0", R"({"items":{"type":"integer"}})", many);
  // Of the 60 errors the first 50 are kept, so the last message is about index 49. This has to be
  // an ASSERT, since calling back() on an empty list is undefined.
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got.back(), "$[49]: expected integer, got string");
}

// Schemas that reach one schema with one value along many routes are checked once per route
// shape, not once per route: each case would take 2^n steps otherwise.
TEST_F(ValidateTest, RepeatedRoutesAreCheckedOnce) {
  // S lists itself twice for the same value, so the number of routes would double with each level
  // followed. KEY is swapped for the combining keyword in the loop below.
  const std::string self = R"({"S":{"minimum":5,"KEY":[{"$ref":"#/components/schemas/S"},{"$ref":"#/components/schemas/S"}]}})";
  for (std::string key : {"allOf", "anyOf", "oneOf"}) {
    std::string extra = self;
    extra.replace(extra.find("KEY"), 3, key);
    auto got = run("3.0", R"({"$ref":"#/components/schemas/S"})", "1", extra);
    EXPECT_FALSE(got.empty()) << key;
    // Just the first message is pinned down; how many follow, and what they say, is left open for
    // the three keywords.
    EXPECT_EQ(got.front(), "$: value 1 is below the minimum 5") << key;
  }
  // A chain of 30 schemas, each referring twice to the next.
  std::string chain = "{";
  // Two references per link over 30 links make 2^30, about a billion, routes from A0 to A30,
  // although only 31 schemas exist.
  for (int i = 0; i < 30; ++i) {
    std::string next = "#/components/schemas/A" + std::to_string(i + 1);
    chain += "\"A" + std::to_string(i) + "\":{\"allOf\":[{\"$ref\":\"" + next + "\"},{\"$ref\":\"" + next + "\"}]},";
  }
  chain += R"("A30":{"maximum":0}})";
  // A30 fails once per route, and an outcome that is reused still has to add its message again for
  // each route. The expected list is therefore 50 copies, the message cap, and not a single line.
  EXPECT_THAT(run("3.0", R"({"$ref":"#/components/schemas/A0"})", "1", chain),
              ElementsAreArray(std::vector<std::string>(50, "$: value 1 is above the maximum 0")));
}

// A body as deep as the JSON reader admits is compared and written for messages without
// running out of stack.
TEST_F(ValidateTest, DeepBodies) {
  std::string deep = std::string(9999, '[') + std::string(9999, ']');
  // Enum and const compare the deep body with a shallow value, while uniqueItems has a single
  // outer item to look at.
  for (const char* schema : {R"({"enum":[1,[[1]]]})", R"({"const":[[[]]]})", R"({"uniqueItems":true})"}) {
    auto got = run("3.0", schema, deep);
    // The point is that the call returns at all, so the check only bounds the number of messages.
    EXPECT_LE(got.size(), 1u) << schema;
  }
  // Only the end of the message is matched, because the text before it holds the written form of
  // the very deep value.
  EXPECT_THAT(run("3.0", R"({"enum":[[[1]]]})", deep), ElementsAre(HasSubstr("is not in the enum")));
}

// Taking a kept outcome gives what checking again would: a shared chain of references reports
// exactly what the same schemas written out as a tree, with no schema reached twice, report.
TEST_F(ValidateTest, KeptOutcomesMatchCheckingAgain) {
  // Seven levels with three references each give a tree of 3280 schemas, 2187 of them leaves,
  // against 8 in the shared form. Each added level roughly triples the tree.
  const int levels = 7;
  // The leaf fails in several ways at once for the value below: id is absent, n is 1 where at
  // least 3 is required, and the presence of x makes the not schema match.
  const std::string leaf = R"({"type":"object","required":["id"],"properties":{"n":{"minimum":3}},"not":{"required":["x"]}})";
  // The same schemas are reached with the whole object at $ and, through properties, with the
  // number 1 at $.n. An outcome kept for one of them must not be handed out for the other.
  const std::string value = R"({"n":1,"x":0})";
  for (std::string key : {"allOf", "anyOf", "oneOf"}) {
    for (const std::string version : {"3.0", "3.1"}) {
      std::string shared = "{";
      for (int i = 0; i < levels; ++i) {
        std::string next = "#/components/schemas/S" + std::to_string(i + 1);
        // Level i points to level i+1 three times: twice from the combining keyword for the same
        // value, and once from property n for a different one.
        shared += "\"S" + std::to_string(i) + "\":{\"" + key + "\":[{\"$ref\":\"" + next + "\"},{\"$ref\":\"" + next +
                  "\"}],\"properties\":{\"n\":{\"$ref\":\"" + next + "\"}}},";
      }
      shared += "\"S" + std::to_string(levels) + "\":" + leaf + "}";
      std::string tree = "{";
      // Writes the definitions of the children first and its own last, which leaves no trailing
      // comma. Names grow by one letter per level, as in T, Ta, Tab, so each is unique and
      // referenced from one place. It has to be a std::function because the lambda calls itself.
      std::function<std::string(int, std::string)> node = [&](int level, std::string name) -> std::string {
        if (level == levels) return "\"" + name + "\":" + leaf;
        std::string out;
        std::string kids[3] = {name + "a", name + "b", name + "c"};
        for (const auto& k : kids) out += node(level + 1, k) + ",";
        auto ref = [](const std::string& k) { return "{\"$ref\":\"#/components/schemas/" + k + "\"}"; };
        return out + "\"" + name + "\":{\"" + key + "\":[" + ref(kids[0]) + "," + ref(kids[1]) + "],\"properties\":{\"n\":" +
               ref(kids[2]) + "}}";
      };
      tree += node(0, "T") + "}";
      auto viaShared = run(version, R"({"$ref":"#/components/schemas/S0"})", value, shared);
      auto viaTree = run(version, R"({"$ref":"#/components/schemas/T"})", value, tree);
      // Two empty lists would also be equal, so this makes sure there is something to compare.
      EXPECT_FALSE(viaShared.empty()) << key << " " << version;
      EXPECT_EQ(viaShared, viaTree) << key << " " << version;
    }
  }
}

// Required names and properties are looked up the same way whether an object has few or many
// members and a schema few or many properties.
TEST_F(ValidateTest, ManyPropertiesAndMembers) {
  // Pads to two digits so that, for numbers below 100, the names sort as text in the same order as
  // the numbers.
  auto name = [](int i) { return std::string(i < 10 ? "p0" : "p") + std::to_string(i); };
  // The pairs combine many and few properties with many and few members. The longest result is for
  // 70 and 30, with 40 absent names plus one type error, which stays under the cap of 50 messages.
  for (auto [props, members] : {std::pair{70, 40}, {70, 30}, {10, 40}, {10, 5}}) {
    Value schema = {{"properties", Value::object()}, {"required", Value::array()}};
    // Names are added from the highest down, so the required list runs against the sorted order.
    // The expected messages follow that list, which would expose a lookup that reports in name
    // order instead.
    for (int i = props - 1; i >= 0; --i) {
      schema["properties"][name(i)] = {{"type", "integer"}};
      schema["required"].push_back(name(i));
    }
    Value value = Value::object();
    // Member 3 is the only one of the wrong type. With 10 properties and 40 members the surplus
    // ones match no property and are accepted, since nothing forbids additional fields.
    for (int i = 0; i < members; ++i) value[name(i)] = i == 3 ? Value("x") : Value(i);
    std::vector<std::string> want;
    // Starts at the last property and stops at the first present one: 10 properties and 5 members
    // give p09 down to p05, and 10 with 40 give none.
    for (int i = props - 1; i >= members; --i) want.push_back("$: required field " + name(i) + " is missing");
    want.push_back("$.p03: expected integer, got string");
    EXPECT_THAT(run("3.0", schema.dump(), value.dump()), ElementsAreArray(want)) << props << " " << members;
  }
}

// Property names of every length up to twelve bytes are told apart from names one byte away.
TEST_F(ValidateTest, PropertyNamesOneByteApart) {
  const std::string letters = "abcdefghijkl";
  Value schema = {{"properties", Value::object()}, {"additionalProperties", false}};
  Value right = Value::object(), wrong = Value::object();
  // A set, because the positions tried below coincide for short names, and because unexpected
  // fields are expected in sorted order.
  std::set<std::string> near;
  // Starts at zero so that the empty string is tested as a property name too.
  for (size_t n = 0; n <= letters.size(); ++n) {
    std::string name = letters.substr(0, n);
    schema["properties"][name] = {{"type", "integer"}};
    right[name] = 1;
    wrong[name] = "x";
    // Changes the first, middle, last and fifth byte in turn. The test on n keeps n - 1 from
    // wrapping around when n is zero. For "abc" the results are "zbc", "azc" and "abz", and
    // position 4 is skipped as out of range.
    for (size_t i : {size_t(0), n / 2, n ? n - 1 : 0, size_t(4)}) {
      if (i >= n) continue;
      std::string other = name;
      // The letter z does not occur in letters, so a changed name can never equal a real property.
      other[i] = 'z';
      near.insert(other);
      right[other] = 1;
    }
  }
  std::vector<std::string> want;
  // The 38 altered names stay below the cap of 50 messages, so the list is complete.
  for (const auto& other : near) want.push_back("$: unexpected field " + other);
  EXPECT_THAT(run("3.0", schema.dump(), right.dump()), ElementsAreArray(want));
  // The empty name is written in brackets with quotes, while the others follow a dot. Each name is
  // a prefix of the next, so rising length is also sorted order.
  want = {R"($[""]: expected integer, got string)"};
  for (size_t n = 1; n <= letters.size(); ++n) want.push_back("$." + letters.substr(0, n) + ": expected integer, got string");
  EXPECT_THAT(run("3.0", schema.dump(), wrong.dump()), ElementsAreArray(want));
}

// A schema the description does not hold is checked as it stands on each call, even when a
// later one takes the place in memory of one checked before.
TEST_F(ValidateTest, SchemaFromOutsideTheDescription) {
  testing::TempDir dir;
  // S is never used here; the schemas under test are created separately and belong to the test.
  auto spec = testutil::LoadText(dir, doc("3.0", R"({"S":{"type":"string"}})"));
  ASSERT_TRUE(spec);
  // Repeating the pair gives the allocator several chances to reuse an address, which a single
  // round might not do.
  for (int i = 0; i < 3; ++i) {
    auto low = std::make_unique<Value>(Value::parse(R"({"minimum":3})"));
    EXPECT_THAT(Lines(spec->Validate(*low, Value(1))), ElementsAre("$: value 1 is below the minimum 3"));
    // Freed before the next schema is allocated, so that one may land at the same address. The
    // value 1 breaks both schemas with different messages, so an answer remembered by address
    // alone would show up as the old minimum text.
    low.reset();
    auto high = std::make_unique<Value>(Value::parse(R"({"maximum":0})"));
    EXPECT_THAT(Lines(spec->Validate(*high, Value(1))), ElementsAre("$: value 1 is above the maximum 0"));
  }
}

// Checks on one description from many threads at once, its schemas prepared by whichever
// comes first, all find the same.
TEST_F(ValidateTest, SharedAcrossThreads) {
  testing::TempDir dir;
  auto spec = testutil::LoadText(dir, doc("3.1", R"({
    "List":{"type":"array","items":{"$ref":"#/components/schemas/Item"}},
    "Item":{"type":"object","required":["id"],"properties":{"id":{"type":"string","pattern":"^[a-z]+$"},
            "next":{"$ref":"#/components/schemas/Item"}}}})"));
  // Stops the test here if loading failed, since spec is dereferenced on the next line and in all
  // the threads.
  ASSERT_TRUE(spec);
  const Value& schema = spec->rootDoc()["components"]["schemas"]["List"];
  Value body = Value::parse(R"([{"id":"ok"},{"id":"Bad","next":{"next":{"id":"x"}}},{}])");
  // "Bad" fails the pattern for its capital letter. The object in its next has no id of its own,
  // though the one nested inside it is valid, and the last item is empty.
  const std::vector<std::string> want = {R"($[1].id: does not match the pattern ^[a-z]+$)",
                                         "$[1].next: required field id is missing", "$[2]: required field id is missing"};
  // Sized before any thread starts and never resized afterwards, so the references held by the
  // threads stay valid.
  std::vector<std::vector<std::string>> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) {
    // Each thread writes only to its own element and reads the shared description, schema and
    // body, so the results need no lock. The capture refers to the vector element itself and
    // therefore outlives the loop step.
    threads.emplace_back([&] { g = Lines(spec->Validate(schema, body)); });
  }
  // All threads are joined before the results are read; comparing earlier would race with the
  // writes.
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, want);
}

// Pins the exact text of the two writers, canon for whole values and str for single ones.
TEST(Canon, SortedShortestEscaped) {
  EXPECT_EQ(canon(Value::parse(R"({"b":[1.0,0.5,1e21,1e-7],"a":"<&>\u2028"})")),
            R"({"a":"\u003c\u0026\u003e\u2028","b":[1,0.5,1e+21,1e-7]})");
  EXPECT_EQ(str(Value::parse("3.0")), "3");
  // Null becomes empty text here, not the word null.
  EXPECT_EQ(str(Value::parse("null")), "");
  EXPECT_EQ(str(Value::parse("true")), "true");
}

}  // namespace
}  // namespace corvane::contract
