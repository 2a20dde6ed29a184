// The extension in Debian's headless Chromium, driven through the real daemon's POST /command
// as an agent would, on fixture pages served here on two origins.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {
  kExtensionId, launchBrowser, command, serveFixtures, startDaemon, freePort, getJson, until, sleep,
} = require('./browser.js');
const fixtures = require('./fixtures.js');

// Resources that live for the whole file, released by the `after` hook.
const cleanups = [];
const scope = { after: (fn) => cleanups.push(fn) };
let env;

async function releaseAll() {
  while (cleanups.length) await cleanups.pop()();
}

test.before(async () => {
  try {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-ext-'));
    scope.after(() => fs.rmSync(home, { recursive: true, force: true }));
    const port = await freePort();
    const daemon = await startDaemon(scope, home, port);
    const cross = await serveFixtures(scope, '127.0.0.2', { '/frame.html': { body: fixtures.framePage } });
    const site = await serveFixtures(scope, '127.0.0.1', fixtures.routes(cross));
    const browser = await launchBrowser(scope, { defaultPort: port });
    await until('the extension to connect', async () => (await getJson(port, '/status'))?.extension_connected, 20000);
    env = { home, port, daemon, site, cross, browser, call: (action, args, session = 'tests') => command(port, { action, args, session }) };
  } catch (err) {
    // The test runner skips `after` when `before` fails; the browser and the daemon must not stay.
    await releaseAll();
    throw err;
  }
});

test.after(releaseAll);

// Each test prints the service worker's console when it fails.
function browserTest(name, body) {
  test(name, async (t) => {
    try {
      await body(t);
    } catch (err) {
      process.stderr.write(`--- service worker console (${name}) ---\n${env?.browser.worker.console.join('\n')}\n`);
      throw err;
    }
  });
}

const ok = (reply) => {
  assert.equal(reply.error, undefined, `tool failed: ${reply.error}`);
  return reply;
};
const page = async (expression, session = 'tests') => ok(await env.call('evaluate', { code: expression }, session)).value;
const refOf = (snapshot, line) => {
  const found = snapshot.split('\n').find((l) => l.includes(line));
  assert.ok(found, `no line with ${line} in\n${snapshot}`);
  return found.match(/\[ref=(@e\d+)\]/)?.[1];
};

browserTest('hello announces the extension, its browser and a stable device id', async () => {
  const status = await getJson(env.port, '/status');
  assert.equal(status.extension_id, kExtensionId);
  assert.equal(status.extension_version, JSON.parse(fs.readFileSync(path.join(__dirname, '../manifest.json'))).version);
  const [browser] = status.browsers;
  assert.equal(browser.name, 'Chromium');
  assert.equal(browser.osPlatform, 'linux');
  assert.match(browser.deviceId, /^[0-9a-f-]{36}$/);
  assert.equal(await env.browser.worker.evaluate('chrome.storage.local.get("deviceId").then((s) => s.deviceId)'), browser.deviceId);
});

browserTest('the port: 17680 by default, and one saved on the options page is taken at once', async (t) => {
  assert.equal(env.browser.shippedDefaultPort, 17680, 'the shipped extension connects to 17680 unless told otherwise');
  const portSetting = () => env.browser.worker.evaluate('chrome.storage.local.get("port").then((s) => s.port ?? null)');
  const connected = async (port) => (await getJson(port, '/status'))?.extension_connected;
  assert.equal(await portSetting(), null, 'the extension reached the test\'s daemon on its default port');

  const otherPort = await freePort();
  const otherHome = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-ext-other-'));
  t.after(() => fs.rmSync(otherHome, { recursive: true, force: true }));
  await startDaemon(t, otherHome, otherPort);
  const options = await env.browser.openPage(`chrome-extension://${kExtensionId}/options.html`);
  const shownPort = () => options.evaluate('document.getElementById("port").value');
  await until('the options page to show the port', async () => (await shownPort()) !== '', 5000);
  assert.equal(await shownPort(), String(env.port));
  // Types `text`, clicks Save and resolves to the message the page shows.
  const save = (text) => options.evaluate(`(() => {
    const status = document.getElementById('status');
    status.textContent = '';
    document.getElementById('port').value = ${JSON.stringify(text)};
    document.getElementById('save').click();
    return new Promise((resolve) => { const look = () => status.textContent ? resolve(status.textContent) : setTimeout(look, 10); look(); });
  })()`);
  for (const wrong of ['0', '65536', '1.5', '']) {
    assert.equal(await save(wrong), 'Enter a whole number from 1 to 65535.', wrong);
  }
  assert.equal(await portSetting(), null, 'nothing wrong was stored');

  assert.equal(await save(String(otherPort)), 'Saved.');
  assert.equal(await portSetting(), otherPort);
  await until('the extension to move to the saved port', () => connected(otherPort), 10000);
  assert.equal(await connected(env.port), false);
  // With the setting removed the default applies again, as at once.
  await env.browser.worker.evaluate('chrome.storage.local.remove("port")');
  await until('the extension to return to its default port', () => connected(env.port), 10000);
  assert.equal(await connected(otherPort), false);
});

browserTest('tabs: navigate, find_tab, list_tabs, close_tab and close_session keep one titled group', async () => {
  const session = 'tabs-task';
  const first = ok(await env.call('navigate', { url: `${env.site}/index.html`, group_title: 'Tab work' }, session));
  assert.equal(first.success, true);
  assert.equal(first.url, `${env.site}/index.html`);
  const second = ok(await env.call('navigate', { url: `${env.site}/other.html`, newTab: true }, session));
  assert.notEqual(second.tabId, first.tabId);
  const reused = ok(await env.call('navigate', { url: `${env.site}/other.html?again` }, session));
  assert.equal(reused.tabId, second.tabId, 'without newTab the current tab is reused');
  // A move within the page answers as soon as it is made, not at the end of the load's limit.
  const before = Date.now();
  assert.equal(ok(await env.call('navigate', { url: `${env.site}/other.html?again#part` }, session)).url, `${env.site}/other.html?again#part`);
  assert.ok(Date.now() - before < 10000, `a fragment took ${Date.now() - before} ms`);

  const groups = await env.browser.worker.evaluate(
    `chrome.tabGroups.query({ title: 'Tab work' }).then(async (gs) => Promise.all(gs.map(async (g) =>
       (await chrome.tabs.query({ groupId: g.id })).map((t) => t.id).sort())))`);
  assert.deepEqual(groups, [[first.tabId, second.tabId].sort()]);

  const listed = ok(await env.call('list_tabs', {}, session)).tabs;
  assert.deepEqual(listed.map((tab) => tab.tabId).sort(), [first.tabId, second.tabId].sort());
  assert.ok(listed.every((tab) => typeof tab.title === 'string' && typeof tab.active === 'boolean'));

  const found = ok(await env.call('find_tab', { url: '/index.html', active: true }, session));
  assert.equal(found.tabId, first.tabId);
  assert.equal(await page('document.title', session), 'Fixture page', 'find_tab made the tab current');
  // Every tab of the browser was searched: list_tabs, which shows the session's own, would not help.
  assert.equal((await env.call('find_tab', { url: 'nowhere.invalid' }, session)).error,
    'No open tab has a URL containing "nowhere.invalid" in any window; navigate to it instead.');

  ok(await env.call('close_tab', {}, session));
  assert.deepEqual(ok(await env.call('list_tabs', {}, session)).tabs.map((tab) => tab.tabId), [second.tabId]);
  assert.deepEqual(ok(await env.call('close_session', {}, session)), { success: true, closed: 1 });
  assert.deepEqual(await env.browser.worker.evaluate(`chrome.tabGroups.query({ title: 'Tab work' })`), []);
  assert.match((await env.call('snapshot', {}, session)).error, /has no open tab; call navigate/);
});

browserTest('snapshot lists roles, names, values and refs across frames and shadow roots', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  const { url, title, snapshot } = ok(await env.call('snapshot'));
  assert.equal(url, `${env.site}/index.html`);
  assert.equal(title, 'Fixture page');
  for (const line of ['- heading "Fixture page" level=1', '- button "Open" [ref=@e', '- link "Other page" [ref=@e',
    '- textbox "Email" value="a@b.example" [ref=@e', '- checkbox "Agree" [checked] [ref=@e',
    '- textbox "Notes" [ref=@e', '- textbox "Editor" value="old text" [ref=@e', '- combobox "Pick" value="Two" [ref=@e',
    '- button "Shadow button" [ref=@e', '- iframe "Same origin"', '- iframe "Cross origin"']) {
    assert.ok(snapshot.includes(line), `missing ${line} in\n${snapshot}`);
  }
  assert.ok(snapshot.includes('- textbox "Password" [ref=@e'));
  assert.ok(!snapshot.includes('hunter2'), 'a password is never shown');
  assert.ok(!snapshot.includes('Hidden'), 'hidden elements are left out');
  // Both frames' buttons, indented under their frame elements.
  const lines = snapshot.split('\n');
  for (const frame of ['Same origin', 'Cross origin']) {
    const at = lines.findIndex((l) => l.includes(`- iframe "${frame}"`));
    const indent = lines[at].search(/\S/);
    assert.match(lines[at + 1], /^\s+- button "Inner button" \[ref=@e\d+\]$/);
    assert.ok(lines[at + 1].search(/\S/) > indent);
  }
  const refs = snapshot.match(/@e\d+/g);
  assert.equal(new Set(refs).size, refs.length, 'refs are unique');
});

browserTest('a page still loading (a frame that never arrives) is read and clicked at once', async (t) => {
  const held = http.createServer(() => {}); // takes requests and never answers them
  await new Promise((resolve) => held.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => { held.closeAllConnections(); held.close(resolve); }));
  ok(await env.call('navigate', { url: `${env.site}/other.html` }));
  await page(`document.body.append(Object.assign(document.createElement('iframe'),
    { src: 'http://127.0.0.1:${held.address().port}/never', title: 'Held' })); true`);
  const { snapshot } = ok(await env.call('snapshot'));
  ok(await env.call('click', { selector: refOf(snapshot, 'button "Open"') }));
  assert.deepEqual((await page('events')).filter((e) => e.type === 'click').map((e) => [e.id, e.trusted]), [['open', true]]);
});

browserTest('the snapshot of a large page stays within 50,000 characters and says what it left out', async () => {
  ok(await env.call('navigate', { url: `${env.site}/large.html` }));
  const { snapshot } = ok(await env.call('snapshot'));
  assert.ok(snapshot.length <= 50000, `${snapshot.length} characters`);
  assert.ok(snapshot.length > 45000, 'the budget is used');
  assert.match(snapshot.split('\n').at(-1), /^- note: about \d+ more nodes were left out to keep the snapshot within 50000 characters$/);
  const last = snapshot.match(/@e(\d+)\]/g).length;
  ok(await env.call('click', { selector: `@e${last}` }), 'the last ref given still works');
});

browserTest('click: trusted at the centre, in both frames, synthetic without geometry, refusing covers (also of a frame) and stale refs', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  const { snapshot } = ok(await env.call('snapshot'));
  const clicked = ok(await env.call('click', { selector: refOf(snapshot, '- button "Open"') }));
  assert.deepEqual(clicked, { success: true, tag: 'button', text: 'Open', mode: 'trusted' });
  ok(await env.call('click', { selector: refOf(snapshot, '- button "Shadow button"') }));
  ok(await env.call('click', { selector: '#far' }));
  const [sameRef, crossRef] = snapshot.split('\n').filter((l) => l.includes('Inner button')).map((l) => l.match(/@e\d+/)[0]);
  ok(await env.call('click', { selector: sameRef }));
  ok(await env.call('click', { selector: crossRef }));
  await until('the frames\' clicks', async () => (await page('events.filter((e) => e.type === "frame-click").length')) === 2, 5000);
  const tiny = ok(await env.call('click', { selector: '#tiny' }));
  assert.equal(tiny.mode, 'synthetic');
  const clicks = await page('events.filter((e) => e.type === "click")');
  assert.deepEqual(clicks.map((e) => [e.id, e.trusted]), [['open', true], ['host', true], ['far', true], ['tiny', false]]);
  // The frames' messages may arrive in either order.
  const frameClicks = await page('events.filter((e) => e.type === "frame-click")');
  assert.deepEqual(frameClicks.map((e) => [e.origin, e.trusted]).sort(), [[env.site, true], [env.cross, true]].sort());

  const covered = await env.call('click', { selector: '#under' });
  assert.match(covered.error, /is covered by div#cover "Cover"/);
  assert.equal(await page('events.some((e) => e.id === "under" || e.id === "cover")'), false, 'nothing else was clicked');
  assert.match((await env.call('click', { selector: '#missing' })).error, /No element matches the CSS selector "#missing"/);
  assert.match((await env.call('click', { selector: '@e9999' })).error, /not in the latest snapshot/);

  const openRef = refOf(snapshot, '- button "Open"');
  ok(await env.call('navigate', { url: `${env.site}/other.html` }));
  assert.match((await env.call('click', { selector: openRef })).error, /take a new snapshot/);
  assert.deepEqual(await page('events'), [], 'the new page saw no click');

  // A frame that an element of the page above lies over.
  ok(await env.call('navigate', { url: `${env.site}/covered-frame.html` }));
  const framed = refOf(ok(await env.call('snapshot')).snapshot, '- button "Inner button"');
  assert.match((await env.call('click', { selector: framed })).error,
    /^The element button#inner "Inner button" is covered by div#frame-cover "Frame cover" at its centre/);
  assert.deepEqual(await page('events'), [], 'neither the cover nor the frame saw a click');
});

browserTest('fill replaces the content of inputs, text areas and editable content as typing would', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  const cases = [['#email', 'new@c.example', 'input'], ['#notes', 'line one', 'textarea'],
    ['#editor', 'fresh text', 'div'], ['#secret', 'p4ss', 'input'], ['#email', '', 'input']];
  for (const [selector, value, tag] of cases) {
    assert.deepEqual(ok(await env.call('fill', { selector, value })), { success: true, tag, mode: 'trusted' }, selector);
    const now = await page(`(() => { const el = document.querySelector('${selector}'); return el.isContentEditable ? el.textContent : el.value; })()`);
    assert.equal(now, value, selector);
  }
  const events = await page('events.filter((e) => e.type !== "click")');
  for (const id of ['email', 'notes', 'editor', 'secret']) {
    const own = events.filter((e) => e.id === id);
    assert.ok(own.some((e) => e.type === 'input' && e.trusted), `${id} saw trusted input`);
    assert.ok(own.some((e) => e.type === 'change'), `${id} saw change`);
  }
  const { snapshot } = ok(await env.call('snapshot'));
  assert.ok(snapshot.includes('- textbox "Notes" value="line one"'));
  assert.match((await env.call('fill', { selector: '#open', value: 'x' })).error, /is not a text field/);
  assert.match((await env.call('fill', { selector: '#email' })).error, /needs the argument "value"/);
});

browserTest('evaluate gives typeof and a JSON value, awaiting promises, and reports exceptions', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  const cases = [
    ['1 + 1', 'number', 2], ['document.title', 'string', 'Fixture page'], ['undefined', 'undefined', null],
    ['null', 'object', null], ['Promise.resolve({ a: [1, "b"] })', 'object', { a: [1, 'b'] }],
    ['NaN', 'number', 'NaN'], ['10n ** 20n', 'bigint', '100000000000000000000'], ['(() => 1)', 'function', '() => 1'],
    ['new Promise((r) => setTimeout(() => r(true), 50))', 'boolean', true], ['({ big: 1n })', 'object', { big: '1' }],
  ];
  for (const [code, type, value] of cases) {
    assert.deepEqual(ok(await env.call('evaluate', { code })), { type, value }, code);
  }
  assert.match((await env.call('evaluate', { code: 'throw new Error("boom")' })).error, /threw: .*boom/);
  assert.match((await env.call('evaluate', { code: 'Promise.reject(new Error("nope"))' })).error, /threw: .*nope/);
});

browserTest('a page\'s dialogs do not stall the tools: alerts are accepted, confirm and prompt cancelled', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  for (const [dialog, answer] of [['alert("hi")', null], ['confirm("Delete it?")', false], ['prompt("Name?", "x")', null]]) {
    await page(`document.getElementById('open').onclick = () => { window.answer = ${dialog}; window.after = true; }`);
    ok(await env.call('click', { selector: '#open' }));
    assert.deepEqual(await page('[window.answer ?? null, window.after]'), [answer, true], dialog);
    await page('delete window.after');
  }
  assert.deepEqual(ok(await env.call('evaluate', { code: 'confirm("From the agent?")' })), { type: 'boolean', value: false });
});

const magic = (file, bytes) => assert.deepEqual([...fs.readFileSync(file).subarray(0, bytes.length)], bytes, file);

browserTest('screenshot and save_as_pdf come back as PNG, JPEG and PDF files', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  const png = ok(await env.call('screenshot', {}));
  magic(png.path, [0x89, 0x50, 0x4e, 0x47]);
  assert.equal(png.format, 'png');
  assert.equal(png.mimeType, 'image/png');
  assert.equal(png.pageTitle, 'Fixture page');
  assert.ok(png.width >= png.viewportWidth && png.viewportWidth > 0, JSON.stringify({ ...png, base64: 0 }));
  const jpeg = ok(await env.call('screenshot', { format: 'jpeg', quality: 50 }));
  magic(jpeg.path, [0xff, 0xd8, 0xff]);
  assert.match(jpeg.path, /\.jpg$/);
  // Headless Chromium draws one image pixel per CSS pixel.
  for (const shot of [png, jpeg]) assert.deepEqual([shot.width, shot.height], [shot.viewportWidth, shot.viewportHeight]);
  const box = await page('(() => { const r = document.querySelector("#open").getBoundingClientRect(); return [r.width, r.height]; })()');
  const element = ok(await env.call('screenshot', { selector: '#open' }));
  assert.deepEqual([element.width, element.height], box.map(Math.round));
  assert.match((await env.call('screenshot', { format: 'gif' })).error, /use "png" or "jpeg"/);

  const pdf = ok(await env.call('save_as_pdf', { paper_format: 'a4', landscape: true, scale: 0.8 }));
  magic(pdf.path, [0x25, 0x50, 0x44, 0x46, 0x2d]);
  assert.equal(pdf.mimeType, 'application/pdf');
  assert.equal(pdf.base64, undefined);
  assert.match((await env.call('save_as_pdf', { paper_format: 'napkin' })).error, /is not known; use one of letter/);
});

browserTest('network records requests with their bodies from start to stop', async () => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  assert.match((await env.call('network', { cmd: 'list' })).error, /call network with cmd "start" first/);
  assert.deepEqual(ok(await env.call('network', { cmd: 'start' })), { success: true, recording: true });
  await page(`fetch('/api/data', { method: 'POST', body: 'question=life', headers: { 'X-Asked': 'by-test' } }).then((r) => r.text())`);
  await page(`fetch('/other.html').then((r) => r.text())`);
  const { requests } = ok(await env.call('network', { cmd: 'list', filter: '/api/' }));
  assert.equal(requests.length, 1);
  assert.deepEqual({ ...requests[0], requestId: undefined },
    { requestId: undefined, url: `${env.site}/api/data`, method: 'POST', status: 200, type: 'Fetch' });
  const detail = ok(await env.call('network', { cmd: 'detail', requestId: requests[0].requestId }));
  assert.equal(detail.request.method, 'POST');
  assert.equal(detail.request.postData, 'question=life');
  assert.equal(detail.request.headers['X-Asked'], 'by-test');
  assert.equal(detail.response.status, 200);
  assert.equal(detail.response.mimeType, 'application/json');
  assert.equal(detail.response.headers['X-Fixture'] ?? detail.response.headers['x-fixture'], 'yes');
  assert.deepEqual(JSON.parse(detail.response.body), { method: 'POST', received: 'question=life', answer: 42 });
  assert.equal(ok(await env.call('network', { cmd: 'list' })).requests.length, 2);
  assert.deepEqual(ok(await env.call('network', { cmd: 'stop' })), { success: true, recording: false });
  await page(`fetch('/api/data').then((r) => r.text())`);
  assert.equal(ok(await env.call('network', { cmd: 'list' })).requests.length, 2, 'nothing recorded after stop');
  assert.match((await env.call('network', { cmd: 'replay' })).error, /is not known/);
});

browserTest('upload sets the files of a file input in the page, a shadow root and both frames, which see input and change; a path the browser cannot read is refused', async (t) => {
  ok(await env.call('navigate', { url: `${env.site}/index.html` }));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-upload-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const files = [['a.txt', 'first'], ['b.bin', 'second!']].map(([name, text]) => {
    fs.writeFileSync(path.join(dir, name), text);
    return path.join(dir, name);
  });
  const { snapshot } = ok(await env.call('snapshot'));
  assert.deepEqual(ok(await env.call('upload', { selector: refOf(snapshot, '- button "Attachments"'), files })),
    { success: true, fileCount: 2 });
  const events = await page('events.filter((e) => e.id === "files")');
  assert.deepEqual(events.map((e) => e.type), ['input', 'change']);
  assert.deepEqual(events[1].files, ['a.txt:5', 'b.bin:7']);
  assert.equal(await page('document.querySelector("#files").getAttributeNames().some((n) => n.startsWith("data-"))'), false,
    'no mark is left on the input');

  ok(await env.call('upload', { selector: refOf(snapshot, '- button "Shadow attachments"'), files: [files[1]] }));
  assert.deepEqual(await page('[...document.querySelector("#host").shadowRoot.querySelector("#shadow-files").files].map((f) => f.name)'),
    ['b.bin'], 'an input in a shadow root');

  // The browser runs the cross-origin frame in a process of its own, the same-origin one in the page's.
  const frameTargets = (await env.browser.devtools.send('Target.getTargets')).targetInfos
    .filter((info) => info.type === 'iframe').map((info) => info.url);
  assert.deepEqual(frameTargets, [`${env.cross}/frame.html`]);
  const frameRefs = snapshot.split('\n').filter((l) => l.includes('- button "Frame attachments"')).map((l) => l.match(/@e\d+/)[0]);
  assert.equal(frameRefs.length, 2);
  for (const [ref, file] of frameRefs.map((r, i) => [r, files[i]])) {
    assert.deepEqual(ok(await env.call('upload', { selector: ref, files: [file] })), { success: true, fileCount: 1 });
  }
  await until('both frames\' change events', async () => (await page('events.filter((e) => e.type === "frame-change").length')) === 2, 5000);
  const frameEvents = await page('events.filter((e) => e.type === "frame-input" || e.type === "frame-change")');
  assert.deepEqual(frameEvents.map((e) => [e.origin, e.type, e.files]).sort(), [
    [env.site, 'frame-input', ['a.txt:5']], [env.site, 'frame-change', ['a.txt:5']],
    [env.cross, 'frame-input', ['b.bin:7']], [env.cross, 'frame-change', ['b.bin:7']],
  ].sort());
  await page('[...document.querySelectorAll("iframe")].forEach((f) => f.contentWindow.postMessage("report-marks", "*"))');
  await until('both frames\' marks', async () => (await page('events.filter((e) => e.type === "frame-marks").length')) === 2, 5000);
  assert.deepEqual((await page('events.filter((e) => e.type === "frame-marks")')).map((e) => e.names), [[], []],
    'no mark is left on the frames\' inputs');

  const missing = path.join(dir, 'missing.txt');
  const empty = path.join(dir, 'empty.txt');
  fs.writeFileSync(empty, '');
  for (const [ref, where] of [['#files', 'the page'], [frameRefs[1], 'the cross-origin frame']]) {
    assert.equal((await env.call('upload', { selector: ref, files: [files[0], missing] })).error,
      `The browser cannot read ${missing}; pass paths of existing, readable files.`, where);
  }
  assert.equal((await page('events.filter((e) => e.id === "files")')).length, 2, 'the page saw no input or change for the refused upload');
  assert.deepEqual(await page('[...document.querySelector("#files").files].map((f) => f.name)'), ['a.txt', 'b.bin'],
    'the refused upload left the input as it was');
  ok(await env.call('upload', { selector: '#files', files: [empty] }));
  assert.deepEqual((await page('events.filter((e) => e.id === "files")')).at(-1).files, ['empty.txt:0'], 'an empty file is readable');
  assert.match((await env.call('upload', { selector: '#open', files })).error, /is not a file input/);
  assert.match((await env.call('upload', { selector: '#files', files: [] })).error, /a list of one or more file paths/);
});

browserTest('a tab in the background takes trusted clicks, typing and captures', async () => {
  const session = 'background-task';
  ok(await env.call('navigate', { url: `${env.site}/index.html`, newTab: true }, session));
  const front = await env.browser.worker.evaluate(`chrome.tabs.create({ url: 'about:blank', active: true }).then((t) => t.id)`);
  try {
    assert.equal(ok(await env.call('click', { selector: '#open' }, session)).mode, 'trusted');
    ok(await env.call('fill', { selector: '#email', value: 'typed in the back' }, session));
    const events = await page('events.filter((e) => e.id === "open" || e.id === "email")', session);
    assert.ok(events.some((e) => e.type === 'click' && e.trusted));
    assert.equal(await page('document.querySelector("#email").value', session), 'typed in the back');
    const shot = ok(await env.call('screenshot', {}, session));
    magic(shot.path, [0x89, 0x50, 0x4e, 0x47]);
    assert.equal(await env.browser.worker.evaluate(`chrome.tabs.get(${front}).then((t) => t.active)`), true,
      'the user\'s tab is in front again');
  } finally {
    await env.browser.worker.evaluate(`chrome.tabs.remove(${front})`);
    ok(await env.call('close_session', {}, session));
  }
});

browserTest('unknown tools, missing arguments and browser pages are refused with a sentence', async () => {
  const session = 'refusals';
  assert.match((await env.call('teleport', {}, session)).error, /^Unknown tool "teleport"; the tools are navigate, find_tab/);
  assert.match((await env.call('navigate', {}, session)).error, /^navigate needs the argument "url"/);
  assert.match((await env.call('navigate', { url: 'not a url' }, session)).error, /is not a full URL/);
  assert.match((await env.call('click', {}, session)).error, /^click needs the argument "selector"/);
  ok(await env.call('navigate', { url: 'chrome://version/' }, session));
  for (const [tool, args] of [['snapshot', {}], ['click', { selector: 'body' }], ['evaluate', { code: '1' }], ['screenshot', {}]]) {
    assert.match((await env.call(tool, args, session)).error, /a page the browser does not let extensions touch/, tool);
  }
  // A tab the browser refuses to move to a data: URL, silently: an error once the load's limit is
  // up, never a success that names the page the tab still shows.
  const data = 'data:text/html,<title>Data</title>';
  assert.match((await env.call('navigate', { url: data }, session)).error, /did not open it in this tab; try it with newTab/);
  assert.equal(ok(await env.call('navigate', { url: data, newTab: true }, session)).url, data);
  ok(await env.call('close_session', {}, session));
});

browserTest('the extension comes back after a daemon restart and after its worker is stopped', async () => {
  const session = 'survivor';
  const { tabId } = ok(await env.call('navigate', { url: `${env.site}/index.html`, group_title: 'Survivor' }, session));

  env.daemon.kill('SIGTERM');
  await until('the daemon to stop', async () => (await getJson(env.port, '/status')) === null, 10000);
  await sleep(1000);
  env.daemon = await startDaemon(scope, env.home, env.port);
  await until('the extension to reconnect', async () => (await getJson(env.port, '/status'))?.extension_connected, 15000);

  const attached = () => env.browser.worker.evaluate(
    `chrome.debugger.getTargets().then((ts) => ts.find((t) => t.tabId === ${tabId})?.attached)`);
  ok(await env.call('evaluate', { code: '1' }, session));
  assert.equal(await attached(), true);
  await env.browser.worker.stop();
  assert.equal((await getJson(env.port, '/status')).extension_connected, false);
  // The call waits in the daemon until the browser's alarm starts the worker again.
  const listed = ok(await env.call('list_tabs', {}, session));
  assert.deepEqual(listed.tabs.map((tab) => tab.tabId), [tabId], 'the session survived the worker');
  await until('the new worker to end the old attachment', async () => !(await attached()), 5000);
  assert.equal(await page('document.title', session), 'Fixture page');
  ok(await env.call('navigate', { url: `${env.site}/other.html`, newTab: true }, session));
  const grouped = await env.browser.worker.evaluate(
    `chrome.tabGroups.query({ title: 'Survivor' }).then(async ([g]) => (await chrome.tabs.query({ groupId: g.id })).length)`);
  assert.equal(grouped, 2, 'the new tab joined the group found again by its title');
  ok(await env.call('close_session', {}, session));
});

browserTest('the debugger is detached a minute after the last call that needed it', async () => {
  const session = 'idle-debugger';
  const { tabId } = ok(await env.call('navigate', { url: `${env.site}/index.html` }, session));
  const attached = () => env.browser.worker.evaluate(
    `chrome.debugger.getTargets().then((ts) => ts.find((t) => t.tabId === ${tabId})?.attached)`);
  assert.equal(await attached(), false, 'navigate needs no debugger');
  ok(await env.call('evaluate', { code: '1' }, session));
  const since = Date.now();
  assert.equal(await attached(), true);
  await sleep(50000);
  assert.equal(await attached(), true, 'still attached before the minute is over');
  await until('the debugger to detach', async () => !(await attached()), 30000);
  assert.ok(Date.now() - since >= 59000, `detached after ${Date.now() - since} ms`);
  ok(await env.call('close_session', {}, session));
});
