// Running the page agent (page/agent.js) in a tab's frames through chrome.scripting.

import { ToolError } from './errors.js';

const kAgentFile = 'page/agent.js';

// Pages the browser keeps from extensions: its own, other extensions', and the web stores.
const kProtectedUrls = [
  /^(chrome|edge|brave|opera|vivaldi|devtools|chrome-search|chrome-untrusted|view-source):/i,
  /^chrome-extension:/i,
  /^about:(?!blank)/i,
  /^https:\/\/chromewebstore\.google\.com\//i,
  /^https:\/\/chrome\.google\.com\/webstore/i,
  /^https:\/\/microsoftedge\.microsoft\.com\/addons/i,
];

/** Throws a ToolError when the browser does not let extensions act on the tab's page. */
export function assertScriptable(tab) {
  const url = tab.pendingUrl || tab.url || '';
  if (kProtectedUrls.some((pattern) => pattern.test(url))) {
    throw new ToolError(
      `The tab shows ${url}, a page the browser does not let extensions touch (its own pages, other extensions, the web store); navigate to a web page first.`);
  }
}

function describe(err) {
  const text = err?.message ?? String(err);
  if (/No frame with id|No document with id|Frame with ID .* was removed|document.*(gone|unloaded)/i.test(text)) {
    return new ToolError('The page changed since the latest snapshot; take a new snapshot and use its refs.');
  }
  if (/Cannot access|cannot be scripted|extensions gallery/i.test(text)) {
    return new ToolError(`The browser does not let extensions touch this page (${text}); navigate to a web page first.`);
  }
  return err;
}

/**
 * Calls `globalThis.veltoPage[name](...args)` in the frames of `target` (a
 * chrome.scripting target: tabId with frameIds, documentIds or allFrames) and resolves to the
 * injection results, [{frameId, documentId, result}].
 */
export async function runInFrames(target, name, args = []) {
  try {
    // At once, on the document as it stands: by default the browser waits until every frame has
    // loaded, and a page still loading (a frame or a body that never ends) would hold the call.
    await chrome.scripting.executeScript({ target, files: [kAgentFile], injectImmediately: true });
    return await chrome.scripting.executeScript({
      target,
      injectImmediately: true,
      func: (fn, fnArgs) => globalThis.veltoPage[fn](...fnArgs),
      args: [name, args],
    });
  } catch (err) {
    throw describe(err);
  }
}

/**
 * Runs one agent function in one document (or frame) and resolves to its result; a result
 * object carrying `error` becomes a ToolError.
 */
export async function runInFrame(tabId, where, name, args = []) {
  const target = where.documentId ? { tabId, documentIds: [where.documentId] } : { tabId, frameIds: [where.frameId ?? 0] };
  const [first] = await runInFrames(target, name, args);
  const result = first?.result;
  if (result?.error) throw new ToolError(result.error);
  return result;
}

/**
 * The offset of a frame's viewport inside the tab's top viewport, in CSS pixels: each
 * ancestor finds the frame element of its child (by the child's index in its window.frames)
 * and adds where that element's content box lies. With `point` ({x, y, what}: a click point in
 * the frame's viewport) each ancestor also refuses a point that something of its own covers.
 */
export async function frameOffset(tabId, frameId, point = null) {
  let x = 0;
  let y = 0;
  for (let child = frameId; child !== 0;) {
    const frame = await chrome.webNavigation.getFrame({ tabId, frameId: child });
    if (!frame) throw new ToolError('The page changed since the latest snapshot; take a new snapshot and use its refs.');
    const index = await runInFrame(tabId, { frameId: child }, 'ownFrameIndex');
    const inParent = point && { ...point, x: point.x + x, y: point.y + y };
    const offset = await runInFrame(tabId, { frameId: frame.parentFrameId }, 'frameOffset', [index, inParent]);
    x += offset.x;
    y += offset.y;
    child = frame.parentFrameId;
  }
  return { x, y };
}
