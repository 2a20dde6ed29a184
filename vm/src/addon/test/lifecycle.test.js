'use strict';
// Machines of the simulated guest driven through the addon, from creation to destruction.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { test } = require('node:test');
const { loadAddon, tempDir } = require('./support');

const ECHO_PORT = 1024;
const REPORT_PORT = 1025;
// The simulated guest, read at every start.
const GUEST = {
  bootMs: 20,
  ports: { [ECHO_PORT]: 'echo', [REPORT_PORT]: 'vmfs' },
  stopRequest: 'honor',
  stopDelayMs: 20,
};
process.env.GUESTVM_SIM_GUEST = JSON.stringify(GUEST);

// Runs `body` with the guest changed by `changes` for the starts it makes.
async function withGuest(changes, body) {
  process.env.GUESTVM_SIM_GUEST = JSON.stringify({ ...GUEST, ...changes });
  try {
    await body();
  } finally {
    process.env.GUESTVM_SIM_GUEST = JSON.stringify(GUEST);
  }
}

const addon = loadAddon();

// Creates a machine whose files live in a fresh folder, with `shares` as its fsShares; returns
// its handle and the folder. The machine is stopped and destroyed when the test ends.
function createMachine(t, shares = []) {
  const dir = tempDir(t);
  const rootfs = path.join(dir, 'rootfs.img');
  fs.writeFileSync(rootfs, Buffer.alloc(4096));
  const handle = addon.createVM(JSON.stringify({
    bundlePath: dir,
    rootfsImg: rootfs,
    sessiondataImg: path.join(dir, 'sessiondata.img'),
    efiVars: path.join(dir, 'efi_vars.fd'),
    machineIdentifier: path.join(dir, 'machine_id.bin'),
    cpus: 1,
    memoryGB: 1,
    fsShares: shares,
    consoleLogPath: path.join(dir, 'console.log'),
  }));
  t.after(async () => {
    if (addon.vmState(handle) === 1) await addon.stopVM(handle, false, 0);
    addon.destroyVM(handle);
  });
  return { handle, dir };
}

// Wraps a descriptor from connectVsock in a socket, which then owns and closes it.
function socketOf(fd) {
  return new net.Socket({ fd, readable: true, writable: true });
}

// Sends `text` through the descriptor and reads until `text.length` bytes came back.
function echo(fd, text) {
  return new Promise((resolve, reject) => {
    const socket = socketOf(fd);
    let received = '';
    socket.setEncoding('utf8');
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      received += chunk;
      if (received.length >= text.length) {
        socket.destroy();
        resolve(received);
      }
    });
    socket.write(text);
  });
}

// The folders the guest's "vmfs" file system shows, as its report port tells them.
async function guestShares(handle) {
  const socket = socketOf(await addon.connectVsock(handle, REPORT_PORT));
  let report = '';
  socket.setEncoding('utf8');
  for await (const chunk of socket) report += chunk;
  return JSON.parse(report).directories;
}

function shareDir(dir, name) {
  const folder = path.join(dir, name);
  fs.mkdirSync(folder);
  return folder;
}

test('a machine never started', async (t) => {
  const { handle } = createMachine(t);
  assert.equal(typeof handle, 'number');
  assert.ok(Number.isInteger(handle) && handle >= 1);
  assert.equal(addon.vmState(handle), -1);
  await assert.rejects(addon.connectVsock(handle, ECHO_PORT),
    { message: `VM not started or no such handle: ${handle}` });
  await assert.rejects(addon.mountPath(handle, 'late', '/tmp'),
    { message: 'mountPath: mountDirectory: VM not started' });
  // Never started counts as stopped.
  assert.equal(await addon.stopVM(handle, true, 5), undefined);
  assert.equal(addon.vmState(handle), -1);
});

test('a destroyed handle is dead', async (t) => {
  const { handle } = createMachine(t);
  assert.equal(addon.destroyVM(handle), undefined);
  assert.equal(addon.vmState(handle), -1);
  await assert.rejects(addon.startVM(handle), { message: `no such VM handle: ${handle}` });
  assert.equal(addon.destroyVM(handle), undefined);
});

test('a construction failure throws a createVM Error', (t) => {
  const dir = tempDir(t);
  assert.throws(() => addon.createVM(JSON.stringify({
    bundlePath: dir,
    rootfsImg: path.join(dir, 'missing.img'),
    sessiondataImg: path.join(dir, 'sessiondata.img'),
    efiVars: path.join(dir, 'efi_vars.fd'),
    machineIdentifier: path.join(dir, 'machine_id.bin'),
    cpus: 1,
    memoryGB: 1,
    fsShares: [],
  })), (error) => error.constructor === Error && /^createVM: ./.test(error.message));
});

test('a full life: start, talk, share, stop gracefully, destroy', async (t) => {
  const { handle, dir } = createMachine(t);
  const initial = shareDir(dir, 'initial');
  assert.equal(await addon.startVM(handle), undefined);
  assert.equal(addon.vmState(handle), 1);

  const fd = await addon.connectVsock(handle, ECHO_PORT);
  assert.ok(Number.isInteger(fd) && fd >= 0);
  assert.equal(await echo(fd, 'hello, guest\n'), 'hello, guest\n');
  // Ports are taken modulo 2^32, as the runtime converts to unsigned 32 bits.
  const wrapped = await addon.connectVsock(handle, 2 ** 32 + ECHO_PORT);
  assert.equal(await echo(wrapped, 'wrapped\n'), 'wrapped\n');

  assert.equal(await addon.mountPath(handle, 'work', initial), undefined);
  assert.deepEqual(await guestShares(handle), { work: { hostPath: initial, readOnly: false } });

  // A bad argument throws before anything reaches the machine.
  assert.throws(() => addon.stopVM(handle, 'true', 5), TypeError);
  assert.equal(addon.vmState(handle), 1);

  assert.equal(await addon.stopVM(handle, true, 5), undefined);
  assert.equal(addon.vmState(handle), 0);

  // A stopped machine starts again on the same handle.
  await addon.startVM(handle);
  assert.equal(addon.vmState(handle), 1);
  await addon.stopVM(handle, false, 0);
  assert.equal(addon.vmState(handle), 0);

  addon.destroyVM(handle);
  await assert.rejects(addon.startVM(handle), { message: `no such VM handle: ${handle}` });
});

test('mountPath reads its fourth argument by truthiness', async (t) => {
  const { handle, dir } = createMachine(t);
  await addon.startVM(handle);
  const cases = [
    ['absent', [], false],
    ['undefined', [undefined], false],
    ['zero', [0], false],
    ['false', [false], false],
    ['empty-string', [''], false],
    ['one', [1], true],
    ['true', [true], true],
    ['text', ['no'], true],
    ['object', [{}], true],
  ];
  const expected = {};
  for (const [name, extra, readOnly] of cases) {
    const folder = shareDir(dir, name);
    await addon.mountPath(handle, name, folder, ...extra);
    expected[name] = { hostPath: folder, readOnly };
  }
  assert.deepEqual(await guestShares(handle), expected);
});

test('mounts keep the folders given at creation and replace a reused name', async (t) => {
  const dir = tempDir(t);
  const first = shareDir(dir, 'first');
  const second = shareDir(dir, 'second');
  const { handle } = createMachine(t, [
    { tag: 'data', hostPath: first, readOnly: true },
  ]);
  await addon.startVM(handle);
  assert.deepEqual(await guestShares(handle), { data: { hostPath: first, readOnly: true } });
  await addon.mountPath(handle, 'extra', second, true);
  await addon.mountPath(handle, 'data', second);
  assert.deepEqual(await guestShares(handle), {
    data: { hostPath: second, readOnly: false },
    extra: { hostPath: second, readOnly: true },
  });
});

test('several Promises in flight at once for one handle', async (t) => {
  const { handle, dir } = createMachine(t);
  await addon.startVM(handle);
  const folders = ['a', 'b', 'c'].map((name) => shareDir(dir, name));
  const [fds, mounts] = await Promise.all([
    Promise.all(Array.from({ length: 6 }, () => addon.connectVsock(handle, ECHO_PORT))),
    Promise.all(folders.map((folder, i) => addon.mountPath(handle, `m${i}`, folder))),
  ]);
  assert.deepEqual(mounts, [undefined, undefined, undefined]);
  assert.equal(new Set(fds).size, fds.length, 'every connection has its own descriptor');
  const replies = await Promise.all(fds.map((fd, i) => echo(fd, `message ${i}\n`)));
  assert.deepEqual(replies, fds.map((_, i) => `message ${i}\n`));
  assert.deepEqual(Object.keys(await guestShares(handle)).sort(), ['m0', 'm1', 'm2']);

  // Failures and successes settle independently of one another.
  const settled = await Promise.allSettled([
    addon.connectVsock(handle, 4242),
    addon.connectVsock(handle, ECHO_PORT),
    addon.mountPath(handle, 'm0', folders[1], true),
    addon.connectVsock(handle, 4243),
  ]);
  assert.deepEqual(settled.map((s) => s.status), ['rejected', 'fulfilled', 'fulfilled', 'rejected']);
  for (const failed of [settled[0], settled[3]]) {
    assert.equal(failed.reason.message, 'connectVsock: Connection reset by peer');
  }
  socketOf(settled[1].value).destroy();
});

test('start and stop failures reject with the library text', async (t) => {
  const { handle } = createMachine(t);
  await withGuest({ startError: 'no bootable device' }, async () => {
    await assert.rejects(addon.startVM(handle), (error) => {
      assert.equal(error.constructor, Error);
      assert.equal(error.message, 'startVM: no bootable device');
      return true;
    });
  });
  assert.equal(addon.vmState(handle), 3);

  await withGuest({ stopRequest: 'refuse' }, async () => {
    await addon.startVM(handle);
    await assert.rejects(addon.stopVM(handle, true, 5),
      { message: 'stopVM: The guest refused the stop request.' });
    assert.equal(addon.vmState(handle), 1);
    await addon.stopVM(handle, false, 0);
  });
  assert.equal(addon.vmState(handle), 0);
  await assert.rejects(addon.stopVM(handle, false, 0),
    { message: 'stopVM: The virtual machine is already stopped.' });
});

test('a graceful stop that the guest ignores is forced after the time-out', async (t) => {
  const { handle } = createMachine(t);
  await withGuest({ stopRequest: 'ignore' }, async () => {
    await addon.startVM(handle);
    // 2^32 seconds becomes 0 as a signed 32-bit integer: the stop is forced at once.
    await addon.stopVM(handle, true, 2 ** 32);
  });
  assert.equal(addon.vmState(handle), 0);
});
