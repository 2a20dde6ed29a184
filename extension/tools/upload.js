// upload {selector, files}: sets the files of a file input, which sees input and change.

import * as cdp from '../lib/cdp.js';
import { ToolError, requireString } from '../lib/errors.js';
import { runInFrame } from '../lib/frames.js';
import { pageTab } from '../lib/page_tab.js';
import { resolveSelector } from '../lib/snapshot.js';

export default async function upload(args, session) {
  const selector = requireString('upload', args, 'selector');
  const { files } = args;
  if (!Array.isArray(files) || files.length === 0 || !files.every((f) => typeof f === 'string' && f !== '')) {
    throw new ToolError('upload needs the argument "files": a list of one or more file paths.');
  }
  const tab = await pageTab(session);
  const where = await resolveSelector(tab.id, selector);
  if (where.frameId !== 0) throw new ToolError('upload reaches file inputs of the top page only; this one is inside a frame.');
  const token = crypto.randomUUID();
  const input = await runInFrame(tab.id, where, 'markFileInput', [where.target, token]);
  if (!input.multiple && files.length > 1) throw new ToolError('That file input takes one file; pass a single path.');
  const { root } = await cdp.send(tab.id, 'DOM.getDocument', { depth: 0 });
  const { nodeId } = await cdp.send(tab.id, 'DOM.querySelector', { nodeId: root.nodeId, selector: `[data-velto-upload="${token}"]` });
  try {
    await cdp.send(tab.id, 'DOM.setFileInputFiles', { files, nodeId });
  } catch (err) {
    throw new ToolError(`The browser could not set the files (${err.message}); check that every path names a readable file.`);
  } finally {
    await cdp.send(tab.id, 'DOM.removeAttribute', { nodeId, name: 'data-velto-upload' }).catch(() => {});
  }
  return { success: true, fileCount: files.length };
}
