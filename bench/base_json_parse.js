// The peer of base_json_parse_bench: Node's JSON.parse of the same text, median
// milliseconds (the collector frees the values later, outside the timing).
//
//   node bench/base_json_parse.js <body.json> <runs>
"use strict";
const fs = require("fs");

const [bodyFile, runsText] = process.argv.slice(2);
const runs = Number(runsText || 15);
const text = fs.readFileSync(bodyFile, "utf8");

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
JSON.parse(text);
const t = [];
for (let i = 0; i < runs; i++) {
  const t0 = process.hrtime.bigint();
  const v = JSON.parse(text);
  t.push(ms(t0));
  if (!Array.isArray(v.items)) throw new Error("body did not parse");
}
t.sort((a, b) => a - b);
console.log(`  ${"JSON.parse, node".padEnd(30)} parse ${t[Math.floor(t.length / 2)].toFixed(1).padStart(6)} ms`);
