// Finding, through the DevTools protocol, an element that the page agent marked with an
// attribute: in the documents of the tab's own process (its frames and open shadow roots
// included), then in each frame the browser runs in a process of its own.

import * as cdp from './cdp.js';

function findIn(node, name, value) {
  const attributes = node.attributes ?? [];
  for (let i = 0; i + 1 < attributes.length; i += 2) {
    if (attributes[i] === name && attributes[i + 1] === value) return node.nodeId;
  }
  const inner = [...(node.children ?? []), ...(node.shadowRoots ?? []), ...(node.contentDocument ? [node.contentDocument] : [])];
  for (const child of inner) {
    const found = findIn(child, name, value);
    if (found) return found;
  }
  return null;
}

async function findInSession(tabId, sessionId, name, value) {
  const { root } = await cdp.send(tabId, 'DOM.getDocument', { depth: -1, pierce: true }, sessionId);
  const nodeId = findIn(root, name, value);
  return nodeId ? { sessionId, nodeId } : null;
}

/**
 * The element of the tab whose attribute `name` is `value`, as {sessionId, nodeId} (sessionId
 * undefined for the tab's own session), or null. `inFrame` false looks only in the tab's own
 * session, which holds the top document.
 */
export async function findMarkedNode(tabId, name, value, inFrame) {
  const own = await findInSession(tabId, undefined, name, value);
  if (own || !inFrame) return own;
  for (const sessionId of await cdp.frameSessions(tabId)) {
    const found = await findInSession(tabId, sessionId, name, value).catch(() => null);
    if (found) return found;
  }
  return null;
}
