// Reads a JSON list of cURL command texts from the file named first and prints, for each,
// curlconverter's own JSON reading of it or the error it gave. The second argument is the
// node_modules folder that holds curlconverter.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [commandsFile, modules] = process.argv.slice(2);
const cc = await import(pathToFileURL(join(modules, "curlconverter", "dist", "src", "index.js")).href);
const out = [];
for (const command of JSON.parse(readFileSync(commandsFile, "utf8"))) {
  try {
    const [json, warnings] = cc.toJsonStringWarn(command);
    out.push({ ok: true, result: JSON.parse(json), warnings: warnings.map((w) => w[1]) });
  } catch (e) {
    out.push({ ok: false, error: String(e && e.message ? e.message : e) });
  }
}
process.stdout.write(JSON.stringify(out));
