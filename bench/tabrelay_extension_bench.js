// Time per tool call through the daemon to the real extension in headless Chromium, beside the
// same call answered at once by a bare echo extension on `ws` (that figure is the daemon's own
// share plus one loopback HTTP request), in one run, the two alternating; then the size of a
// snapshot of a large page and the time of an upload there.
// Usage: node bench/tabrelay_extension_bench.js build/daemon/velto-tabrelay [calls]
'use strict';
const fs = require('node:fs');
const path = require('node:path');

process.env.TABRELAY_PATH = path.resolve(process.argv[2] ?? 'build/daemon/velto-tabrelay');
const calls = Number(process.argv[3] ?? 200);
const { fakeExtension, tempHome } = require('../daemon/test/node/tabrelay.js');
const {
  launchBrowser, command, serveFixtures, startDaemon, freePort, getJson, until,
} = require('../extension/test/browser.js');
const fixtures = require('../extension/test/fixtures.js');

const cleanups = [];
const scope = { after: (fn) => cleanups.push(fn) };

async function timeCalls(port, body, count) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    const reply = await command(port, body);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (reply?.error) throw new Error(`${body.action}: ${reply.error}`);
  }
  return times;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.9)];
const ms = (x) => x.toFixed(2);

async function main() {
  const echoPort = await freePort();
  await startDaemon(scope, tempHome(scope), echoPort);
  const echo = fakeExtension(scope, echoPort, async () => ({ data: { success: true, tabs: [] } }));
  await echo.registered();

  const realPort = await freePort();
  await startDaemon(scope, tempHome(scope), realPort);
  const cross = await serveFixtures(scope, '127.0.0.2', { '/frame.html': { body: fixtures.framePage } });
  const site = await serveFixtures(scope, '127.0.0.1', fixtures.routes(cross));
  const browser = await launchBrowser(scope, { defaultPort: realPort });
  await until('the extension', async () => (await getJson(realPort, '/status'))?.extension_connected, 20000);
  const session = 'bench';
  const nav = await command(realPort, { action: 'navigate', args: { url: `${site}/index.html` }, session });
  if (nav.error) throw new Error(nav.error);

  const cases = [
    ['list_tabs', {}],
    ['evaluate', { code: '1 + 1' }],
    ['snapshot', {}],
    ['click', { selector: '#open' }],
    ['fill', { selector: '#email', value: 'bench@example.com' }],
    ['screenshot', {}],
  ];
  const echoBody = { action: 'list_tabs', args: {}, session };
  await timeCalls(echoPort, echoBody, 50);
  console.log(`calls per tool: ${calls} (screenshot: ${Math.ceil(calls / 4)})`);
  console.log('| tool | extension median (ms) | extension p90 (ms) | echo median (ms) | echo p90 (ms) |');
  console.log('|---|---|---|---|---|');
  for (const [action, args] of cases) {
    const count = action === 'screenshot' ? Math.ceil(calls / 4) : calls;
    const body = { action, args, session };
    await timeCalls(realPort, body, 5);
    const real = [];
    const bare = [];
    for (let i = 0; i < count; i++) {
      real.push(...await timeCalls(realPort, body, 1));
      bare.push(...await timeCalls(echoPort, { ...echoBody, action }, 1));
    }
    console.log(`| \`${action}\` | ${ms(median(real))} | ${ms(p90(real))} | ${ms(median(bare))} | ${ms(p90(bare))} |`);
  }

  // upload into the top page's file input and into those of both frames, the cross-origin one
  // through the frame's own DevTools session.
  const file = path.join(tempHome(scope), 'upload.txt');
  fs.writeFileSync(file, 'bench');
  const { snapshot: text } = await command(realPort, { action: 'snapshot', args: {}, session });
  const [sameFrame, crossFrame] = text.split('\n').filter((l) => l.includes('"Frame attachments"')).map((l) => l.match(/@e\d+/)[0]);
  for (const [where, selector] of [['the top page', '#files'], ['the same-origin frame', sameFrame], ['the cross-origin frame', crossFrame]]) {
    const times = await timeCalls(realPort, { action: 'upload', args: { selector, files: [file] }, session }, Math.ceil(calls / 4));
    console.log(`| \`upload\` into ${where} | ${ms(median(times))} | ${ms(p90(times))} | | |`);
  }

  // The same click while the user's tab is in front and the session's tab in the background.
  const front = await browser.worker.evaluate(`chrome.tabs.create({ url: 'about:blank', active: true }).then((t) => t.id)`);
  const background = await timeCalls(realPort, { action: 'click', args: { selector: '#open' }, session }, Math.ceil(calls / 4));
  console.log(`| \`click\` in a background tab | ${ms(median(background))} | ${ms(p90(background))} | | |`);
  console.log(`slowest click in a background tab: ${ms(Math.max(...background))} ms`);
  await browser.worker.evaluate(`chrome.tabs.remove(${front})`);

  await command(realPort, { action: 'navigate', args: { url: `${site}/large.html` }, session });
  const html = fixtures.largePage(2000).length;
  const start = process.hrtime.bigint();
  const snap = await command(realPort, { action: 'snapshot', args: {}, session });
  const took = Number(process.hrtime.bigint() - start) / 1e6;
  if (snap.error) throw new Error(snap.error);
  const lines = snap.snapshot.split('\n');
  console.log(`large page: ${html} bytes of HTML, 2000 rows (10,000 actionable elements)`);
  console.log(`snapshot: ${snap.snapshot.length} characters, ${lines.length} lines, ` +
    `${(snap.snapshot.match(/\[ref=@e/g) ?? []).length} refs, in ${ms(took)} ms`);
  console.log(`last line: ${lines.at(-1)}`);
  const added = await command(realPort, { action: 'evaluate', session, args: {
    code: `document.body.append(Object.assign(document.createElement('input'), { type: 'file', id: 'late' })), document.querySelectorAll('*').length`,
  } });
  const uploads = await timeCalls(realPort, { action: 'upload', args: { selector: '#late', files: [file] }, session }, 20);
  console.log(`upload into a file input at the end of the large page (${added.value} elements): ` +
    `median ${ms(median(uploads))} ms, p90 ${ms(p90(uploads))} ms`);
}

main().then(async () => {
  for (const fn of cleanups.reverse()) await fn();
  process.exit(0);
}, async (err) => {
  console.error(err);
  for (const fn of cleanups.reverse()) await fn();
  process.exit(1);
});
