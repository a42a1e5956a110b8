// An agent as the MCP SDK client: starts the server that .mcp.json names under "corvane"
// (its command on the search path, its arguments), in the folder that holds the file, and
// lists the collections. Prints {"collections": ...} or {"failure": ...}.
//   node mcp-agent.cjs <folder with .mcp.json>
const fs = require("fs");
const path = require("path");
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");

async function main() {
  const folder = process.argv[2];
  const entry = JSON.parse(fs.readFileSync(path.join(folder, ".mcp.json"), "utf8")).mcpServers.corvane;
  const transport = new StdioClientTransport({
    command: entry.command,
    args: entry.args,
    cwd: folder,
    env: { ...process.env },
    stderr: "inherit",
  });
  const client = new Client({ name: "corvane-desktop-test", version: "1.0.0" });
  await client.connect(transport);
  const listed = await client.callTool({ name: "list_collections", arguments: {} });
  await client.close();
  process.stdout.write(JSON.stringify({ isError: !!listed.isError, collections: JSON.parse(listed.content[0].text) }));
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({ failure: String(e && e.stack ? e.stack : e) }));
  process.exitCode = 1;
});
