// DevTools-protocol calls through chrome.debugger.
//
// The debugger is attached to a tab only when a tool needs it and detached after a minute
// without such a call, so the browser's "is debugging this browser" bar does not stay. A tab
// that records network traffic keeps it attached until recording stops. Frames that the browser
// runs in processes of their own are reached through child sessions of the tab's attachment.

import { ToolError } from './errors.js';

const kProtocolVersion = '1.3';
const kIdleDetachMs = 60_000;

// tabId -> {timer, keep, autoAttach: the first request for frame sessions, frameSessions: the
// ids of the child sessions of out-of-process frames, pending: their own auto-attach requests}
const attached = new Map();
const eventListeners = new Set();

chrome.debugger.onDetach.addListener(({ tabId }) => {
  const entry = attached.get(tabId);
  if (entry) clearTimeout(entry.timer);
  attached.delete(tabId);
});

// Attaches to each out-of-process frame of the session, and to those nested in it as they come.
function autoAttach(debuggee) {
  return chrome.debugger.sendCommand(debuggee, 'Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: true });
}

function trackFrameSession(tabId, method, params) {
  const entry = attached.get(tabId);
  if (!entry) return;
  if (method === 'Target.detachedFromTarget') {
    entry.frameSessions.delete(params.sessionId);
    return;
  }
  if (params.targetInfo?.type !== 'iframe') return;
  entry.frameSessions.add(params.sessionId);
  const nested = autoAttach({ tabId, sessionId: params.sessionId }).catch(() => {}).finally(() => entry.pending.delete(nested));
  entry.pending.add(nested);
}

chrome.debugger.onEvent.addListener((source, method, params) => {
  if (method === 'Target.attachedToTarget' || method === 'Target.detachedFromTarget') {
    trackFrameSession(source.tabId, method, params);
    return;
  }
  if (source.sessionId) return; // frame sessions serve lookups only
  if (method === 'Page.javascriptDialogOpening') {
    answerDialog(source.tabId, params);
    return;
  }
  for (const listener of eventListeners) listener(source.tabId, method, params);
});

/**
 * A page's alert, confirm, prompt or "leave this page?" dialog stops its scripts and the input
 * and captures of every tool until someone answers it, and headless or in the background nobody
 * would. Alerts and leaving are accepted; confirm and prompt get Cancel, so that no action the
 * page asks about happens unconfirmed.
 */
function answerDialog(tabId, { type, message }) {
  const accept = type === 'alert' || type === 'beforeunload';
  console.info(`tab ${tabId}: answered the page's ${type} dialog "${message}" with ${accept ? 'OK' : 'Cancel'}`);
  chrome.debugger.sendCommand({ tabId }, 'Page.handleJavaScriptDialog', { accept }).catch(() => {});
}

/** Calls `listener(tabId, method, params)` for every protocol event of every attached tab. */
export function onEvent(listener) {
  eventListeners.add(listener);
}

function armIdleTimer(tabId) {
  const entry = attached.get(tabId);
  clearTimeout(entry.timer);
  entry.timer = entry.keep ? null : setTimeout(() => detach(tabId), kIdleDetachMs);
}

// A worker that the browser stopped left its attachments without their idle timers: end them
// before this worker attaches anew. Tabs another debugger holds refuse the detach, which is fine.
const leftovers = chrome.debugger.getTargets().then(async (targets) => {
  for (const target of targets) {
    if (target.type === 'page' && target.attached && target.tabId !== undefined) {
      await chrome.debugger.detach({ tabId: target.tabId }).catch(() => {});
    }
  }
});

async function attach(tabId) {
  await leftovers;
  if (attached.has(tabId)) return;
  try {
    await chrome.debugger.attach({ tabId }, kProtocolVersion);
  } catch (err) {
    // Attached already by this extension before the worker restarted.
    if (!/already attached/i.test(err.message)) {
      throw new ToolError(`The browser does not let the extension debug this tab (${err.message}); use a tab with a web page.`);
    }
  }
  attached.set(tabId, { timer: null, keep: false, autoAttach: null, frameSessions: new Set(), pending: new Set() });
  // Input to a tab in the background would wait until the tab is shown; focus emulation lets
  // the page take focus and events as if it were in front.
  await chrome.debugger.sendCommand({ tabId }, 'Emulation.setFocusEmulationEnabled', { enabled: true });
  // Page events announce the page's dialogs (answerDialog) from now on.
  await chrome.debugger.sendCommand({ tabId }, 'Page.enable');
}

/** Detaches from the tab now (it may already be gone). */
export async function detach(tabId) {
  const entry = attached.get(tabId);
  if (entry) clearTimeout(entry.timer);
  attached.delete(tabId);
  try {
    await chrome.debugger.detach({ tabId });
  } catch {
    // Already detached or closed.
  }
}

/**
 * Sends one protocol command to the tab, attaching first; resolves to its result. `sessionId`
 * names a frame session (see frameSessions) instead of the tab's own.
 */
export async function send(tabId, method, params = {}, sessionId = undefined) {
  await attach(tabId);
  armIdleTimer(tabId);
  try {
    return await chrome.debugger.sendCommand(sessionId ? { tabId, sessionId } : { tabId }, method, params);
  } finally {
    if (attached.has(tabId)) armIdleTimer(tabId);
  }
}

/** Keeps the debugger attached to the tab (true) or lets the idle timer detach it again. */
export async function keepAttached(tabId, keep) {
  await attach(tabId);
  attached.get(tabId).keep = keep;
  armIdleTimer(tabId);
}

/**
 * The session ids of the tab's out-of-process frames, nested ones included; the frames that
 * share the tab's process are reached through the tab's own session.
 */
export async function frameSessions(tabId) {
  await attach(tabId);
  armIdleTimer(tabId);
  const entry = attached.get(tabId);
  // The browser announces the frames that exist before it answers the request.
  entry.autoAttach ??= autoAttach({ tabId }).catch((err) => {
    entry.autoAttach = null;
    throw err;
  });
  await entry.autoAttach;
  while (entry.pending.size) await Promise.all([...entry.pending]);
  return [...entry.frameSessions];
}
