// The options page: the daemon's port, kept in chrome.storage.local; the worker reconnects at once.

import { storedPort } from './lib/connection.js';

const input = document.getElementById('port');
const status = document.getElementById('status');
input.value = await storedPort();

document.getElementById('save').addEventListener('click', async () => {
  const port = Number(input.value);
  if (!Number.isInteger(port) || port < 1 || port > 65535) {
    status.textContent = 'Enter a whole number from 1 to 65535.';
    return;
  }
  await chrome.storage.local.set({ port });
  status.textContent = 'Saved.';
});
