// network {cmd, filter, requestId}: records the session tab's requests from "start" to "stop".

import * as cdp from '../lib/cdp.js';
import { ToolError, requireString } from '../lib/errors.js';
import { pageTab } from '../lib/page_tab.js';

const kMaxRequests = 1000;

// tabId -> {recording, requests: Map(requestId -> entry)}; kept while the worker lives (the
// debugger stays attached while a tab records, which keeps the worker alive too).
const logs = new Map();

cdp.onEvent((tabId, method, params) => {
  const log = logs.get(tabId);
  if (!log?.recording) return;
  if (method === 'Network.requestWillBeSent') {
    if (log.requests.size >= kMaxRequests && !log.requests.has(params.requestId)) return;
    const { request } = params;
    log.requests.set(params.requestId, {
      requestId: params.requestId, url: request.url, method: request.method, type: params.type ?? 'Other',
      status: null, requestHeaders: request.headers, postData: request.postData ?? null, response: null,
    });
  } else if (method === 'Network.responseReceived') {
    const entry = log.requests.get(params.requestId);
    if (!entry) return;
    entry.status = params.response.status;
    entry.response = { status: params.response.status, headers: params.response.headers, mimeType: params.response.mimeType };
  }
});

async function detail(tabId, log, requestId) {
  const entry = log?.requests.get(requestId);
  if (!entry) throw new ToolError(`No recorded request has the id "${requestId}"; call network with cmd "list" for the ids.`);
  let postData = entry.postData;
  if (postData === null && entry.method !== 'GET') {
    postData = await cdp.send(tabId, 'Network.getRequestPostData', { requestId }).then((r) => r.postData, () => null);
  }
  let response = null;
  if (entry.response) {
    const body = await cdp.send(tabId, 'Network.getResponseBody', { requestId }).catch(() => null);
    response = { ...entry.response, body: body?.body ?? null, ...(body?.base64Encoded ? { bodyEncoding: 'base64' } : {}) };
  }
  return { request: { url: entry.url, method: entry.method, headers: entry.requestHeaders, postData }, response };
}

export default async function network(args, session) {
  const cmd = requireString('network', args, 'cmd');
  const tab = await pageTab(session);
  const log = logs.get(tab.id);
  switch (cmd) {
    case 'start':
      await cdp.keepAttached(tab.id, true);
      await cdp.send(tab.id, 'Network.enable', { maxTotalBufferSize: 50_000_000, maxResourceBufferSize: 10_000_000 });
      logs.set(tab.id, { recording: true, requests: new Map() });
      return { success: true, recording: true };
    case 'stop':
      if (log) log.recording = false;
      await cdp.send(tab.id, 'Network.disable').catch(() => {});
      await cdp.keepAttached(tab.id, false);
      return { success: true, recording: false };
    case 'list': {
      if (!log) throw new ToolError('Nothing was recorded in this tab; call network with cmd "start" first, then load or use the page.');
      const filter = typeof args.filter === 'string' ? args.filter : '';
      const requests = [...log.requests.values()].filter((e) => e.url.includes(filter))
        .map(({ requestId, url, method, status, type }) => ({ requestId, url, method, status, type }));
      return { requests };
    }
    case 'detail':
      return detail(tab.id, log, requireString('network', args, 'requestId'));
    default:
      throw new ToolError(`The network cmd "${cmd}" is not known; use "start", "list", "detail" or "stop".`);
  }
}
