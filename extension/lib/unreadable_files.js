// Which of the paths an upload names the browser cannot read. The browser accepts any path for a
// file input and gives a missing file an empty File that fails only once the page reads it, so
// the paths are first given to a file input that no page sees (detached, made in a world of the
// extension's own), each read there, and only then set on the page's input.

import * as cdp from './cdp.js';

const kWorldName = 'velto-upload-check';

// Reads each file of the detached input: its first byte, or the whole of an empty one, which is
// where a missing file fails. Resolves to the indexes of those that could not be read.
const kReadEach = `async function () {
  const unreadable = [];
  for (const [index, file] of [...this.files].entries()) {
    try {
      await (file.size > 0 ? file.slice(0, 1) : file).arrayBuffer();
    } catch {
      unreadable.push(index);
    }
  }
  return unreadable;
}`;

/**
 * The paths of `files` that the browser cannot read, checked in the process of the frame that
 * session `sessionId` of the tab holds (undefined: the tab's own).
 */
export async function unreadableFiles(tabId, sessionId, files) {
  const { frameTree } = await cdp.send(tabId, 'Page.getFrameTree', {}, sessionId);
  const { executionContextId } = await cdp.send(tabId, 'Page.createIsolatedWorld',
    { frameId: frameTree.frame.id, worldName: kWorldName }, sessionId);
  const { result } = await cdp.send(tabId, 'Runtime.evaluate', {
    expression: 'Object.assign(document.createElement("input"), { type: "file", multiple: true })',
    contextId: executionContextId,
  }, sessionId);
  try {
    await cdp.send(tabId, 'DOM.setFileInputFiles', { files, objectId: result.objectId }, sessionId);
    const read = await cdp.send(tabId, 'Runtime.callFunctionOn', {
      objectId: result.objectId, functionDeclaration: kReadEach, awaitPromise: true, returnByValue: true,
    }, sessionId);
    return read.result.value.map((index) => files[index]);
  } finally {
    await cdp.send(tabId, 'Runtime.releaseObject', { objectId: result.objectId }, sessionId).catch(() => {});
  }
}
