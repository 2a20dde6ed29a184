'use strict';
// The shipped form: the addon finds libguestvm in its own folder, and the package folder loads
// through its package.json.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { FUNCTION_NAMES, tempDir } = require('./support');

const packageDir = process.env.GUESTVM_ADDON_DIR;
const libraryFiles = fs.readdirSync(packageDir).filter((name) => name.startsWith('libguestvm'));

// Loads the addon at `addonPath` in a fresh Node process, so that no library loaded earlier
// stands in, and reports its exports and the libguestvm file that was mapped.
function loadInChild(addonPath) {
  const script = `
    const addon = require(${JSON.stringify(addonPath)});
    const maps = require('node:fs').readFileSync('/proc/self/maps', 'utf8');
    const library = maps.split('\\n').map((line) => line.split(/\\s+/)[5] || '')
      .find((file) => /libguestvm/.test(file));
    console.log(JSON.stringify({ names: Object.keys(addon), library,
      supported: addon.isVirtualizationSupported() }));`;
  const env = { ...process.env };
  delete env.LD_LIBRARY_PATH;
  return JSON.parse(execFileSync(process.execPath, ['-e', script], { env, encoding: 'utf8', stdio: 'pipe' }));
}

test('libguestvm is found next to the addon in any folder', (t) => {
  assert.ok(libraryFiles.length > 0, 'the build puts libguestvm next to the addon');
  const dir = fs.realpathSync(tempDir(t));
  for (const name of ['guestvm_addon.node', ...libraryFiles]) {
    fs.copyFileSync(path.join(packageDir, name), path.join(dir, name));
  }
  const loaded = loadInChild(path.join(dir, 'guestvm_addon.node'));
  assert.deepEqual(loaded.names, FUNCTION_NAMES);
  assert.equal(path.dirname(loaded.library), dir);
  assert.equal(typeof loaded.supported, 'boolean');
});

test('without libguestvm beside it the addon does not load', (t) => {
  const dir = tempDir(t);
  fs.copyFileSync(path.join(packageDir, 'guestvm_addon.node'),
    path.join(dir, 'guestvm_addon.node'));
  assert.throws(() => loadInChild(path.join(dir, 'guestvm_addon.node')),
    (error) => /libguestvm/.test(error.stderr));
});

test('the package folder loads through package.json, with the types beside it', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8'));
  assert.equal(manifest.main, 'guestvm_addon.node');
  assert.equal(manifest.types, 'index.d.ts');
  const types = fs.readFileSync(path.join(packageDir, manifest.types), 'utf8');
  for (const name of FUNCTION_NAMES) {
    assert.match(types, new RegExp(`export declare function ${name}\\(`), name);
  }
  assert.deepEqual(loadInChild(packageDir).names, FUNCTION_NAMES);
});
