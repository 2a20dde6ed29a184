// snapshot: the page as text, one line per node, with @e refs on what an agent can act on.

import { pageTab } from '../lib/page_tab.js';
import { takeSnapshot } from '../lib/snapshot.js';

export default async function snapshot(args, session) {
  return takeSnapshot(await pageTab(session));
}
