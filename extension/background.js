// The extension's service worker: the daemon connection, tool dispatch and upkeep.

import { Connection } from './lib/connection.js';
import { errorPayload, ToolError } from './lib/errors.js';
import { forgetTab, sessionName } from './lib/sessions.js';
import { dropRefs } from './lib/snapshot.js';
import { tools } from './tools/index.js';

const kWakeAlarm = 'velto-wake';

async function handleCall(name, args, session) {
  try {
    const tool = Object.hasOwn(tools, name) ? tools[name] : null;
    if (!tool) throw new ToolError(`Unknown tool "${name}"; the tools are ${Object.keys(tools).join(', ')}.`);
    if (typeof args !== 'object' || args === null || Array.isArray(args)) throw new ToolError(`${name} takes its arguments as an object.`);
    const data = await tool(args, sessionName(session));
    return { data };
  } catch (err) {
    return errorPayload(err);
  }
}

const connection = new Connection(handleCall);
connection.ensure();

// The browser stops an idle worker; this alarm (30 s, the shortest there is) starts it again,
// and each start connects.
chrome.alarms.get(kWakeAlarm).then((alarm) => {
  if (!alarm) chrome.alarms.create(kWakeAlarm, { periodInMinutes: 0.5 });
});
chrome.alarms.onAlarm.addListener(() => connection.ensure());
chrome.runtime.onStartup.addListener(() => connection.ensure());

chrome.storage.onChanged.addListener((changes, area) => {
  if (area === 'local' && 'port' in changes) connection.restart();
});

chrome.tabs.onRemoved.addListener((tabId) => {
  forgetTab(tabId);
  dropRefs(tabId);
});
