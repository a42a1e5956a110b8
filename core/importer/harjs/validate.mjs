// Checks HAR files against the HAR 1.2 schema with har-validator. Arguments: the node_modules
// folder that holds har-validator, then the files. Prints one line per file, "ok <file>" or
// "invalid <file>: <errors>", and exits 1 when any file is not valid HAR.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const [modules, ...files] = process.argv.slice(2);
const require = createRequire(join(modules, "noop.js"));
const validator = require("har-validator");
let failed = false;
for (const file of files) {
  try {
    await validator.har(JSON.parse(readFileSync(file, "utf8")));
    console.log(`ok ${file}`);
  } catch (e) {
    failed = true;
    const detail = e && e.errors ? JSON.stringify(e.errors) : String(e);
    console.log(`invalid ${file}: ${detail}`);
  }
}
process.exit(failed ? 1 : 0);
