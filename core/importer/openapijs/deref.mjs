// Validates and dereferences each API description named on the command line with
// swagger-parser, and prints, per description, its operations as that library resolves them:
// method, path, the parameters that apply (path-level ones overridden by the operation's own of
// the same location and name) and the media types of the request body. A description that
// does not validate is still dereferenced, with the validation message beside it. The first argument is
// the node_modules folder that holds swagger-parser.
import { join, resolve } from "node:path";
import { createRequire } from "node:module";

const [modules, ...files] = process.argv.slice(2);
const require = createRequire(join(resolve(modules), "index.js"));
const SwaggerParser = require("@apidevtools/swagger-parser");

const methods = ["get", "post", "put", "patch", "delete", "head", "options"];
// References into other files are left alone: the importer reads one text only.
const options = { resolve: { external: false } };

const out = [];
for (const file of files) {
  let valid = true;
  let problem = "";
  try {
    await SwaggerParser.validate(file, options);
  } catch (e) {
    valid = false;
    problem = String(e && e.message ? e.message : e);
  }
  try {
    const api = await SwaggerParser.dereference(file, options);
    const ops = [];
    for (const [path, item] of Object.entries(api.paths || {})) {
      if (!item || typeof item !== "object") continue;
      for (const method of methods) {
        const op = item[method];
        if (!op || typeof op !== "object") continue;
        const merged = new Map();
        for (const p of [...(item.parameters || []), ...(op.parameters || [])]) {
          if (!p || typeof p !== "object" || p.$ref) continue;
          merged.set(`${p.in}:${p.name}`, { in: p.in, name: p.name, required: p.required === true, type: p.type ?? null });
        }
        const content = op.requestBody && op.requestBody.content;
        ops.push({
          method: method.toUpperCase(),
          path,
          params: [...merged.values()],
          media: content ? Object.keys(content) : null,
        });
      }
    }
    out.push({ file, ok: true, valid, problem, ops });
  } catch (e) {
    out.push({ file, ok: false, error: String(e && e.message ? e.message : e) });
  }
}
process.stdout.write(JSON.stringify(out));
