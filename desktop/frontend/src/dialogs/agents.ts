// The agents dialog's commands and configuration texts, per client and connection mode.

import { k, t } from '../i18n';
import type { AgentSetup } from './types';

export type AgentMode = 'personal' | 'project';
export type AgentClient = 'claude' | 'cursor' | 'vscode' | 'codex' | 'other';

export const clients: { id: AgentClient; label: string }[] = [
  { id: 'claude', label: 'Claude Code' },
  { id: 'cursor', label: 'Cursor' },
  { id: 'vscode', label: 'VS Code' },
  { id: 'codex', label: 'Codex' },
  { id: 'other', label: k('Другие') },
];

/** A word as a POSIX shell reads it back unchanged: bare when safe, else in double quotes. */
export function shellQuote(word: string): string {
  if (/^[\p{L}\p{N}_./:@-]+$/u.test(word)) return word;
  return `"${word.replace(/["\\$`]/g, (c) => `\\${c}`)}"`;
}

export interface AgentCommand {
  /** The folder the agent server is started on in project mode. */
  target: string;
  program: string;
  args: string[];
  /** Program and arguments, each quoted, joined by spaces. */
  line: string;
}

export function agentCommand(setup: AgentSetup, mode: AgentMode): AgentCommand {
  const target = setup.repoRoot ? setup.prefix || '.' : setup.collection;
  const program = mode === 'personal' && setup.app ? setup.app : 'corvane-cli';
  const args = mode === 'personal' ? ['mcp'] : ['mcp', target];
  return { target, program, args, line: [program, ...args].map(shellQuote).join(' ') };
}

/** The configuration text: one key holding the "corvane" server, indented by two spaces. */
export function serverConfig(key: string, command: AgentCommand, extra: Record<string, string> = {}): string {
  return JSON.stringify({ [key]: { corvane: { ...extra, command: command.program, args: command.args } } }, null, 2);
}

/** One piece of a client's instructions: a line of text, a code block, or the `.mcp.json` button with its note. */
export type AgentPart = { kind: 'label'; text: string } | { kind: 'code'; text: string } | { kind: 'mcpFile'; configured: boolean };

export function clientParts(client: AgentClient, setup: AgentSetup, mode: AgentMode): AgentPart[] {
  const command = agentCommand(setup, mode);
  const label = (text: string): AgentPart => ({ kind: 'label', text });
  const code = (text: string): AgentPart => ({ kind: 'code', text });
  const personal = mode === 'personal';
  const inRepo = setup.repoRoot !== '';
  switch (client) {
    case 'claude':
      if (personal) return [label(t('Команда (один раз, для всех проектов):')), code(`claude mcp add corvane -s user -- ${command.line}`)];
      return [
        ...(inRepo ? [{ kind: 'mcpFile', configured: setup.configured } as AgentPart] : []),
        label(inRepo ? t('Или командой в корне репозитория:') : t('Команда:')),
        code(`claude mcp add corvane${inRepo ? ' -s project' : ''} -- ${command.line}`),
      ];
    case 'cursor':
      return [label(t('Файл {file}:', { file: personal ? '~/.cursor/mcp.json' : '.cursor/mcp.json' })), code(serverConfig('mcpServers', command))];
    case 'vscode':
      return [
        label(personal ? t('Команда «MCP: Open User Configuration», файл mcp.json:') : t('Файл {file}:', { file: '.vscode/mcp.json' })),
        code(serverConfig('servers', command, { type: 'stdio' })),
      ];
    case 'codex':
      return [
        label(t('Команда:')),
        code(`codex mcp add corvane -- ${personal ? command.line : `corvane-cli mcp ${shellQuote(setup.collection)}`}`),
      ];
    case 'other':
      return [
        label(t('Любой клиент MCP (stdio):')),
        code(serverConfig('mcpServers', command)),
        label(t('Агенту без MCP достаточно описания формата:')),
        code(personal ? `${shellQuote(command.program)} guide` : 'corvane-cli guide'),
      ];
  }
}
