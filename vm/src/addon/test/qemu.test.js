'use strict';
// The addon against a real guest under QEMU: the tiny test guest (vm/test/guest), whose init
// reports on its "velto-daemon" console port and serves ports 1024 (echo) and 1025 (report).
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const test = require('node:test');
const { loadAddon, tempDir } = require('./support');

const ECHO_PORT = 1024;
const REPORT_PORT = 1025;
const BOOT_TIMEOUT_MS = 300_000;

async function waitFor(predicate, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (predicate()) return true;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return predicate();
}

// Writes `text` to the descriptor's stream and reads until the stream ends or `until` matches.
function exchange(fd, text, until) {
  return new Promise((resolve, reject) => {
    const socket = new net.Socket({ fd, readable: true, writable: true });
    let received = '';
    socket.on('data', (chunk) => {
      received += chunk;
      if (until && until.test(received)) socket.destroy();
    });
    socket.on('close', () => resolve(received));
    socket.on('error', reject);
    if (text) socket.write(text);
  });
}

test('a real guest: start, console, echo, live shares, graceful stop', { timeout: 900_000 }, async (t) => {
  const vm = loadAddon();
  assert.equal(vm.isVirtualizationSupported(), true);
  const dir = tempDir(t, 'guestvm-qemu-');
  const file = (name) => path.join(dir, name);
  fs.copyFileSync(process.env.GUESTVM_TEST_GUEST_IMAGE, file('root.img'));
  for (const name of ['data', 'extra', 'locked']) fs.mkdirSync(file(name));
  fs.writeFileSync(file('extra/e.txt'), 'e');
  fs.writeFileSync(file('locked/l.txt'), 'l');
  const handle = vm.createVM(JSON.stringify({
    bundlePath: dir,
    rootfsImg: file('root.img'),
    sessiondataImg: file('data.img'),
    efiVars: file('efi-vars.fd'),
    machineIdentifier: file('machine-id'),
    cpus: 1,
    memoryGB: 1,
    fsShares: [{ tag: 'data', hostPath: file('data'), readOnly: false }],
    consoleLogPath: file('console.log'),
  }));
  t.after(() => vm.destroyVM(handle));

  await vm.startVM(handle);
  assert.equal(vm.vmState(handle), 1);
  const log = () => (fs.existsSync(file('console.log')) ? fs.readFileSync(file('console.log'), 'utf8') : '');
  assert.ok(await waitFor(() => log().includes('guest: ready'), BOOT_TIMEOUT_MS), log());
  assert.match(log(), /guest: disk vda \d+\nguest: disk vdb 20971520\n/);
  assert.match(log(), /guest: vmfs data rw/);

  assert.equal(await exchange(await vm.connectVsock(handle, ECHO_PORT), 'ping\n', /ping\n/), 'ping\n');

  await vm.mountPath(handle, 'extra', file('extra'));
  await vm.mountPath(handle, 'locked', file('locked'), true);
  const report = await exchange(await vm.connectVsock(handle, REPORT_PORT), '', null);
  assert.match(report, /guest: vmfs data rw/);
  assert.match(report, /guest: vmfs extra rw e\.txt/);
  assert.match(report, /guest: vmfs locked ro l\.txt/);

  await vm.stopVM(handle, true, 120);
  assert.equal(vm.vmState(handle), 0);
});
