// The pieces the MCP tests run against: the built velto-tabrelay (TABRELAY_PATH), a daemon on a
// free port with its own HOME, an extension on Node's `ws` package, and MCP clients built on the
// protocol's official TypeScript SDK.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const http = require('node:http');
const net = require('node:net');
const WebSocket = require('ws');
const { sleep, tempHome, until, connectStdio } = require('../../../common/testing/node/mcp_support.js');

const tabrelay = process.env.TABRELAY_PATH;
if (!tabrelay) throw new Error('TABRELAY_PATH names the velto-tabrelay executable');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function getJson(port, route) {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port, path: route }, (res) => {
      let body = '';
      res.on('data', (chunk) => { body += chunk; });
      res.on('end', () => {
        try { resolve(JSON.parse(body)); } catch { resolve(null); }
      });
    });
    req.on('error', () => resolve(null));
  });
}

// The daemon in the foreground, as `start` would run it; stopped when the test ends.
async function startDaemon(t, home, port) {
  const proc = spawn(tabrelay, ['--daemon-run', '--port', String(port)], {
    env: { ...process.env, HOME: home },
    stdio: 'ignore',
  });
  t.after(() => proc.kill('SIGTERM'));
  await until('the daemon', () => getJson(port, '/status'));
  return proc;
}

// Stops a daemon that `mcp` started in the background (it runs in a session of its own).
function stopDaemon(home, port) {
  spawnSync(tabrelay, ['stop', '--port', String(port)], { env: { ...process.env, HOME: home } });
}

// A browser extension that keeps trying until the daemon takes it, then answers each tool call
// with what `answer(payload)` resolves to: {data} or {error}.
function fakeExtension(t, port, answer) {
  const extension = { calls: [], socket: null };
  let stopped = false;
  const connect = () => {
    if (stopped) return;
    const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`, { perMessageDeflate: false });
    ws.on('error', () => {});
    ws.on('close', () => { if (extension.socket === ws) extension.socket = null; setTimeout(connect, 25); });
    ws.on('open', () => {
      extension.socket = ws;
      ws.send(JSON.stringify({
        type: 'hello',
        payload: { extensionVersion: '1.0', extensionId: 'mcp-ext', deviceId: 'mcp-dev', name: 'Test' },
      }));
    });
    ws.on('message', async (raw) => {
      const msg = JSON.parse(raw.toString());
      if (msg.type !== 'tool_call') return;
      extension.calls.push(msg.payload);
      const payload = await answer(msg.payload);
      ws.send(JSON.stringify({ type: 'tool_result', responseToRequestId: msg.requestId, payload }));
    });
  };
  connect();
  t.after(() => {
    stopped = true;
    if (extension.socket) extension.socket.close();
  });
  extension.registered = () =>
    until('the extension', async () => (await getJson(port, '/status'))?.extension_connected);
  return extension;
}

// An MCP client (the SDK's) with `velto-tabrelay mcp` as its server process.
function connectMcp(t, { home, port, args = [] }) {
  return connectStdio(t, {
    command: tabrelay,
    args: ['mcp', '--port', String(port), ...args],
    env: { HOME: home, PATH: process.env.PATH },
  });
}

module.exports = {
  tabrelay, sleep, freePort, tempHome, getJson, until, startDaemon, stopDaemon, fakeExtension,
  connectMcp,
};
