// The official MCP client against the agent server:
// node client.cjs <server> <project folder> [arguments the server needs first, such as "mcp"].
// Prints one JSON object with what each step saw; the C++ test checks it.
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");

async function main() {
  const [server, project, ...lead] = process.argv.slice(2);
  const transport = new StdioClientTransport({
    command: server,
    args: [...lead, "--no-app"],
    cwd: project,
    env: { ...process.env },
    stderr: "inherit",
  });
  const client = new Client({ name: "corvane-test", version: "1.0.0" });
  const out = {};
  await client.connect(transport);
  out.serverVersion = client.getServerVersion();
  out.instructions = client.getInstructions();
  out.ping = await client.ping();
  const tools = await client.listTools();
  out.tools = tools.tools.map((t) => ({ name: t.name, readOnly: t.annotations.readOnlyHint }));
  const guide = await client.callTool({ name: "get_guide", arguments: {} });
  out.guide = guide.content[0].text;
  const listed = await client.callTool({ name: "list_collections", arguments: {} });
  out.list = { isError: listed.isError, collections: JSON.parse(listed.content[0].text) };
  const opened = await client.callTool({ name: "open_collection", arguments: { path: "api" } });
  out.open = { isError: opened.isError, result: JSON.parse(opened.content[0].text) };
  const failing = await client.callTool({ name: "open_collection", arguments: {} });
  out.failing = { isError: failing.isError, text: failing.content[0].text };
  try {
    await client.callTool({ name: "no_such_tool", arguments: {} });
    out.unknown = "no error";
  } catch (e) {
    out.unknown = { code: e.code, message: e.message };
  }
  out.schemas = Object.fromEntries(tools.tools.map((t) => [t.name, t.inputSchema]));
  // One agent session on a folder of the project that holds no collection yet.
  const call = async (name, args) => {
    const r = await client.callTool({ name, arguments: { collection: "fresh", ...args } });
    return { isError: r.isError, text: r.content[0].text };
  };
  out.session = {
    guide: (await client.callTool({ name: "get_guide", arguments: {} })).content[0].text.length,
    collection: await call("write_collection", { yaml: "name: Fresh\n" }),
    request: await call("write_request", { folder: "users", yaml: "name: Get user\nmethod: GET\nurl: /users/1\n" }),
    misspelt: await call("write_request", { folder: "users", yaml: "name: X\nurll: /x\n" }),
    validate: await call("validate", {}),
    read: await call("read_file", { path: "users" }),
  };
  await client.close();
  // With sending switched off the table has one tool less.
  const quiet = new Client({ name: "corvane-test", version: "1.0.0" });
  await quiet.connect(new StdioClientTransport({ command: server, args: [...lead, "--no-app", "--no-send"], cwd: project, env: { ...process.env }, stderr: "inherit" }));
  out.noSend = (await quiet.listTools()).tools.map((t) => t.name);
  await quiet.close();
  process.stdout.write(JSON.stringify(out));
}

main().catch((e) => {
  process.stdout.write(JSON.stringify({ failure: String(e && e.stack ? e.stack : e) }));
  process.exitCode = 1;
});
