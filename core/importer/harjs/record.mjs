// Records a HAR of one page load with Debian's chromium driven by playwright-core. Arguments:
// the node_modules folder that holds playwright-core, the chromium program, an empty profile
// folder, the page address and the HAR file to write. The page sets its title to "done" when
// its requests are over (or "failed: ..." when one threw); the recording is saved when the
// context closes.
import { createRequire } from "node:module";
import { join } from "node:path";

const [modules, executablePath, profile, address, harPath] = process.argv.slice(2);
const require = createRequire(join(modules, "noop.js"));
const { chromium } = require("playwright-core");

const context = await chromium.launchPersistentContext(profile, {
  executablePath,
  headless: true,
  args: [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
  recordHar: { path: harPath, content: "embed", mode: "full" },
});
let status = 0;
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(address);
  await page.waitForFunction(() => document.title === "done" || document.title.startsWith("failed"), null, {
    timeout: 30000,
  });
  const title = await page.title();
  if (title !== "done") {
    console.error(title);
    status = 1;
  }
} finally {
  await context.close();
}
process.exit(status);
