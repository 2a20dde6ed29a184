// Finding, through the DevTools protocol, an element that the page agent marked with an
// attribute: in the documents of the tab's own process (its frames and open shadow roots
// included), then in each frame the browser runs in a process of its own. The protocol's
// search looks through a session's documents where they are, instead of sending their whole
// tree (which takes over half a second on a page of 20,000 elements).

import * as cdp from './cdp.js';

async function findInSession(tabId, sessionId, name, value) {
  // Node ids are handed out only once the session has asked for the document.
  await cdp.send(tabId, 'DOM.getDocument', { depth: 0 }, sessionId);
  const { searchId, resultCount } = await cdp.send(tabId, 'DOM.performSearch', { query: `[${name}="${value}"]` }, sessionId);
  try {
    if (resultCount === 0) return null;
    const { nodeIds } = await cdp.send(tabId, 'DOM.getSearchResults', { searchId, fromIndex: 0, toIndex: 1 }, sessionId);
    return nodeIds[0] ? { sessionId, nodeId: nodeIds[0] } : null;
  } finally {
    await cdp.send(tabId, 'DOM.discardSearchResults', { searchId }, sessionId).catch(() => {});
  }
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
