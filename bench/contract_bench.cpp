// Checks a 5 MB JSON response against a realistic description and prints the time taken
// (medians of alternating rounds), beside ajv 8 with ajv-formats on the same schema and body
// (bench/contractjs/validate.js, its packages installed by scripts/setup).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/orders_body.h"
#include "core/contract/contract.h"
#include "testing/command.h"

namespace {

using namespace corvane;

// Measures contract checking at two depths against ajv on the same schemas and body. kSpec is
// written to a file and loaded; its component schemas and the generated body are then written out
// as JSON for the node script. Each round times Validate on an already parsed value, then Check on
// the raw response, then runs ajv, and compares the medians. The body is meant to satisfy kSpec,
// so a problem found by our side makes the exit status 1.
const char* kSpec = R"(openapi: 3.0.3
info: {title: Orders, version: 1.0.0}
servers: [{url: https://api.example.com/v1}]
paths:
  /orders:
    get:
      responses:
        '200':
          description: A page of orders
          content:
            application/json:
              schema: {$ref: '#/components/schemas/OrderPage'}
components:
  schemas:
    OrderPage:
      type: object
      required: [items, total]
      properties:
        total: {type: integer, minimum: 0}
        next: {type: string, format: uri, nullable: true}
        items:
          type: array
          items: {$ref: '#/components/schemas/Order'}
    Order:
      type: object
      required: [id, status, created, customer, lines]
      additionalProperties: false
      properties:
        id: {type: string, format: uuid}
        status: {type: string, enum: [new, paid, shipped, cancelled]}
        created: {type: string, format: date-time}
        note: {type: string, maxLength: 500, nullable: true}
        customer: {$ref: '#/components/schemas/Customer'}
        lines:
          type: array
          minItems: 1
          items: {$ref: '#/components/schemas/Line'}
        payment:
          oneOf:
            - $ref: '#/components/schemas/Card'
            - $ref: '#/components/schemas/Transfer'
          discriminator: {propertyName: kind}
    Customer:
      type: object
      required: [id, email]
      properties:
        id: {type: integer, minimum: 1}
        email: {type: string, format: email}
        name: {type: string, minLength: 1}
        tags: {type: array, uniqueItems: true, items: {type: string}}
    Line:
      type: object
      required: [sku, quantity, price]
      properties:
        sku: {type: string, pattern: '^[A-Z]{3}-[0-9]{4}$'}
        quantity: {type: integer, minimum: 1, maximum: 1000}
        price: {type: number, exclusiveMinimum: true, minimum: 0, multipleOf: 0.01}
    Card:
      type: object
      required: [kind, last4]
      properties:
        kind: {type: string}
        last4: {type: string, pattern: '^[0-9]{4}$'}
    Transfer:
      type: object
      required: [kind, iban]
      properties:
        kind: {type: string}
        iban: {type: string, minLength: 15, maxLength: 34}
)";

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / "corvane-contract-bench";
  std::filesystem::create_directories(dir);
  auto file = dir / "orders.yaml";
  // The temporary stream closes at the end of this statement, so the text is on disk before Load
  // opens the file. The JSON files for node depend on the same thing.
  std::ofstream(file) << kSpec;
  auto spec = contract::Load(base::Context::Background(), file.string(), dir.string());
  if (!spec) {
    std::fprintf(stderr, "load: %s\n", spec.error().message().c_str());
    return 1;
  }
  contract::Response resp;
  resp.Status = 200;
  // Status and content type have to match the one response kSpec describes, since Check is given
  // the whole response and not a schema.
  resp.Header["Content-Type"] = {"application/json"};
  resp.Body = bench::OrdersBody();
  // Parsed once outside the timed loops, so the Validate figures hold no parsing; Check gets the
  // raw body instead.
  auto value = nlohmann::json::parse(resp.Body);
  // In kSpec this schema is a $ref to OrderPage, the schema that the ajv script is told to use by
  // name.
  const auto& schema = (*spec)->rootDoc()["paths"]["/orders"]["get"]["responses"]["200"]["content"]["application/json"]["schema"];

  // The same schemas and body for ajv.
  std::ofstream(dir / "schemas.json") << (*spec)->rootDoc()["components"]["schemas"].dump();
  std::ofstream(dir / "body.json") << resp.Body;

  using clock = std::chrono::steady_clock;
  // With an even count this takes the upper of the two middle values: v[5] of 10 runs. Five rounds
  // give the true middle, v[2]. An empty list gives 0, which happens when node failed in every
  // round.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  // The machine is shared and its speed drifts in phases, so ours and ajv take turns and
  // each round's ratio is kept: the ratios are what to compare.
  const int runs = 10, rounds = 5;
  // Summed over both loops and all rounds: one fault in the body that both calls report would
  // count 5 x 10 x 2 = 100 times.
  size_t problems = 0;
  std::vector<double> checkRatio, validateRatio, checkAll, validateAll, ajvAll, ajvParseAll;
  std::printf("contract: %.1f MB body, %zu orders; %d rounds of %d runs, medians\n",
              double(resp.Body.size()) / (1 << 20), value["items"].size(), rounds, runs);
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> check, validate;
    for (int r = 0; r < runs; ++r) {
      auto t0 = clock::now();
      auto probs = (*spec)->Validate(schema, value);
      // The clock is read before probs is counted or freed, so only the call itself is timed.
      validate.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
      problems += probs.size();
    }
    for (int r = 0; r < runs; ++r) {
      auto t0 = clock::now();
      // The URL is the server URL in kSpec followed by its /orders path, which ties the response
      // to that operation.
      auto res = (*spec)->Check("GET", "https://api.example.com/v1/orders", resp);
      check.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
      problems += res.Problems ? res.Problems->size() : 0;
    }
    // Error output is merged in so that a failure to start node shows up in the message below.
    std::string out = testing::CommandOutput("CORVANE_NPM_DIR=" CORVANE_NPM_DIR " node " CORVANE_BENCH_DIR
                                             "/contractjs/validate.js " + (dir / "schemas.json").string() +
                                             " OrderPage " + (dir / "body.json").string() + " " +
                                             std::to_string(runs) + " 2>&1");
    double ajv = 0, ajvParse = 0;
    // The output must begin with "ajv" and two numbers: validation alone, then JSON.parse with
    // validation. Otherwise the round is skipped before anything is stored, which keeps the six
    // lists equally long.
    if (std::sscanf(out.c_str(), "ajv %lf %lf", &ajv, &ajvParse) != 2) {
      std::printf("  ajv: node did not run: %s\n", out.c_str());
      continue;
    }
    double c = median(check), v = median(validate);
    // Ratios are ours over ajv's, so below 1 means ours is faster: 30 ms against 60 ms prints
    // 0.50x.
    std::printf("  round %d: Check (parse + validate) %.1f ms, ajv JSON.parse + validate %.1f ms (%.2fx); "
                "Validate %.1f ms, ajv validate %.1f ms (%.2fx)\n",
                round + 1, c, ajvParse, c / ajvParse, v, ajv, v / ajv);
    checkRatio.push_back(c / ajvParse);
    validateRatio.push_back(v / ajv);
    checkAll.push_back(c);
    validateAll.push_back(v);
    ajvAll.push_back(ajv);
    ajvParseAll.push_back(ajvParse);
  }
  std::printf("  Check (parse + validate): %.1f ms per response; ajv JSON.parse + validate: %.1f ms; "
              "median ratio %.2fx\n", median(checkAll), median(ajvParseAll), median(checkRatio));
  std::printf("  Validate (parsed value):  %.1f ms per response; ajv validate: %.1f ms; median ratio %.2fx\n",
              median(validateAll), median(ajvAll), median(validateRatio));
  std::printf("  problems found: %zu\n", problems);
  std::filesystem::remove_all(dir);
  // Only problems found by our side decide the status; rounds skipped for lack of node do not.
  return problems == 0 ? 0 : 1;
}
