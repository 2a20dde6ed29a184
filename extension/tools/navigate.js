// navigate {url, newTab, group_title}: loads a page in the session's tab, or in a new tab.

import { ToolError, requireString } from '../lib/errors.js';
import { adoptTab, getSession } from '../lib/sessions.js';
import { loadTab } from '../lib/tabs.js';

export default async function navigate(args, session) {
  const url = requireString('navigate', args, 'url');
  if (!URL.canParse(url)) throw new ToolError(`"${url}" is not a full URL; give one with its scheme, such as https://example.com/.`);
  const record = await getSession(session);
  const current = record?.tabs.find((tab) => tab.id === record.current);
  const { tabId, error } = args.newTab === true || !current
    ? await loadTab(url, () => chrome.tabs.create({ url, active: true }))
    : await loadTab(url, () => chrome.tabs.update(current.id, { url }));
  await adoptTab(session, tabId, typeof args.group_title === 'string' ? args.group_title : '');
  if (error) throw new ToolError(`The page ${url} did not load (${error}); check the address, or try again later.`);
  const tab = await chrome.tabs.get(tabId);
  return { success: true, url: tab.url, tabId };
}
