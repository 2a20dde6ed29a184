// close_tab: closes the session's current tab.

import { currentTab, forgetTab } from '../lib/sessions.js';

export default async function closeTab(args, session) {
  const tab = await currentTab(session);
  await chrome.tabs.remove(tab.id);
  await forgetTab(tab.id);
  return { success: true };
}
