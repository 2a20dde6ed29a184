// list_tabs: the session's open tabs.

import { getSession } from '../lib/sessions.js';

export default async function listTabs(args, session) {
  const record = await getSession(session);
  const tabs = (record?.tabs ?? []).map((tab) => ({ tabId: tab.id, url: tab.url, title: tab.title, active: tab.active }));
  return { success: true, tabs };
}
