// The peer of script_run_bench: Node's vm, a fresh context per run that defines the same
// prelude (core/script/prelude/, concatenated as the build does) over a host object written
// in JavaScript, then runs the same test script. Prints median microseconds per run.
//
//   node bench/script_run_vm.js <prelude folder> <script file>
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const [preludeDir, scriptFile] = process.argv.slice(2);
const preludeText = ["head.js", "expect.js", "pm.js", "compat.js", "tail.js"]
  .map((f) => fs.readFileSync(path.join(preludeDir, f), "utf8"))
  .join("\n");
const prelude = new vm.Script(preludeText, { filename: "prelude.js" });
const code = new vm.Script(fs.readFileSync(scriptFile, "utf8"), { filename: "bench" });

const requestJSON = JSON.stringify({
  method: "GET", url: "http://api.example.test/users/1",
  headers: [{ key: "Accept", value: "application/json" }], body: "",
});
const responseJSON = JSON.stringify({
  code: 200, status: "OK", headers: [{ key: "Content-Type", value: "application/json" }],
  body: '{"id":1,"name":"Ann"}', responseTime: 12.0, responseSize: 21,
});
const infoJSON = JSON.stringify({
  eventName: "test", environment: "dev", requestName: "Get user", requestId: "users/get.yaml",
  iteration: 0, iterationCount: 1,
});

// What the native host object does for this script, kept to plain maps.
function makeHost(results) {
  const scopes = { environment: new Map([["token", "abc"]]), collection: new Map(), globals: new Map() };
  const scope = (s) => scopes[s] || (scopes[s] = new Map());
  return {
    get: (s, n) => (scope(s).has(n) ? scope(s).get(n) : null),
    set: (s, n, v) => { scope(s).set(n, v); },
    unset: (s, n) => { scope(s).delete(n); },
    clear: (s) => { scope(s).clear(); },
    all: (s) => JSON.stringify(Object.fromEntries(scope(s))),
    replace: (t) => t,
    request: () => requestJSON,
    response: () => responseJSON,
    info: () => infoJSON,
    test: (name, passed, error) => { results.push({ name, passed, error }); },
    log: () => {},
    sendRequest: () => {},
    cookies: () => "[]",
    cookieSet: () => {}, cookieUnset: () => {}, cookieClear: () => {},
    btoa: (s) => Buffer.from(s, "latin1").toString("base64"),
    atob: (s) => Buffer.from(s, "base64").toString("latin1"),
    sleep: () => {},
    uuid: () => require("crypto").randomUUID(),
    randUint32: () => require("crypto").randomBytes(4).readUInt32LE(0),
  };
}

function once() {
  const results = [];
  const ctx = vm.createContext({ __host: makeHost(results) });
  // The prelude hands back the run's part and the two functions that read the outcome.
  const [start, legacyTests, requestOut] = prelude.runInContext(ctx);
  start();
  code.runInContext(ctx);
  legacyTests();
  requestOut();
  if (results.length !== 2 || !results.every((r) => r.passed)) {
    throw new Error("bench script failed: " + JSON.stringify(results));
  }
}

function median(v) {
  v.sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

async function perRun(runs, pauseMs) {
  const took = [];
  for (let i = 0; i < runs; i++) {
    if (pauseMs) await new Promise((r) => setTimeout(r, pauseMs));
    const t0 = process.hrtime.bigint();
    once();
    took.push(Number(process.hrtime.bigint() - t0) / 1000);
  }
  return median(took);
}

(async () => {
  once();  // the first run pays for compiling; not counted, as on our side
  const rss0 = process.memoryUsage().rss;
  const back = await perRun(2000, 0);
  const apart = await perRun(500, 5);
  console.log(`node vm   small test script, back to back: ${back.toFixed(1)} us/run (median)`);
  console.log(`node vm   small test script, 5 ms apart:   ${apart.toFixed(1)} us/run (median)`);
  console.log(`node vm   process RSS ${(process.memoryUsage().rss / 1048576).toFixed(1)} MiB ` +
              `(${(rss0 / 1048576).toFixed(1)} MiB before the timed runs)`);
})();
