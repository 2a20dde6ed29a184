// fill {selector, value}: replaces the content of a text field as typing would.

import { ToolError, requireString } from '../lib/errors.js';
import { fillElement } from '../lib/input.js';
import { pageTab } from '../lib/page_tab.js';
import { resolveSelector } from '../lib/snapshot.js';

export default async function fill(args, session) {
  const selector = requireString('fill', args, 'selector');
  if (typeof args.value !== 'string') throw new ToolError('fill needs the argument "value" (a string; "" empties the field).');
  const tab = await pageTab(session);
  const done = await fillElement(tab.id, await resolveSelector(tab.id, selector), args.value);
  return { success: true, ...done };
}
