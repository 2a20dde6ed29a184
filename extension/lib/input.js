// Trusted input: mouse and keyboard events sent through the DevTools protocol, which the page
// sees with isTrusted true, at positions that the page agent measured in its own frame.

import * as cdp from './cdp.js';
import { frameOffset, runInFrame } from './frames.js';

async function mouse(tabId, type, x, y, extra = {}) {
  await cdp.send(tabId, 'Input.dispatchMouseEvent', { type, x, y, button: 'left', ...extra });
}

/** A left click at (x, y) of the tab's top viewport, in CSS pixels. */
export async function clickAt(tabId, x, y) {
  await mouse(tabId, 'mouseMoved', x, y, { button: 'none' });
  await mouse(tabId, 'mousePressed', x, y, { buttons: 1, clickCount: 1 });
  await mouse(tabId, 'mouseReleased', x, y, { buttons: 0, clickCount: 1 });
}

/**
 * Clicks the element `where` names (see snapshot.resolveSelector): trusted at its centre
 * when it has geometry and is topmost there, synthetic (element.click()) when it has no
 * geometry. A covered element fails with the name of its cover, in its own document or in a
 * document above its frame.
 */
export async function clickElement(tabId, where) {
  const point = await runInFrame(tabId, where, 'clickPoint', [where.target]);
  if (!point.geometry) {
    const done = await runInFrame(tabId, where, 'syntheticClick', [where.target]);
    return { tag: done.tag, text: done.text, mode: 'synthetic' };
  }
  const offset = await frameOffset(tabId, where.frameId, { x: point.x, y: point.y, what: point.what });
  await clickAt(tabId, point.x + offset.x, point.y + offset.y);
  return { tag: point.tag, text: point.text, mode: 'trusted' };
}

/** Deletes the selection as the Backspace key would. */
async function backspace(tabId) {
  const key = { key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8, nativeVirtualKeyCode: 8 };
  await cdp.send(tabId, 'Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
  await cdp.send(tabId, 'Input.dispatchKeyEvent', { type: 'keyUp', ...key });
}

/**
 * Replaces the whole content of a text field with `value`: the content is selected and the
 * text inserted as typing would (input events that frameworks listen to), then change fires.
 * A field without geometry gets its value set, with input and change events dispatched.
 */
export async function fillElement(tabId, where, value) {
  const field = await runInFrame(tabId, where, 'focusField', [where.target]);
  if (field.geometry) {
    if (value === '') await backspace(tabId);
    else await cdp.send(tabId, 'Input.insertText', { text: value });
  }
  await runInFrame(tabId, where, 'finishFill', [where.target, value, field.geometry]);
  return { tag: field.tag, mode: field.geometry ? 'trusted' : 'synthetic' };
}
