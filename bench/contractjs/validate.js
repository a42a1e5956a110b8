// The peer of contract_bench: ajv 8 with ajv-formats on the same schema and body. The
// description's schemas are turned into JSON Schema as ajv reads it: `nullable` becomes a
// "null" type, the boolean `exclusiveMinimum` a number, and the discriminated `oneOf` stays a
// plain `oneOf` (its branches name no constant for ajv's own discriminator); references are
// read relative to the one document. Prints "ajv", then the median milliseconds for
// validate alone and for JSON.parse plus validate.
//
//   node bench/contractjs/validate.js <schemas.json> <root schema name> <body.json> <runs>
"use strict";
const fs = require("fs");
const path = require("path");
const modules = process.env.CORVANE_NPM_DIR || path.join(__dirname, "node_modules");
const Ajv = require(path.join(modules, "ajv"));
const addFormats = require(path.join(modules, "ajv-formats"));

const [schemasFile, root, bodyFile, runsText] = process.argv.slice(2);
const runs = Number(runsText || 10);

function convert(s) {
  if (Array.isArray(s)) return s.map(convert);
  if (s === null || typeof s !== "object") return s;
  const out = {};
  for (const [k, v] of Object.entries(s)) {
    if (k === "nullable" || k === "discriminator") continue;
    // The loader wrote references out in full, with the description's file in front.
    if (k === "$ref" && typeof v === "string") {
      out[k] = v.slice(v.indexOf("#"));
      continue;
    }
    out[k] = k === "properties" ? Object.fromEntries(Object.entries(v).map(([n, p]) => [n, convert(p)])) : convert(v);
  }
  if (s.nullable === true && typeof s.type === "string") out.type = [s.type, "null"];
  if (s.exclusiveMinimum === true) {
    out.exclusiveMinimum = s.minimum;
    delete out.minimum;
  } else if (s.exclusiveMinimum === false) delete out.exclusiveMinimum;
  if (s.exclusiveMaximum === true) {
    out.exclusiveMaximum = s.maximum;
    delete out.maximum;
  } else if (s.exclusiveMaximum === false) delete out.exclusiveMaximum;
  return out;
}

const schemas = convert(JSON.parse(fs.readFileSync(schemasFile, "utf8")));
// 19.99 is no exact multiple of 0.01 in binary; ours compares with a tolerance too.
const ajv = new Ajv({ allErrors: true, strict: false, multipleOfPrecision: 9 });
addFormats(ajv);
ajv.addSchema({ $id: "orders", components: { schemas } });
const validate = ajv.compile({ $ref: "orders#/components/schemas/" + root });

const text = fs.readFileSync(bodyFile, "utf8");
const value = JSON.parse(text);

function median(v) {
  v.sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

// One untimed pass of each, as ours has its description loaded before timing.
if (!validate(value)) throw new Error(JSON.stringify(validate.errors.slice(0, 3)));
validate(JSON.parse(text));
const v = [], pv = [];
for (let i = 0; i < runs; i++) {
  let t0 = process.hrtime.bigint();
  const ok = validate(value);
  v.push(ms(t0));
  t0 = process.hrtime.bigint();
  const ok2 = validate(JSON.parse(text));
  pv.push(ms(t0));
  if (!ok || !ok2) throw new Error("body did not validate");
}
// Read by contract_bench: median milliseconds of validate alone, then of JSON.parse + validate.
console.log(`ajv ${median(v).toFixed(2)} ${median(pv).toFixed(2)}`);
