// The snapshot of a whole tab, its frames stitched in place, and the @e refs it hands out.
//
// Each frame's agent keeps its own table of elements; a ref here names the document, the
// index in that table and the element's role and name, so that a ref whose page or element
// changed is refused instead of acting on something else. The ref table of each tab lives in
// chrome.storage.session and survives a restart of the service worker.

import { ToolError } from './errors.js';
import { runInFrames } from './frames.js';

export const kMaxSnapshotChars = 50_000;
const kRefPrefix = '@e';

const refsKey = (tabId) => `refs:${tabId}`;

/** Forgets the refs of a closed tab. */
export async function dropRefs(tabId) {
  await chrome.storage.session.remove(refsKey(tabId));
}

/** Takes the snapshot of the tab: {url, title, snapshot}; refs of earlier snapshots end. */
export async function takeSnapshot(tab) {
  const results = await runInFrames({ tabId: tab.id, allFrames: true }, 'snapshot', [kMaxSnapshotChars]);
  const parents = new Map((await chrome.webNavigation.getAllFrames({ tabId: tab.id }) ?? []).map((f) => [f.frameId, f.parentFrameId]));
  const byFrame = new Map(results.filter((r) => r.result?.lines).map((r) => [r.frameId, r]));
  // A frame's children by their index in its window.frames.
  const children = new Map();
  for (const r of byFrame.values()) {
    if (r.frameId === 0 || !parents.has(r.frameId)) continue;
    children.set(`${parents.get(r.frameId)}/${r.result.frameIndex}`, r.frameId);
  }
  const top = byFrame.get(0);
  if (!top) throw new ToolError('The page has not loaded a document yet; wait for it (navigate again) and take a new snapshot.');

  const refs = {};
  const out = [];
  let chars = 0;
  let omitted = 0;
  const visit = (frameId, baseDepth) => {
    const frame = byFrame.get(frameId);
    if (!frame) return;
    omitted += frame.result.omitted;
    byFrame.delete(frameId); // each frame once, whatever the page claims
    for (const [depth, text, ref, child] of frame.result.lines) {
      let line = `${'  '.repeat(baseDepth + depth)}${text}`;
      let refName = null;
      if (ref >= 0) {
        refName = `${kRefPrefix}${Object.keys(refs).length + 1}`;
        line += ` [ref=${refName}]`;
      }
      if (chars + line.length + 1 > kMaxSnapshotChars - 200) {
        omitted++;
        continue;
      }
      chars += line.length + 1;
      out.push(line);
      if (refName) {
        const { role, name } = frame.result.refs[ref];
        refs[refName] = { documentId: frame.documentId, frameId, ref, role, name };
      }
      if (child >= 0 && children.has(`${frameId}/${child}`)) visit(children.get(`${frameId}/${child}`), baseDepth + depth + 1);
    }
  };
  visit(0, 0);
  if (omitted > 0) {
    out.push(`- note: about ${omitted} more nodes were left out to keep the snapshot within ${kMaxSnapshotChars} characters`);
  }
  await chrome.storage.session.set({ [refsKey(tab.id)]: refs });
  return { url: top.result.url, title: top.result.title, snapshot: out.join('\n') };
}

/**
 * The element a selector names: an @e ref of the tab's latest snapshot, or a CSS selector of
 * the top frame. Resolves to {frameId, documentId?, target} where `target` is what the page
 * agent resolves.
 */
export async function resolveSelector(tabId, selector) {
  if (!selector.startsWith(kRefPrefix)) return { frameId: 0, target: { css: selector } };
  const { [refsKey(tabId)]: refs } = await chrome.storage.session.get(refsKey(tabId));
  const entry = refs?.[selector];
  if (!entry) {
    throw new ToolError(`The ref ${selector} is not in the latest snapshot of this tab; take a new snapshot and use its refs.`);
  }
  return { frameId: entry.frameId, documentId: entry.documentId, target: { ref: entry.ref, role: entry.role, name: entry.name } };
}
