'use strict';
// What the addon adds above libguestvm: one vmState call, and one startVM + stopVM Promise round
// trip, each against the same library calls timed by guestvm_call_timing in the same run.
// Usage: node bench/guestvm_addon_bench.js <addon package folder> <guestvm_call_timing>
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [packageDir, timingProgram] = process.argv.slice(2);
if (!packageDir || !timingProgram) {
  console.error('usage: node guestvm_addon_bench.js <addon package folder> <guestvm_call_timing>');
  process.exit(2);
}

const STATE_CALLS = 100000;
const ROUND_TRIPS = 200;
// Rounds alternate between the library and the addon, so that both see the same load.
const ROUNDS = 7;

// A guest that boots and stops at once, so that a round trip is all machinery.
process.env.GUESTVM_SIM_GUEST = JSON.stringify({ bootMs: 0, stopDelayMs: 0 });

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'guestvm-bench-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
fs.writeFileSync(path.join(dir, 'rootfs.img'), Buffer.alloc(4096));
const options = JSON.stringify({
  bundlePath: dir,
  rootfsImg: path.join(dir, 'rootfs.img'),
  sessiondataImg: path.join(dir, 'sessiondata.img'),
  efiVars: path.join(dir, 'efi_vars.fd'),
  machineIdentifier: path.join(dir, 'machine_id.bin'),
  cpus: 1,
  memoryGB: 1,
  fsShares: [],
  consoleLogPath: path.join(dir, 'console.log'),
});

function median(values) {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.floor(sorted.length / 2)];
}

// Nanoseconds per iteration of `batch(count)`, which runs `count` iterations.
async function nanosPerCall(count, batch) {
  const begin = process.hrtime.bigint();
  await batch(count);
  return Number(process.hrtime.bigint() - begin) / count;
}

// One round through libguestvm itself, in a child process.
function libraryRound() {
  return JSON.parse(execFileSync(timingProgram,
    [options, String(STATE_CALLS), String(ROUND_TRIPS), '1'], { encoding: 'utf8' }));
}

// One round through the addon: the same calls on a machine of its own.
async function addonRound(addon) {
  const handle = addon.createVM(options);
  await addon.startVM(handle);
  let state = 0;
  const vmStateNs = await nanosPerCall(STATE_CALLS, (count) => {
    for (let i = 0; i < count; i++) state = addon.vmState(handle);
  });
  if (state !== 1) throw new Error(`vmState read ${state} on a running machine`);
  await addon.stopVM(handle, false, 0);
  const startStopNs = await nanosPerCall(ROUND_TRIPS, async (count) => {
    for (let i = 0; i < count; i++) {
      await addon.startVM(handle);
      await addon.stopVM(handle, false, 0);
    }
  });
  addon.destroyVM(handle);
  return { vmStateNs, startStopNs };
}

async function main() {
  const addon = require(path.resolve(packageDir));
  const library = [];
  const viaAddon = [];
  for (let round = 0; round < ROUNDS; round++) {
    library.push(libraryRound());
    viaAddon.push(await addonRound(addon));
  }
  const row = (name, key) => {
    const lib = median(library.map((r) => r[key]));
    const add = median(viaAddon.map((r) => r[key]));
    const overhead = median(library.map((r, i) => viaAddon[i][key] - r[key]));
    console.log(`${name.padEnd(20)} ${(lib / 1000).toFixed(2).padStart(10)}` +
      ` ${(add / 1000).toFixed(2).padStart(10)} ${(overhead / 1000).toFixed(2).padStart(10)}`);
  };
  console.log(`${'median µs per call'.padEnd(20)} ${'library'.padStart(10)}` +
    ` ${'addon'.padStart(10)} ${'overhead'.padStart(10)}`);
  row('vmState', 'vmStateNs');
  row('startVM + stopVM', 'startStopNs');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
