'use strict';
// Shared by the addon's Node tests: loading the built addon and making machines' folders.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const FUNCTION_NAMES = [
  'isVirtualizationSupported',
  'createVM',
  'destroyVM',
  'vmState',
  'startVM',
  'stopVM',
  'connectVsock',
  'mountPath',
];

// The built package folder: its package.json names the addon as "main".
function loadAddon() {
  return require(process.env.GUESTVM_ADDON_DIR);
}

// A fresh folder, removed when the test `t` ends.
function tempDir(t, prefix = 'guestvm-addon-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

module.exports = { FUNCTION_NAMES, loadAddon, tempDir };
