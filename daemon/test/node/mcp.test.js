// velto-tabrelay mcp driven by the Model Context Protocol's official TypeScript SDK (and, for
// lines no SDK would send, by raw writes), against a real daemon and an extension on `ws`.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { McpError } = require('@modelcontextprotocol/sdk/types.js');
const {
  tabrelay, sleep, freePort, tempHome, until, startDaemon, stopDaemon, fakeExtension, connectMcp,
} = require('./tabrelay.js');

const kTools = ['navigate', 'find_tab', 'snapshot', 'click', 'fill', 'evaluate', 'screenshot',
  'network', 'upload', 'save_as_pdf', 'list_tabs', 'close_tab', 'close_session'];
// A 1×1 PNG.
const kPng = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// A daemon with an extension answering through `answer`, and an MCP client on it.
async function bridge(t, answer, args = []) {
  const home = tempHome(t);
  const port = await freePort();
  await startDaemon(t, home, port);
  const extension = fakeExtension(t, port, answer);
  await extension.registered();
  const mcp = await connectMcp(t, { home, port, args });
  return { home, port, extension, ...mcp };
}

const echo = async (payload) => ({ data: { echo: payload } });

test('initialize names the server; tools/list gives every browser tool with its schema', async (t) => {
  const { client } = await bridge(t, echo);
  assert.equal(client.getServerVersion().name, 'velto-tabrelay');
  assert.deepEqual(client.getServerCapabilities().tools, { listChanged: false });
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), kTools);
  for (const tool of tools) {
    assert.ok(tool.description.length > 20, tool.name);
    assert.equal(tool.inputSchema.type, 'object');
    assert.deepEqual(tool.inputSchema.properties.session.type, 'string', tool.name);
  }
  const schema = Object.fromEntries(tools.map((tool) => [tool.name, tool.inputSchema]));
  const cases = [
    ['navigate', ['url'], { url: 'string', newTab: 'boolean', group_title: 'string' }],
    ['find_tab', ['url'], { url: 'string', active: 'boolean' }],
    ['click', ['selector'], { selector: 'string' }],
    ['fill', ['selector', 'value'], { selector: 'string', value: 'string' }],
    ['evaluate', ['code'], { code: 'string' }],
    ['screenshot', undefined, { format: 'string', quality: 'integer', selector: 'string' }],
    ['network', ['cmd'], { cmd: 'string', filter: 'string', requestId: 'string' }],
    ['upload', ['selector', 'files'], { selector: 'string', files: 'array' }],
    ['save_as_pdf', undefined, { paper_format: 'string', landscape: 'boolean', scale: 'number' }],
    ['snapshot', undefined, {}],
  ];
  for (const [name, required, types] of cases) {
    assert.deepEqual(schema[name].required, required, name);
    const { session, ...own } = schema[name].properties;
    assert.deepEqual(Object.fromEntries(Object.entries(own).map(([k, v]) => [k, v.type])), types, name);
  }
  assert.deepEqual(schema.screenshot.properties.format.enum, ['png', 'jpeg']);
  assert.deepEqual(schema.network.properties.cmd.enum, ['start', 'stop', 'list', 'detail']);
  assert.deepEqual(schema.upload.properties.files.items, { type: 'string' });
});

test('a tool call reaches the extension and its result comes back as text', async (t) => {
  const { client, extension } = await bridge(t, async (payload) =>
    ({ data: { success: true, url: payload.args?.url, tabId: 7, note: 'é <b>' } }));
  const first = await client.callTool({ name: 'navigate', arguments: { url: 'https://a.example/', newTab: true } });
  assert.equal(first.isError, false);
  assert.deepEqual(first.content, [{ type: 'text', text: '{"success":true,"url":"https://a.example/","tabId":7,"note":"é <b>"}' }]);
  await client.callTool({ name: 'list_tabs', arguments: {} });
  await client.callTool({ name: 'list_tabs', arguments: { session: 'task-b' } });
  const [navigate, listDefault, listNamed] = extension.calls;
  assert.deepEqual(navigate.args, { newTab: true, url: 'https://a.example/' });
  assert.equal(navigate.name, 'navigate');
  assert.match(navigate.session, /^mcp-\d+-[0-9a-f]{8}$/);
  assert.equal(listDefault.session, navigate.session, 'one session per server process');
  assert.equal(listNamed.session, 'task-b');
});

test('an error from the extension is a tool result with isError', async (t) => {
  const { client } = await bridge(t, async () => ({ error: 'no element matches @e9' }));
  const result = await client.callTool({ name: 'click', arguments: { selector: '@e9' } });
  assert.deepEqual(result, { content: [{ type: 'text', text: 'no element matches @e9' }], isError: true });
});

test('a screenshot comes back as image content, or above the limit as its path', async (t) => {
  const answer = async (payload) =>
    ({ data: { base64: kPng, format: payload.args?.format ?? 'png', width: 1, height: 1 } });
  const { client, home, port } = await bridge(t, answer);
  const captures = path.join(home, '.velto-tabrelay', 'captures');
  const bytes = Buffer.from(kPng, 'base64');

  for (const [format, mimeType, ext] of [['png', 'image/png', '.png'], ['jpeg', 'image/jpeg', '.jpg']]) {
    const result = await client.callTool({ name: 'screenshot', arguments: { format } });
    assert.equal(result.isError, false);
    const [image, text] = result.content;
    assert.deepEqual(image, { type: 'image', data: kPng, mimeType });
    const reply = JSON.parse(text.text);
    assert.equal(reply.base64, undefined, 'the image is not repeated as text');
    assert.equal(path.dirname(reply.path), captures);
    assert.equal(path.extname(reply.path), ext);
    assert.equal(reply.width, 1);
    assert.deepEqual(fs.readFileSync(reply.path), bytes);
  }

  const small = await connectMcp(t, { home, port, args: ['--max-image-bytes', String(bytes.length - 1)] });
  const result = await small.client.callTool({ name: 'screenshot', arguments: {} });
  assert.equal(result.isError, false);
  assert.equal(result.content.length, 1);
  const { type, text } = result.content[0];
  assert.equal(type, 'text');
  const file = text.match(/ (\/\S+\.png) \((\d+) bytes/);
  assert.ok(file, text);
  assert.equal(path.dirname(file[1]), captures);
  assert.equal(Number(file[2]), bytes.length);
  assert.deepEqual(fs.readFileSync(file[1]), bytes);
});

test('calls run side by side: a slow one holds up neither another call nor tools/list', async (t) => {
  let releaseSlow;
  const slowReleased = new Promise((resolve) => { releaseSlow = resolve; });
  const { client, extension } = await bridge(t, async (payload) => {
    if (payload.args?.url === 'https://slow.example/') await slowReleased;
    return { data: { url: payload.args?.url ?? null } };
  });
  const slow = client.callTool({ name: 'navigate', arguments: { url: 'https://slow.example/' } });
  await until('the slow call at the extension', () => extension.calls.length === 1);
  const { tools } = await client.listTools();
  assert.equal(tools.length, kTools.length);
  const quick = await client.callTool({ name: 'find_tab', arguments: { url: 'https://quick.example/' } });
  assert.equal(quick.content[0].text, '{"url":"https://quick.example/"}');
  releaseSlow();
  assert.equal((await slow).content[0].text, '{"url":"https://slow.example/"}');
});

test('bad arguments: the tool says what to correct; an unknown tool is invalid params', async (t) => {
  const { client, extension } = await bridge(t, echo);
  const cases = [
    ['navigate', {}, /missing required argument "url"/],
    ['find_tab', { active: true }, /missing required argument "url"/],
    ['navigate', { url: 'https://a.example/', newTab: 'yes' }, /"newTab" must be true or false/],
    ['screenshot', { format: 'gif' }, /"format" must be one of "png" "jpeg"/],
    ['screenshot', { quality: 50.5 }, /"quality" must be a whole number/],
    ['upload', { selector: '#f', files: ['/a', 3] }, /"files" must be a list of strings/],
    ['list_tabs', { session: 42 }, /"session" must be a string/],
  ];
  for (const [name, args, problem] of cases) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, name);
    assert.match(result.content[0].text, problem);
  }
  await assert.rejects(client.callTool({ name: 'open_window', arguments: {} }),
    (err) => err instanceof McpError && err.code === -32602 && /Unknown tool: open_window/.test(err.message));
  assert.equal(extension.calls.length, 0, 'nothing reached the browser');
});

test('a cancelled call abandons its request to the daemon and gets no response', async (t) => {
  // A stand-in daemon that never answers /command, to see the request's connection close.
  const seen = { requests: 0, closed: 0 };
  const daemon = http.createServer((req) => {
    seen.requests++;
    req.socket.on('close', () => { seen.closed++; });
  });
  await new Promise((resolve) => daemon.listen(0, '127.0.0.1', resolve));
  t.after(() => { daemon.closeAllConnections(); daemon.close(); });
  const { client, errors } = await connectMcp(t, { home: tempHome(t), port: daemon.address().port });

  const controller = new AbortController();
  const call = client.callTool({ name: 'snapshot', arguments: {} }, undefined, { signal: controller.signal });
  await until('the request at the daemon', () => seen.requests === 1);
  controller.abort('no longer needed');
  await assert.rejects(call);
  await until('the abandoned connection', () => seen.closed === 1);
  await client.ping();
  await sleep(100);
  assert.deepEqual(errors, [], 'no response for the cancelled request');
});

test('no daemon: the first call starts it, once, and says so on standard error', async (t) => {
  const home = tempHome(t);
  const port = await freePort();
  t.after(() => stopDaemon(home, port));
  const extension = fakeExtension(t, port, echo);
  const { client, stderr } = await connectMcp(t, { home, port });
  const results = await Promise.all(['https://one.example/', 'https://two.example/'].map(
    (url) => client.callTool({ name: 'navigate', arguments: { url } })));
  for (const result of results) assert.equal(result.isError, false, result.content[0].text);
  assert.equal(extension.calls.length, 2);
  assert.equal(stderr().match(/starting it/g)?.length, 1, stderr());
  assert.match(stderr(), /velto Tabrelay daemon started \(pid \d+\)/);
  assert.ok(fs.existsSync(path.join(home, '.velto-tabrelay', 'velto-tabrelay.pid')));
});

test('a daemon that the server started and that exits is reaped while the server runs on', async (t) => {
  const home = tempHome(t);
  const port = await freePort();
  t.after(() => stopDaemon(home, port));
  fakeExtension(t, port, echo);
  const { client, stderr } = await connectMcp(t, { home, port });
  const result = await client.callTool({ name: 'list_tabs', arguments: {} });
  assert.equal(result.isError, false, result.content[0].text);
  const pid = Number(stderr().match(/daemon started \(pid (\d+)\)/)[1]);
  stopDaemon(home, port);
  // A child nobody waits for stays in the process table as a zombie ("Z").
  const state = () => {
    try {
      return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '')[0];
    } catch {
      return 'gone';
    }
  };
  await until('the daemon reaped', () => state() === 'gone', 10000).catch(() => {
    assert.fail(`the daemon's process is still there in state ${state()}`);
  });
  await client.ping();
});

test('a daemon that cannot be started is a tool error that says what to do', async (t) => {
  const home = path.join(tempHome(t), 'file');
  fs.writeFileSync(home, '');  // no install folder can be made below a file
  const port = await freePort();
  const { client, stderr } = await connectMcp(t, { home, port });
  const result = await client.callTool({ name: 'list_tabs', arguments: {} });
  assert.equal(result.isError, true);
  assert.match(result.content[0].text, /does not answer and could not be started.*velto-tabrelay start/);
  assert.match(stderr(), /cannot create install dir/);
});

test('malformed lines get error responses and never end the server', async (t) => {
  const proc = spawn(tabrelay, ['mcp', '--port', String(await freePort())], {
    env: { ...process.env, HOME: tempHome(t) },
  });
  let out = '';
  proc.stdout.on('data', (chunk) => { out += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const rpc = (id, method, params) => JSON.stringify({ jsonrpc: '2.0', id, method, params });
  const error = (id, code) => ({ id, code });
  const cases = [
    ['not json', error(null, -32700)],
    ['{"jsonrpc":"2.0","id":1,"method":"ping"', error(null, -32700)],
    [Buffer.from([0x7b, 0xff, 0xfe, 0x7d]), error(null, -32700)],
    ['[]', error(null, -32600)],
    ['[' + rpc(2, 'ping') + ']', error(null, -32600)],
    ['"ping"', error(null, -32600)],
    ['{"jsonrpc":"2.0","id":3}', error(3, -32600)],
    ['{"jsonrpc":"1.0","id":4,"method":"ping"}', error(4, -32600)],
    ['{"id":5,"method":"ping"}', error(5, -32600)],
    ['{"jsonrpc":"2.0","id":{"a":1},"method":"ping"}', error(null, -32600)],
    ['{"jsonrpc":"2.0","id":1.5,"method":"ping"}', error(null, -32600)],
    ['{"jsonrpc":"2.0","id":6,"method":7}', error(6, -32600)],
    [rpc(7, 'resources/list'), error(7, -32601)],
    [rpc(8, 'tools/call', { name: 'navigate', arguments: [1] }), error(8, -32602)],
    [rpc(9, 'tools/call', { arguments: {} }), error(9, -32602)],
    [rpc(10, 'tools/call', 'navigate'), error(10, -32602)],
    [rpc(11, 'initialize', {}), error(11, -32602)],
    ['{"jsonrpc":"2.0","method":"notifications/initialized"}', null],
    ['{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}}', null],
    ['{"jsonrpc":"2.0","id":12,"result":{}}', null],
    ['', null],
    ['   \r', null],
    [rpc(13, 'initialize', { protocolVersion: '2024-11-05' }), { id: 13, version: '2024-11-05' }],
    [rpc(14, 'initialize', { protocolVersion: '2025-03-26' }), { id: 14, version: '2025-03-26' }],
    [rpc(15, 'initialize', { protocolVersion: '1999-01-01' }), { id: 15, version: '2025-06-18' }],
    [rpc('p', 'ping'), { id: 'p', result: {} }],
    [rpc(-1, 'ping', null), { id: -1, result: {} }],
  ];
  // The last line ends with the input instead of a newline.
  cases.push([rpc('last', 'ping'), { id: 'last', result: {} }]);
  proc.stdin.write(Buffer.concat(cases.map(([line]) => Buffer.from(line)).flatMap(
    (line, i) => (i + 1 < cases.length ? [line, Buffer.from('\n')] : [line]))));
  proc.stdin.end();
  assert.equal(await exited, 0);

  const replies = out.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  const expected = cases.map(([, reply]) => reply).filter((reply) => reply !== null);
  assert.equal(replies.length, expected.length, out);
  replies.forEach((reply, i) => {
    const want = expected[i];
    assert.equal(reply.jsonrpc, '2.0');
    assert.deepEqual(reply.id, want.id, JSON.stringify(reply));
    if (want.code) assert.equal(reply.error.code, want.code, JSON.stringify(reply));
    if (want.version) assert.equal(reply.result.protocolVersion, want.version);
    if (want.result) assert.deepEqual(reply.result, want.result);
  });
});

test('a bad --max-image-bytes is a usage error', () => {
  const cases = [
    [['--max-image-bytes', 'x'], /invalid value "x" for flag -max-image-bytes/],
    [['-max-image-bytes=-1'], /invalid value "-1" for flag -max-image-bytes/],
    [['--max-image-bytes'], /flag needs an argument: -max-image-bytes/],
  ];
  for (const [args, message] of cases) {
    const run = spawnSync(tabrelay, ['mcp', ...args], { input: '', encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.equal(run.stdout, '');
    assert.match(run.stderr, message);
    assert.match(run.stderr, /usage: velto-tabrelay mcp \[--port N\] \[--max-image-bytes N\]/);
  }
});
