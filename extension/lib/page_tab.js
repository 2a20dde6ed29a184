// The tab a page tool acts on: the session's current tab, showing a page extensions may touch.

import { assertScriptable } from './frames.js';
import { currentTab } from './sessions.js';

export async function pageTab(session) {
  const tab = await currentTab(session);
  assertScriptable(tab);
  return tab;
}
