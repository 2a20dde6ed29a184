// Sessions: which tabs and which tab group belong to which agent task.
//
// The table lives in chrome.storage.session so that it survives the browser stopping the
// service worker; a group that was lost from it is found again by its title.

import { ToolError } from './errors.js';

const kKey = 'sessions';
const kDefaultSession = 'default';

/** The session's name as sent by the agent, or the one shared by calls that name none. */
export function sessionName(session) {
  return typeof session === 'string' && session !== '' ? session : kDefaultSession;
}

async function load() {
  const { [kKey]: table } = await chrome.storage.session.get(kKey);
  return table ?? {};
}

async function save(table) {
  await chrome.storage.session.set({ [kKey]: table });
}

// Every change of the table goes through this queue, so concurrent calls never lose an update.
let queue = Promise.resolve();
function update(change) {
  const run = queue.then(async () => {
    const table = await load();
    const result = await change(table);
    await save(table);
    return result;
  });
  queue = run.catch(() => {});
  return run;
}

async function tabExists(tabId) {
  try {
    return await chrome.tabs.get(tabId);
  } catch {
    return null;
  }
}

/** The session's record with its tabs that are still open, or null. */
export async function getSession(name) {
  const record = (await load())[name];
  if (!record) return null;
  const tabs = [];
  for (const tabId of record.tabIds) {
    const tab = await tabExists(tabId);
    if (tab) tabs.push(tab);
  }
  return { ...record, tabs };
}

/** The session's current tab, or a ToolError that tells the agent to open one. */
export async function currentTab(name) {
  const record = (await load())[name];
  const tab = record?.current != null ? await tabExists(record.current) : null;
  if (!tab) throw new ToolError(`The session "${name}" has no open tab; call navigate with a url first.`);
  return tab;
}

async function findGroup(record, title) {
  if (record.groupId != null) {
    try {
      return await chrome.tabGroups.get(record.groupId);
    } catch {
      // The group was closed; look for one by its title below.
    }
  }
  const [found] = await chrome.tabGroups.query({ title });
  return found ?? null;
}

/**
 * Makes `tabId` the session's current tab and puts it into the session's group, titled
 * `groupTitle` when given, else the session's name (a group of that title is reused).
 */
export function adoptTab(name, tabId, groupTitle) {
  return update(async (table) => {
    const record = table[name] ?? { tabIds: [], current: null, groupId: null, title: name };
    if (groupTitle) record.title = groupTitle;
    if (!record.tabIds.includes(tabId)) record.tabIds.push(tabId);
    record.current = tabId;
    const group = await findGroup(record, record.title);
    const tab = await chrome.tabs.get(tabId);
    if (group && group.windowId === tab.windowId) {
      if (tab.groupId !== group.id) await chrome.tabs.group({ tabIds: [tabId], groupId: group.id });
      record.groupId = group.id;
    } else {
      record.groupId = await chrome.tabs.group({ tabIds: [tabId], createProperties: { windowId: tab.windowId } });
    }
    const current = await chrome.tabGroups.get(record.groupId);
    if (current.title !== record.title) await chrome.tabGroups.update(record.groupId, { title: record.title });
    table[name] = record;
  });
}

/** Forgets a tab that was closed; the session's newest remaining tab becomes current. */
export function forgetTab(tabId) {
  return update((table) => {
    for (const record of Object.values(table)) {
      record.tabIds = record.tabIds.filter((id) => id !== tabId);
      if (record.current === tabId) record.current = record.tabIds.at(-1) ?? null;
    }
  });
}

/** Removes the session from the table and returns what it held. */
export function dropSession(name) {
  return update((table) => {
    const record = table[name] ?? null;
    delete table[name];
    return record;
  });
}
