// Reads a CSV file the way the run's data reader should (strict quotes, ragged records,
// empty lines skipped) and prints the records as JSON, or {"error": ...}.
// Arguments: the CSV file, then the node_modules folder that holds csv-parse.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(process.argv[3] + "/");
const { parse } = require("csv-parse/sync");

try {
  const records = parse(readFileSync(process.argv[2]), {
    bom: true,
    relax_column_count: true,
    skip_empty_lines: true,
    relax_quotes: false,
  });
  process.stdout.write(JSON.stringify(records));
} catch (e) {
  process.stdout.write(JSON.stringify({ error: String(e.message) }));
}
