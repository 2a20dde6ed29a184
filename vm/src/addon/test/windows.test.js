'use strict';
// The Windows build: loads like the others and registers nothing.
const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { FUNCTION_NAMES } = require('./support');

test('the Windows build gives an empty exports object', () => {
  const addon = require(path.join(process.env.GUESTVM_ADDON_WINDOWS_DIR, 'guestvm_addon.node'));
  assert.deepEqual(Object.keys(addon), []);
  for (const name of FUNCTION_NAMES) {
    assert.equal(name in addon, false, name);
  }
});
