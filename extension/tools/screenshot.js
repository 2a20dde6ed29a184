// screenshot {format, quality, selector}: the visible page, or one element, as PNG or JPEG.

import * as cdp from '../lib/cdp.js';
import { ToolError } from '../lib/errors.js';
import { frameOffset, runInFrame } from '../lib/frames.js';
import { withRenderedTab } from '../lib/foreground.js';
import { imageSize } from '../lib/image_size.js';
import { pageTab } from '../lib/page_tab.js';
import { resolveSelector } from '../lib/snapshot.js';

/** The element's box in page coordinates (CSS pixels from the top document's origin). */
async function elementClip(tabId, selector) {
  const where = await resolveSelector(tabId, selector);
  const box = await runInFrame(tabId, where, 'box', [where.target]);
  const offset = await frameOffset(tabId, where.frameId);
  const { cssVisualViewport: view } = await cdp.send(tabId, 'Page.getLayoutMetrics');
  return { x: box.x + offset.x + view.pageX, y: box.y + offset.y + view.pageY, width: box.width, height: box.height, scale: 1 };
}

export default async function screenshot(args, session) {
  const format = args.format ?? 'png';
  if (format !== 'png' && format !== 'jpeg') throw new ToolError(`The format "${format}" is not offered; use "png" or "jpeg".`);
  const quality = args.quality ?? 80;
  if (format === 'jpeg' && (!Number.isInteger(quality) || quality < 0 || quality > 100)) {
    throw new ToolError('quality is a whole number from 0 to 100.');
  }
  const tab = await pageTab(session);
  const params = { format, ...(format === 'jpeg' ? { quality } : {}) };
  if (typeof args.selector === 'string' && args.selector !== '') params.clip = await elementClip(tab.id, args.selector);
  const { data } = await withRenderedTab(tab, () => cdp.send(tab.id, 'Page.captureScreenshot', params));
  const { result: viewport } = await cdp.send(tab.id, 'Runtime.evaluate', {
    expression: '({ width: innerWidth, height: innerHeight })', returnByValue: true,
  });
  const { width, height } = imageSize(data, format);
  return {
    base64: data, format, mimeType: `image/${format}`, pageTitle: tab.title, width, height,
    viewportWidth: viewport.value.width, viewportHeight: viewport.value.height,
  };
}
