// click {selector}: a trusted click at the element's centre, or element.click() without geometry.

import { requireString } from '../lib/errors.js';
import { clickElement } from '../lib/input.js';
import { pageTab } from '../lib/page_tab.js';
import { resolveSelector } from '../lib/snapshot.js';

export default async function click(args, session) {
  const selector = requireString('click', args, 'selector');
  const tab = await pageTab(session);
  const done = await clickElement(tab.id, await resolveSelector(tab.id, selector));
  return { success: true, ...done };
}
