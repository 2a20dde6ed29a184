// What the MCP tests of both servers share: waiting, temporary homes, and an MCP client (the
// protocol's official TypeScript SDK) with a server executable as its child process.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function tempHome(t) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-mcp-'));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  return home;
}

async function until(what, check, limitMs = 20000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// An SDK client connected to `command args` (started with exactly `env`); closed when the test
// ends. `stderr()` is what the server wrote there so far.
async function connectStdio(t, { command, args, env }) {
  const transport = new StdioClientTransport({ command, args, env, stderr: 'pipe' });
  let stderr = '';
  transport.stderr.on('data', (chunk) => { stderr += chunk; });
  const client = new Client({ name: 'velto-mcp-test', version: '1.0.0' });
  const errors = [];
  client.onerror = (err) => errors.push(err);
  await client.connect(transport);
  t.after(() => client.close());
  return { client, errors, stderr: () => stderr };
}

module.exports = { sleep, tempHome, until, connectStdio };
