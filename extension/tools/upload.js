// upload {selector, files}: sets the files of a file input, which sees input and change; the
// input may sit in any frame of the page. A path the browser cannot read leaves the input as it
// was.

import * as cdp from '../lib/cdp.js';
import { ToolError, requireString } from '../lib/errors.js';
import { runInFrame } from '../lib/frames.js';
import { findMarkedNode } from '../lib/marked_node.js';
import { pageTab } from '../lib/page_tab.js';
import { resolveSelector } from '../lib/snapshot.js';
import { unreadableFiles } from '../lib/unreadable_files.js';

// The attribute that shows the DevTools protocol which element the page agent resolved.
const kMark = 'data-velto-upload';

export default async function upload(args, session) {
  const selector = requireString('upload', args, 'selector');
  const { files } = args;
  if (!Array.isArray(files) || files.length === 0 || !files.every((f) => typeof f === 'string' && f !== '')) {
    throw new ToolError('upload needs the argument "files": a list of one or more file paths.');
  }
  const tab = await pageTab(session);
  const where = await resolveSelector(tab.id, selector);
  const token = crypto.randomUUID();
  const input = await runInFrame(tab.id, where, 'markFileInput', [where.target, kMark, token]);
  let node = null;
  try {
    if (!input.multiple && files.length > 1) throw new ToolError('That file input takes one file; pass a single path.');
    node = await findMarkedNode(tab.id, kMark, token, where.frameId !== 0);
    if (!node) {
      throw new ToolError('The browser did not show the extension the frame of that file input; reload the page, take a new snapshot and try again.');
    }
    const refused = (err) => {
      throw new ToolError(`The browser could not set the files (${err.message}); check that every path names a readable file.`);
    };
    const unreadable = await unreadableFiles(tab.id, node.sessionId, files).catch(refused);
    if (unreadable.length > 0) {
      throw new ToolError(`The browser cannot read ${unreadable.join(', ')}; pass paths of existing, readable files.`);
    }
    await cdp.send(tab.id, 'DOM.setFileInputFiles', { files, nodeId: node.nodeId }, node.sessionId).catch(refused);
  } finally {
    if (node) await cdp.send(tab.id, 'DOM.removeAttribute', { nodeId: node.nodeId, name: kMark }, node.sessionId).catch(() => {});
    else await runInFrame(tab.id, where, 'unmarkFileInput', [where.target, kMark]).catch(() => {});
  }
  return { success: true, fileCount: files.length };
}
