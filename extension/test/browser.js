// The pieces the extension's tests run against: Debian's Chromium in headless mode with a copy
// of extension/ loaded, spoken to over its DevTools protocol; the real daemon on a free port with
// its own HOME (daemon/test/node/tabrelay.js); fixture pages on two origins.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const WebSocket = require('ws');
const { sleep, until, freePort, getJson, startDaemon } = require('../../daemon/test/node/tabrelay.js');

const kExtensionDir = path.resolve(__dirname, '..');
// The id that the manifest's key gives the extension.
const kExtensionId = 'plciiekbenmonafhgbbkllehkcikmmlp';

// The one line of the extension that holds the port it connects to while none is stored.
const kDefaultPortLine = /^export const kDefaultPort = (\d+);$/gm;

/**
 * A copy of extension/ whose default port is `defaultPort`, so that the test browser never
 * reaches a daemon the user runs on the shipped default. The manifest, and with its key the
 * extension's id, stay as they are. Resolves to {dir, shippedDefaultPort}.
 */
function extensionCopy(t, defaultPort) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-extension-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.cpSync(kExtensionDir, dir, { recursive: true, filter: (from) => from !== __dirname });
  const file = path.join(dir, 'lib', 'connection.js');
  const source = fs.readFileSync(file, 'utf8');
  const found = [...source.matchAll(kDefaultPortLine)];
  if (found.length !== 1) throw new Error(`expected one kDefaultPort line in ${file}, found ${found.length}`);
  fs.writeFileSync(file, source.replace(kDefaultPortLine, `export const kDefaultPort = ${defaultPort};`));
  return { dir, shippedDefaultPort: Number(found[0][1]) };
}

function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
}

/** One DevTools-protocol connection to the browser, with flat sessions for its targets. */
class Devtools {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = new Set();
    socket.on('message', (raw) => {
      const message = JSON.parse(raw.toString());
      if (message.id !== undefined) {
        const entry = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error) entry?.reject(new Error(`${entry.method}: ${message.error.message}`));
        else entry?.resolve(message.result);
        return;
      }
      for (const listener of this.listeners) listener(message);
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
  }

  on(listener) {
    this.listeners.add(listener);
  }

  close() {
    this.socket.close();
  }
}

/**
 * Chromium with a copy of the extension whose default port is `defaultPort` (see
 * extensionCopy), and a view of its service worker: its console (kept across restarts of the
 * worker), `evaluate(expression)` in it, and `stop()` of it.
 */
async function launchBrowser(t, { defaultPort }) {
  if (!Number.isInteger(defaultPort)) throw new Error('launchBrowser needs the test\'s own defaultPort');
  const extension = extensionCopy(t, defaultPort);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-features=Translate,MediaRouter', '--password-store=basic', '--use-mock-keychain',
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', `--load-extension=${extension.dir}`,
    `--disable-extensions-except=${extension.dir}`, '--window-size=1280,800',
    // No "is debugging this browser" bar, whose animation would change the viewport's height.
    '--silent-debugger-extension-api', 'about:blank',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // Debian's `chromium` is a shell script around the browser: the browser, its helpers and the
  // script share a process group of their own, which is ended as a whole. HOME keeps the crash
  // handler's files out of the real home folder.
  const proc = spawn(chromiumPath(), args, {
    stdio: ['ignore', 'ignore', 'pipe'], detached: true, env: { ...process.env, HOME: profile },
  });
  let stderr = '';
  proc.stderr.on('data', (chunk) => { stderr = (stderr + chunk).slice(-20000); });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const signal = (name) => { try { process.kill(-proc.pid, name); } catch { /* already gone */ } };
  t.after(async () => {
    signal('SIGTERM');
    await Promise.race([exited, sleep(5000)]);
    signal('SIGKILL');
    await sleep(200);
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10 });
  });
  const portFile = path.join(profile, 'DevToolsActivePort');
  const [port, route] = await until('Chromium\'s DevTools port', () => {
    if (proc.exitCode !== null) throw new Error(`Chromium exited: ${stderr}`);
    return fs.existsSync(portFile) && fs.readFileSync(portFile, 'utf8').split('\n').length >= 2 &&
      fs.readFileSync(portFile, 'utf8').trim().split('\n');
  }, 30000);
  const socket = new WebSocket(`ws://127.0.0.1:${port}${route}`, { perMessageDeflate: false, maxPayload: 256 << 20 });
  await new Promise((resolve, reject) => { socket.on('open', resolve); socket.on('error', reject); });
  const devtools = new Devtools(socket);
  t.after(() => devtools.close());

  const console = [];
  let workerSession = null;
  let workerTarget = null;
  const workerUrl = `chrome-extension://${kExtensionId}/background.js`;
  devtools.on((message) => {
    if (message.method === 'Target.attachedToTarget' && message.params.targetInfo.url === workerUrl) {
      workerSession = message.params.sessionId;
      workerTarget = message.params.targetInfo.targetId;
      devtools.send('Runtime.enable', {}, workerSession).catch(() => {});
      devtools.send('Runtime.runIfWaitingForDebugger', {}, workerSession).catch(() => {});
    } else if ((message.method === 'Target.detachedFromTarget' && message.params.sessionId === workerSession) ||
               (message.method === 'Target.targetDestroyed' && message.params.targetId === workerTarget)) {
      workerSession = null;
      console.push('[worker stopped]');
    } else if (message.method === 'Runtime.consoleAPICalled' && message.sessionId === workerSession) {
      console.push(`[${message.params.type}] ${message.params.args.map((a) => a.value ?? a.description).join(' ')}`);
    } else if (message.method === 'Runtime.exceptionThrown' && message.sessionId === workerSession) {
      const details = message.params.exceptionDetails;
      console.push(`[exception] ${details.exception?.description ?? details.text}`);
    }
  });
  // Sessions for the worker whenever it runs, including after the browser restarts it.
  await devtools.send('Target.setAutoAttach', {
    autoAttach: true, waitForDebuggerOnStart: false, flatten: true,
    filter: [{ type: 'service_worker', exclude: false }, { exclude: true }],
  });
  await devtools.send('Target.setDiscoverTargets', { discover: true });
  await until('the extension\'s service worker', () => workerSession, 30000);

  // A worker that the browser started again is neither auto-attached nor announced: look for it.
  const findWorker = async () => {
    if (workerSession) return true;
    const { targetInfos } = await devtools.send('Target.getTargets');
    const target = targetInfos.find((info) => info.url === workerUrl);
    if (target && !workerSession) {
      await devtools.send('Target.attachToTarget', { targetId: target.targetId, flatten: true }).catch(() => {});
    }
    return workerSession !== null;
  };
  const worker = {
    id: kExtensionId,
    console,
    /** The value of `expression` (awaited) inside the service worker. */
    async evaluate(expression) {
      await until('the service worker', findWorker, 40000);
      const { result, exceptionDetails } = await devtools.send('Runtime.evaluate',
        { expression, awaitPromise: true, returnByValue: true }, workerSession);
      if (exceptionDetails) throw new Error(`worker: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
      return result.value;
    },
    /** Stops the service worker as the browser does when it is idle. */
    async stop() {
      const { targetInfos } = await devtools.send('Target.getTargets');
      const target = targetInfos.find((info) => info.url === workerUrl);
      await devtools.send('Target.closeTarget', { targetId: target.targetId });
      await until('the worker to stop', async () => !(await devtools.send('Target.getTargets')).targetInfos
        .some((info) => info.targetId === target.targetId));
      if (workerTarget === target.targetId) {
        workerSession = null;
        console.push('[worker stopped]');
      }
    },
    running: () => workerSession !== null,
  };
  // The worker's extension bindings appear a moment after its target does.
  await until('the worker\'s extension API', () => worker.evaluate('typeof chrome?.storage?.local === "object"').catch(() => false), 30000);
  return {
    proc, devtools, worker, stderr: () => stderr, shippedDefaultPort: extension.shippedDefaultPort,
    openPage: (url) => openPage(t, devtools, url),
  };
}

/** A new tab showing `url`, with `evaluate(expression)` in its page once it has loaded. */
async function openPage(t, devtools, url) {
  const { targetId } = await devtools.send('Target.createTarget', { url });
  t.after(() => devtools.send('Target.closeTarget', { targetId }).catch(() => {}));
  const { sessionId } = await devtools.send('Target.attachToTarget', { targetId, flatten: true });
  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await devtools.send('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (exceptionDetails) throw new Error(`${url}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  };
  await until(`${url} to load`, () => evaluate(`location.href === ${JSON.stringify(url)} && document.readyState === 'complete'`).catch(() => false), 15000);
  return { evaluate };
}

/** POST /command with `body`; resolves to the parsed reply. */
function command(port, body) {
  const text = JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: '127.0.0.1', port, path: '/command', method: 'POST', agent: false,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) },
    }, (res) => {
      let reply = '';
      res.on('data', (chunk) => { reply += chunk; });
      res.on('end', () => resolve(JSON.parse(reply)));
    });
    req.on('error', reject);
    req.end(text);
  });
}

/** An HTTP server on `host`, answering from `routes` (path -> {type, body} or a function). */
async function serveFixtures(t, host, routes) {
  const port = await freePort();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, `http://${host}`);
    let chunks = '';
    req.on('data', (c) => { chunks += c; });
    req.on('end', () => {
      const route = routes[url.pathname];
      const answer = typeof route === 'function' ? route(req, chunks, url) : route;
      if (!answer) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return;
      }
      res.writeHead(answer.status ?? 200, { 'Content-Type': answer.type ?? 'text/html; charset=utf-8', ...answer.headers });
      res.end(answer.body);
    });
  });
  await new Promise((resolve) => server.listen(port, host, resolve));
  t.after(() => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }));
  return `http://${host}:${port}`;
}

module.exports = {
  kExtensionId, launchBrowser, command, serveFixtures, startDaemon, freePort, getJson, until, sleep,
};
