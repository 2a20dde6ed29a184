// close_session: closes the session's tabs, and with them its tab group.

import { dropSession, getSession } from '../lib/sessions.js';

export default async function closeSession(args, session) {
  const record = await getSession(session);
  const tabIds = new Set((record?.tabs ?? []).map((tab) => tab.id));
  if (record?.groupId != null) {
    for (const tab of await chrome.tabs.query({ groupId: record.groupId })) tabIds.add(tab.id);
  }
  await dropSession(session);
  if (tabIds.size) await chrome.tabs.remove([...tabIds]);
  return { success: true, closed: tabIds.size };
}
