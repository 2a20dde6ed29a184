// Waiting for a tab's page to load.

const kLoadLimitMs = 20_000;

/**
 * Runs `start()`, which begins a navigation and resolves to its tab, and waits until the top
 * frame of that tab has loaded or failed, for at most 20 s (a slow page is then left loading).
 * A move to another part of the same document (a fragment) counts as loaded. Resolves to
 * {tabId, error}: `error` is the browser's network error text, or null.
 * A navigation replaced by another one (net::ERR_ABORTED) keeps the wait going. A navigation
 * the browser never started (it refuses some, such as data: URLs, without any event) is an
 * error once the time is up, unless the tab already shows `url`.
 */
export async function loadTab(url, start) {
  const since = Date.now();
  const events = [];
  const committed = new Set();
  let wake = () => {};
  const current = (d) => d.frameId === 0 && d.timeStamp >= since - 5;
  const onCompleted = (d) => {
    if (current(d)) { events.push({ tabId: d.tabId, error: null }); wake(); }
  };
  const onError = (d) => {
    if (current(d) && d.error !== 'net::ERR_ABORTED') {
      events.push({ tabId: d.tabId, error: d.error });
      wake();
    }
  };
  const onCommitted = (d) => {
    if (current(d)) committed.add(d.tabId);
  };
  chrome.webNavigation.onCompleted.addListener(onCompleted);
  chrome.webNavigation.onReferenceFragmentUpdated.addListener(onCompleted);
  chrome.webNavigation.onErrorOccurred.addListener(onError);
  chrome.webNavigation.onCommitted.addListener(onCommitted);
  try {
    const tab = await start();
    const deadline = since + kLoadLimitMs;
    for (;;) {
      const event = events.find((e) => e.tabId === tab.id);
      if (event) return { tabId: tab.id, error: event.error };
      const left = deadline - Date.now();
      if (left <= 0) {
        const shown = await chrome.tabs.get(tab.id);
        const started = committed.has(tab.id) || [shown.url, shown.pendingUrl].includes(new URL(url).href);
        return { tabId: tab.id, error: started ? null : 'the browser did not open it in this tab; try it with newTab' };
      }
      await new Promise((resolve) => {
        wake = resolve;
        setTimeout(resolve, left);
      });
    }
  } finally {
    chrome.webNavigation.onCompleted.removeListener(onCompleted);
    chrome.webNavigation.onReferenceFragmentUpdated.removeListener(onCompleted);
    chrome.webNavigation.onErrorOccurred.removeListener(onError);
    chrome.webNavigation.onCommitted.removeListener(onCommitted);
  }
}
