// find_tab {url, active}: makes the first open tab whose URL contains `url` the session's tab.

import { ToolError, requireString } from '../lib/errors.js';
import { adoptTab } from '../lib/sessions.js';

export default async function findTab(args, session) {
  const part = requireString('find_tab', args, 'url');
  const tab = (await chrome.tabs.query({})).find((t) => (t.url ?? '').includes(part));
  if (!tab) throw new ToolError(`No open tab has a URL containing "${part}" in any window; navigate to it instead.`);
  await adoptTab(session, tab.id, '');
  if (args.active === true) {
    await chrome.tabs.update(tab.id, { active: true });
    await chrome.windows.update(tab.windowId, { focused: true });
  }
  return { success: true, url: tab.url, tabId: tab.id };
}
