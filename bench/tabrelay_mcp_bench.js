// Round trip of one small tool call ("list_tabs", answered at once by an extension on `ws`)
// through `velto-tabrelay mcp` beside the same call sent to the daemon as POST /command, in one
// run, the two alternating. Both open a new connection to the daemon per call, as `mcp` does.
// Usage: node bench/tabrelay_mcp_bench.js build/daemon/velto-tabrelay [calls]
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const WebSocket = require('ws');

const tabrelay = path.resolve(process.argv[2] ?? 'build/daemon/velto-tabrelay');
const calls = Number(process.argv[3] ?? 3000);
const warmup = 300;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function post(port, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: '127.0.0.1', port, path: '/command', method: 'POST', agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
    }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve(text));
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function status(port) {
  return new Promise((resolve) => {
    http.get({ host: '127.0.0.1', port, path: '/status' }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve(JSON.parse(text)));
    }).on('error', () => resolve(null));
  });
}

// The MCP server as a child process, spoken to in raw lines; one request at a time.
function mcpServer(port, home) {
  const proc = spawn(tabrelay, ['mcp', '--port', String(port)], {
    env: { ...process.env, HOME: home }, stdio: ['pipe', 'pipe', 'inherit'],
  });
  let buffered = '';
  let waiting = null;
  proc.stdout.on('data', (chunk) => {
    buffered += chunk;
    const end = buffered.indexOf('\n');
    if (end < 0) return;
    const line = buffered.slice(0, end);
    buffered = buffered.slice(end + 1);
    waiting(line);
  });
  let id = 0;
  const request = (method, params) => new Promise((resolve) => {
    waiting = resolve;
    proc.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: ++id, method, params }) + '\n');
  });
  return { proc, request };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}
const median = (values) => percentile(values, 0.5);

async function main() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-mcp-bench-'));
  const port = await freePort();
  const daemon = spawn(tabrelay, ['--daemon-run', '--port', String(port)], {
    env: { ...process.env, HOME: home }, stdio: 'ignore',
  });
  while (!(await status(port))) await sleep(20);

  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`, { perMessageDeflate: false });
  await new Promise((resolve) => ws.on('open', resolve));
  ws.send(JSON.stringify({ type: 'hello', payload: { extensionId: 'bench', deviceId: 'bench' } }));
  ws.on('message', (raw) => {
    const msg = JSON.parse(raw.toString());
    if (msg.type !== 'tool_call') return;
    ws.send(JSON.stringify({ type: 'tool_result', responseToRequestId: msg.requestId,
      payload: { data: { success: true, tabs: [] } } }));
  });
  while (!(await status(port)).extension_connected) await sleep(20);

  const mcp = mcpServer(port, home);
  await mcp.request('initialize', { protocolVersion: '2025-06-18', capabilities: {},
    clientInfo: { name: 'bench', version: '1' } });
  const body = JSON.stringify({ action: 'list_tabs', session: 'bench' });
  const params = { name: 'list_tabs', arguments: { session: 'bench' } };
  const direct = [];
  const viaMcp = [];
  for (let i = 0; i < warmup + calls; i++) {
    let start = process.hrtime.bigint();
    const reply = await post(port, body);
    const httpTime = Number(process.hrtime.bigint() - start) / 1e3;
    start = process.hrtime.bigint();
    const line = await mcp.request('tools/call', params);
    const mcpTime = Number(process.hrtime.bigint() - start) / 1e3;
    if (JSON.parse(line).result.content[0].text !== reply) throw new Error(`${line} / ${reply}`);
    if (i >= warmup) {
      direct.push(httpTime);
      viaMcp.push(mcpTime);
    }
  }
  mcp.proc.stdin.end();
  ws.close();
  daemon.kill('SIGTERM');
  await new Promise((resolve) => daemon.on('exit', resolve));
  fs.rmSync(home, { recursive: true, force: true });

  const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
  const row = (name, values) => `${name.padEnd(22)} median ${median(values).toFixed(1)} µs   ` +
    `p90 ${percentile(values, 0.9).toFixed(1)} µs   p99 ${percentile(values, 0.99).toFixed(1)} µs   ` +
    `mean ${mean(values).toFixed(1)} µs`;
  console.log(`${calls} calls each, alternating (after ${warmup} of each to warm up)`);
  console.log(row('HTTP POST /command', direct));
  console.log(row('MCP tools/call', viaMcp));
  const added = median(viaMcp) - median(direct);
  const paired = median(viaMcp.map((t, i) => t - direct[i]));
  console.log(`MCP adds               ${added.toFixed(1)} µs between the medians, ` +
    `${paired.toFixed(1)} µs median of the paired differences (goal: under 200 µs)`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
