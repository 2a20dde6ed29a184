// Work that needs a tab rendered: tried in the background first, in front if it does not finish.

const kBackgroundTryMs = 3000;

/**
 * Runs `work()` for the tab. The browser may not render a tab in the background in time; when
 * `work()` has not finished within 3 s, the tab is brought forward, the work runs again, and
 * the tab that was active in that window is given back at once.
 */
export async function withRenderedTab(tab, work) {
  const first = work();
  const late = Symbol('late');
  const settled = await Promise.race([first, new Promise((resolve) => setTimeout(resolve, kBackgroundTryMs, late))]);
  if (settled !== late) return settled;
  first.catch(() => {});
  const [previous] = await chrome.tabs.query({ active: true, windowId: tab.windowId });
  await chrome.tabs.update(tab.id, { active: true });
  try {
    return await work();
  } finally {
    if (previous && previous.id !== tab.id) await chrome.tabs.update(previous.id, { active: true }).catch(() => {});
  }
}
