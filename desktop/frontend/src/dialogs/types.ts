// Records of the cookie jar and the agent set-up, as the application object answers them.

export interface Cookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  /** RFC 3339; absent, empty or the zero time for a session cookie. */
  expires?: string;
  secure?: boolean;
  httpOnly?: boolean;
  hostOnly?: boolean;
  sameSite?: string;
}

export interface AgentSetup {
  collection: string;
  repoRoot: string;
  prefix: string;
  cli: string;
  app: string;
  mcpFile: string;
  configured: boolean;
}
