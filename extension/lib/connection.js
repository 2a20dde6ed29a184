// The WebSocket to the local daemon: hello, pongs, tool calls, and reconnection.

export const kDefaultPort = 17680;
const kFirstRetryMs = 250;
const kMaxRetryMs = 5000;

/**
 * The daemon's port as kept in `chrome.storage.local` under `port`, or the default.
 * Anything but an integer from 1 to 65535 counts as unset.
 */
export async function storedPort() {
  const { port } = await chrome.storage.local.get('port');
  return Number.isInteger(port) && port > 0 && port < 65536 ? port : kDefaultPort;
}

/** A random id made once and kept, so the daemon knows this browser profile again. */
async function deviceId() {
  const { deviceId: stored } = await chrome.storage.local.get('deviceId');
  if (typeof stored === 'string' && stored) return stored;
  const made = crypto.randomUUID();
  await chrome.storage.local.set({ deviceId: made });
  return made;
}

/** "Chromium", "Google Chrome", "Microsoft Edge", "Brave"... from the user agent's brands. */
function productName() {
  const brands = navigator.userAgentData?.brands ?? [];
  const real = brands.find((b) => !/not.?a.?brand/i.test(b.brand) && b.brand !== 'Chromium');
  return real?.brand ?? (brands.some((b) => b.brand === 'Chromium') ? 'Chromium' : 'Chromium-based browser');
}

async function hello() {
  const platform = await chrome.runtime.getPlatformInfo();
  return {
    type: 'hello',
    payload: {
      extensionVersion: chrome.runtime.getManifest().version,
      extensionId: chrome.runtime.id,
      deviceId: await deviceId(),
      name: productName(),
      osPlatform: platform.os,
    },
  };
}

/**
 * Keeps one connection to ws://127.0.0.1:<port>/ws open for as long as the worker lives.
 * While no daemon answers, it probes GET /status with fetch (a refused fetch is not logged as
 * an error the way a refused WebSocket is) and opens the WebSocket only once that succeeds;
 * retries back off from 250 ms to at most 5 s. `handleCall(name, args, session)` resolves to
 * the result payload, {data} or {error}.
 */
export class Connection {
  constructor(handleCall) {
    this.handleCall = handleCall;
    this.socket = null;
    this.connecting = false;
    this.retryMs = kFirstRetryMs;
    this.timer = null;
    this.generation = 0;
  }

  /** Connects now unless a socket is open or being opened. */
  ensure() {
    if (this.socket || this.connecting) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.connect();
  }

  /** Drops the current socket and connects again at once (the port changed). */
  restart() {
    this.generation++;
    this.retryMs = kFirstRetryMs;
    this.connecting = false;
    const old = this.socket;
    this.socket = null;
    if (old) old.close(1000);
    this.ensure();
  }

  retryLater() {
    if (this.timer) return;
    const delay = this.retryMs;
    this.retryMs = Math.min(this.retryMs * 2, kMaxRetryMs);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.ensure();
    }, delay);
  }

  async connect() {
    this.connecting = true;
    const generation = this.generation;
    const port = await storedPort();
    const base = `127.0.0.1:${port}`;
    let reachable = false;
    try {
      reachable = (await fetch(`http://${base}/status`, { cache: 'no-store' })).ok;
    } catch {
      reachable = false;
    }
    if (generation !== this.generation) return;
    if (!reachable) {
      this.connecting = false;
      this.retryLater();
      return;
    }
    const socket = new WebSocket(`ws://${base}/ws`);
    socket.onopen = async () => {
      if (generation !== this.generation) return socket.close(1000);
      this.connecting = false;
      this.socket = socket;
      this.retryMs = kFirstRetryMs;
      const message = JSON.stringify(await hello());
      if (socket.readyState === WebSocket.OPEN) socket.send(message);
    };
    socket.onmessage = (event) => this.receive(socket, event.data);
    socket.onclose = () => {
      if (generation !== this.generation) return;
      if (this.socket === socket) this.socket = null;
      this.connecting = false;
      this.retryLater();
    };
  }

  async receive(socket, text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (message?.type === 'ping') {
      socket.send('{"type":"pong"}');
      return;
    }
    if (message?.type !== 'tool_call' || typeof message.requestId !== 'string') return;
    const { name, args, session } = message.payload ?? {};
    const payload = await this.handleCall(name, args ?? {}, session ?? '');
    if (socket.readyState !== WebSocket.OPEN) return;
    socket.send(JSON.stringify({ type: 'tool_result', responseToRequestId: message.requestId, payload }));
  }
}
