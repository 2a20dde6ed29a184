// velto-cu-helper mcp driven by the Model Context Protocol's official TypeScript SDK (and, for
// lines no SDK would send, by raw writes) on a simulated desktop described by a scene file.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { McpError } = require('@modelcontextprotocol/sdk/types.js');
const { tempHome, connectStdio } = require('../../../common/testing/node/mcp_support.js');

const helper = process.env.HELPER_PATH;
if (!helper) throw new Error('HELPER_PATH names the velto-cu-helper executable');
const kScene = path.join(__dirname, '..', 'scenes', 'click_controls.json');
const kApp = 'com.example.app';

const kTools = ['ping', 'permissions', 'frontmost', 'list_apps', 'resolve_app', 'list_windows',
  'capture_window', 'ax_summary', 'click', 'type', 'key', 'scroll', 'menu', 'open_app',
  'capture_display', 'drag', 'read_clipboard', 'write_clipboard', 'bring_to_space',
  'display_move', 'display_click', 'display_mouse_down', 'display_mouse_up', 'display_drag',
  'display_scroll', 'display_type', 'display_key', 'cursor_position'];

function environment(home, scene = kScene) {
  return { HOME: home, PATH: process.env.PATH, VELTO_SIM_SCENE: scene };
}

// An SDK client on `velto-cu-helper mcp` for the scene.
async function connect(t, { args = [], scene = kScene, home = tempHome(t) } = {}) {
  const mcp = await connectStdio(t, { command: helper, args: ['mcp', ...args], env: environment(home, scene) });
  return { home, ...mcp };
}

// The reply JSON of a successful call (its last text content).
function replyOf(result) {
  assert.equal(result.isError, false, JSON.stringify(result.content));
  return JSON.parse(result.content.at(-1).text);
}

// The width and height a PNG's header states.
function pngSize(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

test('initialize names the server; tools/list gives every command with its schema', async (t) => {
  const { client } = await connect(t);
  assert.equal(client.getServerVersion().name, 'velto-cu-helper');
  const instructions = client.getInstructions();
  assert.match(instructions, /background/);
  assert.match(instructions, /ax_summary and capture_window/);

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), kTools);
  for (const tool of tools) {
    assert.ok(tool.description.length > 20, tool.name);
    assert.equal(tool.inputSchema.type, 'object', tool.name);
  }
  const schema = (name) => tools.find((tool) => tool.name === name).inputSchema;
  const click = schema('click');
  assert.deepEqual(Object.keys(click.properties).sort(),
    ['allow_raw', 'bundleId', 'button', 'count', 'target', 'windowId', 'x', 'y']);
  assert.deepEqual(click.required, ['bundleId']);
  assert.match(click.properties.x.description, /window-local pixels/);
  assert.deepEqual(click.properties.target.enum, ['focused']);
  assert.equal(schema('type').properties.mode.type, 'string');
  assert.deepEqual(schema('drag').required, ['bundleId', 'to_x', 'to_y']);
  assert.equal(schema('capture_display').properties.include_bundle_ids.items.type, 'string');
  assert.equal(schema('menu').properties.list.type, undefined, 'list takes any value');
  assert.deepEqual(Object.keys(schema('display_key').properties).sort(), ['combo', 'hold_ms', 'repeat']);
  assert.equal(schema('ping').required, undefined);
  // Every tool is a command of the table: none is unknown to it.
  for (const { name } of tools) {
    const result = await client.callTool({ name, arguments: {} });
    if (result.isError) assert.notEqual(JSON.parse(result.content[0].text).code, 'unknown_command', name);
  }
  for (const name of ['ax_summary', 'capture_window', 'click']) {
    assert.match(tools.find((tool) => tool.name === name).description, /background|first|window-local/);
  }
});

test('a call of each command family runs it on the desktop and returns its reply', async (t) => {
  const { client } = await connect(t);
  const cases = [
    ['ping', {}, (r) => assert.deepEqual(r, { pong: true, version: '0.1.0' })],
    ['permissions', {}, (r) => assert.equal(r.accessibility, true)],
    ['list_apps', { limit: 1 }, (r) => assert.equal(r.apps.length, 1)],
    ['resolve_app', { app: 'App' }, (r) => assert.equal(r.bundleId, kApp)],
    ['list_windows', { bundleId: kApp }, (r) => assert.equal(r.windows[0].window_id, 11)],
    ['ax_summary', { bundleId: kApp }, (r) => assert.equal(r.elements[0].title, 'OK')],
    ['click', { bundleId: kApp, x: 80, y: 40 }, (r) => assert.deepEqual([r.path, r.op, r.title], ['ax', 'AXPress', 'OK'])],
    ['type', { bundleId: kApp, x: 40, y: 210, text: 'hi' }, (r) => assert.equal(r.role, 'AXTextField')],
    ['key', { bundleId: kApp, combo: 'return' }, (r) => assert.equal(r.op, 'key')],
    ['scroll', { bundleId: kApp, x: 40, y: 40, dy: 1 }, (r) => assert.equal(r.op, 'scroll')],
    ['drag', { bundleId: kApp, x: 40, y: 40, to_x: 60, to_y: 60 }, (r) => assert.equal(r.op, 'drag')],
    ['open_app', { bundleId: kApp }, (r) => assert.equal(r.was_running, true)],
    ['write_clipboard', { text: 'über' }, (r) => assert.equal(r.ok, true)],
    ['read_clipboard', {}, (r) => assert.equal(r.text, 'über')],
    ['display_click', { x: 5, y: 5 }, (r) => assert.deepEqual(r, { button: 'left', count: 1, ok: true })],
    ['display_type', { text: 'ab' }, (r) => assert.equal(r.graphemes, 2)],
    ['cursor_position', {}, (r) => assert.equal(typeof r.x, 'number')],
  ];
  for (const [name, args, check] of cases) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.content.length, 1, name);
    check(replyOf(result));
  }
});

test('a failure is a tool result with isError, its code and message', async (t) => {
  const { client } = await connect(t);
  const cases = [
    ['list_windows', { bundleId: 'com.example.nope' }, 'app_not_running', 'com.example.nope is not running'],
    ['list_windows', {}, 'bad_args', 'bundleId required'],
    ['menu', { bundleId: kApp, list: true }, 'menu_unavailable', /no menu bar/],
    ['click', { bundleId: kApp, x: 'ten', y: 10 }, 'bad_args', /x,y \(window-local px\)/],
  ];
  for (const [name, args, code, message] of cases) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, name);
    const failure = JSON.parse(result.content[0].text);
    assert.equal(failure.code, code);
    if (message instanceof RegExp) assert.match(failure.error, message);
    else assert.equal(failure.error, message);
  }
  await assert.rejects(client.callTool({ name: 'nope', arguments: {} }),
    (err) => err instanceof McpError && err.code === -32602 && /Unknown tool: nope/.test(err.message));
});

test('captures come back as PNG images with their reply, above the limit as a private file', async (t) => {
  const { client } = await connect(t);
  for (const [name, args] of [['capture_window', { bundleId: kApp }], ['capture_display', {}]]) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, false);
    const [image, text] = result.content;
    assert.equal(image.type, 'image');
    assert.equal(image.mimeType, 'image/png');
    const reply = JSON.parse(text.text);
    assert.equal(reply.png_base64, undefined);
    assert.deepEqual(pngSize(Buffer.from(image.data, 'base64')), { width: reply.width, height: reply.height });
  }

  const small = await connect(t, { args: ['--max-image-bytes', '100'] });
  const result = await small.client.callTool({ name: 'capture_window', arguments: { bundleId: kApp } });
  assert.equal(result.isError, false);
  assert.deepEqual(result.content.map((item) => item.type), ['text', 'text']);
  const saved = result.content[0].text.match(/^Capture saved to (\S+) \((\d+) bytes, above the limit of 100 bytes/);
  assert.ok(saved, result.content[0].text);
  const folder = path.join(small.home, '.velto-cu-helper', 'captures');
  assert.equal(path.dirname(saved[1]), folder);
  assert.equal(fs.statSync(folder).mode & 0o777, 0o700);
  assert.equal(fs.statSync(saved[1]).mode & 0o777, 0o600);
  const bytes = fs.readFileSync(saved[1]);
  assert.equal(bytes.length, Number(saved[2]));
  const reply = JSON.parse(result.content[1].text);
  assert.deepEqual(pngSize(bytes), { width: reply.width, height: reply.height });
  assert.equal(reply.png_base64, undefined);

  // A captures folder others may enter is not written to.
  fs.chmodSync(folder, 0o755);
  const refused = await small.client.callTool({ name: 'capture_window', arguments: { bundleId: kApp } });
  assert.equal(refused.isError, true);
  assert.match(refused.content[0].text, /could not be saved: .* is not a private folder/);
});

test('calls run one at a time in arrival order; a cancelled waiting call never runs', async (t) => {
  // Captures take 800 ms here, so later calls wait behind one.
  const home = tempHome(t);
  const scene = path.join(home, 'slow_capture.json');
  fs.writeFileSync(scene, JSON.stringify({
    ...JSON.parse(fs.readFileSync(kScene, 'utf8')), capture: { outcome: 'image', delayMs: 800 } }));
  const { client, errors } = await connect(t, { scene, home });

  const order = [];
  const capture = client.callTool({ name: 'capture_window', arguments: { bundleId: kApp } })
    .then((result) => { order.push('capture'); return result; });
  const controller = new AbortController();
  const dropped = client.callTool({ name: 'write_clipboard', arguments: { text: 'dropped' } },
    undefined, { signal: controller.signal });
  const read = client.callTool({ name: 'read_clipboard', arguments: {} })
    .then((result) => { order.push('read'); return result; });
  controller.abort('no longer needed');
  await assert.rejects(dropped);
  assert.equal((await capture).isError, false);
  assert.equal(replyOf(await read).text, '', 'the cancelled write never ran');
  assert.deepEqual(order, ['capture', 'read']);
  await client.ping();
  assert.deepEqual(errors, [], 'no response for the cancelled request');
});

// Runs `velto-cu-helper mcp` with `input` as its whole standard input; its exit code and the
// JSON lines it wrote.
function runRaw(t, input) {
  const proc = spawn(helper, ['mcp'], { env: environment(tempHome(t)) });
  let out = '';
  proc.stdout.on('data', (chunk) => { out += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  proc.stdin.end(input);
  return exited.then((code) => ({
    code, replies: out.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line)),
  }));
}

const rpc = (id, method, params) => JSON.stringify({ jsonrpc: '2.0', id, method, params });

test('malformed lines get error responses and never end the server', async (t) => {
  const error = (id, code) => ({ id, code });
  const cases = [
    ['not json', error(null, -32700)],
    ['{"jsonrpc":"2.0","id":1,"method":"ping"', error(null, -32700)],
    [Buffer.from([0x7b, 0xff, 0xfe, 0x7d]), error(null, -32700)],
    ['[]', error(null, -32600)],
    ['"ping"', error(null, -32600)],
    ['{"jsonrpc":"2.0","id":3}', error(3, -32600)],
    ['{"jsonrpc":"1.0","id":4,"method":"ping"}', error(4, -32600)],
    ['{"jsonrpc":"2.0","id":1.5,"method":"ping"}', error(null, -32600)],
    [rpc(7, 'resources/list'), error(7, -32601)],
    [rpc(8, 'tools/call', { name: 'ping', arguments: [1] }), error(8, -32602)],
    [rpc(9, 'tools/call', { arguments: {} }), error(9, -32602)],
    [rpc(10, 'tools/call', { name: 'open_window' }), error(10, -32602)],
    [rpc(11, 'initialize', {}), error(11, -32602)],
    ['{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}}', null],
    ['{"jsonrpc":"2.0","id":12,"result":{}}', null],
    ['   \r', null],
    [rpc(13, 'initialize', { protocolVersion: '2024-11-05' }), { id: 13, version: '2024-11-05' }],
    [rpc('p', 'ping'), { id: 'p', result: {} }],
  ];
  const input = Buffer.concat(cases.flatMap(([line]) => [Buffer.from(line), Buffer.from('\n')]));
  const { code, replies } = await runRaw(t, input);
  assert.equal(code, 0);
  const expected = cases.map(([, reply]) => reply).filter((reply) => reply !== null);
  assert.equal(replies.length, expected.length, JSON.stringify(replies));
  replies.forEach((reply, i) => {
    const want = expected[i];
    assert.equal(reply.jsonrpc, '2.0');
    assert.deepEqual(reply.id, want.id, JSON.stringify(reply));
    if (want.code) assert.equal(reply.error.code, want.code, JSON.stringify(reply));
    if (want.version) assert.equal(reply.result.protocolVersion, want.version);
    if (want.result) assert.deepEqual(reply.result, want.result);
  });
});

test('end of input: the calls that came before it are answered in order, then the server exits', async (t) => {
  const calls = [
    rpc(1, 'tools/call', { name: 'write_clipboard', arguments: { text: 'kept' } }),
    rpc(2, 'tools/call', { name: 'capture_window', arguments: { bundleId: kApp } }),
    rpc(3, 'tools/call', { name: 'read_clipboard', arguments: {} }),
  ];
  // The last line ends with the input instead of a newline.
  const { code, replies } = await runRaw(t, calls.join('\n'));
  assert.equal(code, 0);
  assert.deepEqual(replies.map((reply) => reply.id), [1, 2, 3]);
  assert.equal(JSON.parse(replies[2].result.content[0].text).text, 'kept');
});

test('a bad option is a usage error', () => {
  for (const args of [['--max-image-bytes', 'x'], ['-max-image-bytes=-1'], ['--max-image-bytes'], ['--port', '1']]) {
    const run = spawnSync(helper, ['mcp', ...args], { input: '', encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.match(run.stderr, /usage: velto-cu-helper mcp \[--max-image-bytes N\]/);
    assert.equal(run.stdout, '');
  }
});
