// Waiting for a tab's page to load.

const kLoadLimitMs = 20_000;

/**
 * Runs `start()`, which begins a navigation and resolves to its tab, and waits until the top
 * frame of that tab has loaded or failed, for at most 20 s (a slow page is then left loading).
 * A move to another part of the same document (a fragment) counts as loaded.
 * Resolves to {tabId, error}: `error` is the browser's network error text, or null.
 * A navigation replaced by another one (net::ERR_ABORTED) keeps the wait going.
 */
export async function loadTab(start) {
  const since = Date.now();
  const events = [];
  let wake = () => {};
  const onCompleted = (d) => {
    if (d.frameId === 0 && d.timeStamp >= since - 5) { events.push({ tabId: d.tabId, error: null }); wake(); }
  };
  const onError = (d) => {
    if (d.frameId === 0 && d.timeStamp >= since - 5 && d.error !== 'net::ERR_ABORTED') {
      events.push({ tabId: d.tabId, error: d.error });
      wake();
    }
  };
  chrome.webNavigation.onCompleted.addListener(onCompleted);
  chrome.webNavigation.onReferenceFragmentUpdated.addListener(onCompleted);
  chrome.webNavigation.onErrorOccurred.addListener(onError);
  try {
    const tab = await start();
    const deadline = since + kLoadLimitMs;
    for (;;) {
      const event = events.find((e) => e.tabId === tab.id);
      if (event) return { tabId: tab.id, error: event.error };
      const left = deadline - Date.now();
      if (left <= 0) return { tabId: tab.id, error: null };
      await new Promise((resolve) => {
        wake = resolve;
        setTimeout(resolve, left);
      });
    }
  } finally {
    chrome.webNavigation.onCompleted.removeListener(onCompleted);
    chrome.webNavigation.onReferenceFragmentUpdated.removeListener(onCompleted);
    chrome.webNavigation.onErrorOccurred.removeListener(onError);
  }
}
