import { describe, expect, test } from 'vitest';
import { agentCommand, clientParts, shellQuote, type AgentClient, type AgentMode, type AgentPart } from './agents';
import type { AgentSetup } from './types';

test.each([
  ['/usr/local/bin/corvane-cli', '/usr/local/bin/corvane-cli'],
  ['user@host:1.2-x_y', 'user@host:1.2-x_y'],
  ['/home/ann/Мои API', '"/home/ann/Мои API"'],
  ['/tmp/$HOME', '"/tmp/\\$HOME"'],
  ['a`rm -rf`b', '"a\\`rm -rf\\`b"'],
  ['say "hi"\\', '"say \\"hi\\"\\\\"'],
  ["it's", '"it\'s"'],
  ['', '""'],
])('%j is written %s', (word, quoted) => {
  expect(shellQuote(word)).toBe(quoted);
});

const inRepo: AgentSetup = {
  collection: '/home/ann/work/shop/api',
  repoRoot: '/home/ann/work/shop',
  prefix: 'api',
  cli: '/usr/local/bin/corvane-cli',
  app: '/opt/Corvane/corvane',
  mcpFile: '/home/ann/work/shop/.mcp.json',
  configured: false,
};
const outside: AgentSetup = {
  collection: '/home/ann/My APIs/shop',
  repoRoot: '',
  prefix: '',
  cli: '',
  app: '',
  mcpFile: '/home/ann/My APIs/shop/.mcp.json',
  configured: false,
};

test('the program and arguments follow the mode; the target is the prefix, "." or the folder', () => {
  expect(agentCommand(inRepo, 'personal')).toEqual({ target: 'api', program: '/opt/Corvane/corvane', args: ['mcp'], line: '/opt/Corvane/corvane mcp' });
  expect(agentCommand(inRepo, 'project').line).toBe('corvane-cli mcp api');
  expect(agentCommand({ ...inRepo, prefix: '' }, 'project').args).toEqual(['mcp', '.']);
  expect(agentCommand(outside, 'personal').line).toBe('corvane-cli mcp');
  expect(agentCommand(outside, 'project').line).toBe('corvane-cli mcp "/home/ann/My APIs/shop"');
});

const render = (parts: AgentPart[]) => parts.map((p) => (p.kind === 'label' ? `# ${p.text}` : p.kind === 'code' ? p.text : `[.mcp.json${p.configured ? ', configured' : ''}]`));

const config = (key: string, command: string, args: string[], extra = '') =>
  `{\n  "${key}": {\n    "corvane": {\n${extra}      "command": "${command}",\n      "args": [\n${args.map((a) => `        "${a}"`).join(',\n')}\n      ]\n    }\n  }\n}`;

describe.each<[string, AgentSetup, AgentMode, Record<AgentClient, string[]>]>([
  [
    'personal, in a repository',
    inRepo,
    'personal',
    {
      claude: ['# Команда (один раз, для всех проектов):', 'claude mcp add corvane -s user -- /opt/Corvane/corvane mcp'],
      cursor: ['# Файл ~/.cursor/mcp.json:', config('mcpServers', '/opt/Corvane/corvane', ['mcp'])],
      vscode: ['# Команда «MCP: Open User Configuration», файл mcp.json:', config('servers', '/opt/Corvane/corvane', ['mcp'], '      "type": "stdio",\n')],
      codex: ['# Команда:', 'codex mcp add corvane -- /opt/Corvane/corvane mcp'],
      other: ['# Любой клиент MCP (stdio):', config('mcpServers', '/opt/Corvane/corvane', ['mcp']), '# Агенту без MCP достаточно описания формата:', '/opt/Corvane/corvane guide'],
    },
  ],
  [
    'project, in a repository, configured',
    { ...inRepo, configured: true },
    'project',
    {
      claude: ['[.mcp.json, configured]', '# Или командой в корне репозитория:', 'claude mcp add corvane -s project -- corvane-cli mcp api'],
      cursor: ['# Файл .cursor/mcp.json:', config('mcpServers', 'corvane-cli', ['mcp', 'api'])],
      vscode: ['# Файл .vscode/mcp.json:', config('servers', 'corvane-cli', ['mcp', 'api'], '      "type": "stdio",\n')],
      codex: ['# Команда:', 'codex mcp add corvane -- corvane-cli mcp /home/ann/work/shop/api'],
      other: ['# Любой клиент MCP (stdio):', config('mcpServers', 'corvane-cli', ['mcp', 'api']), '# Агенту без MCP достаточно описания формата:', 'corvane-cli guide'],
    },
  ],
  [
    'personal, outside a repository, program unknown',
    outside,
    'personal',
    {
      claude: ['# Команда (один раз, для всех проектов):', 'claude mcp add corvane -s user -- corvane-cli mcp'],
      cursor: ['# Файл ~/.cursor/mcp.json:', config('mcpServers', 'corvane-cli', ['mcp'])],
      vscode: ['# Команда «MCP: Open User Configuration», файл mcp.json:', config('servers', 'corvane-cli', ['mcp'], '      "type": "stdio",\n')],
      codex: ['# Команда:', 'codex mcp add corvane -- corvane-cli mcp'],
      other: ['# Любой клиент MCP (stdio):', config('mcpServers', 'corvane-cli', ['mcp']), '# Агенту без MCP достаточно описания формата:', 'corvane-cli guide'],
    },
  ],
  [
    'project, outside a repository, a folder with spaces',
    outside,
    'project',
    {
      claude: ['# Команда:', 'claude mcp add corvane -- corvane-cli mcp "/home/ann/My APIs/shop"'],
      cursor: ['# Файл .cursor/mcp.json:', config('mcpServers', 'corvane-cli', ['mcp', '/home/ann/My APIs/shop'])],
      vscode: ['# Файл .vscode/mcp.json:', config('servers', 'corvane-cli', ['mcp', '/home/ann/My APIs/shop'], '      "type": "stdio",\n')],
      codex: ['# Команда:', 'codex mcp add corvane -- corvane-cli mcp "/home/ann/My APIs/shop"'],
      other: ['# Любой клиент MCP (stdio):', config('mcpServers', 'corvane-cli', ['mcp', '/home/ann/My APIs/shop']), '# Агенту без MCP достаточно описания формата:', 'corvane-cli guide'],
    },
  ],
])('%s', (_, setup, mode, want) => {
  test.each(Object.keys(want) as AgentClient[])('%s', (client) => {
    expect(render(clientParts(client, setup, mode))).toEqual(want[client]);
  });
});

test('the project mode without .mcp.json configured offers adding it', () => {
  expect(clientParts('claude', inRepo, 'project')[0]).toEqual({ kind: 'mcpFile', configured: false });
});
