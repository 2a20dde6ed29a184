'use strict';
// libguestvm on QEMU: time from startVM to the running state against QEMU started by hand and
// asked over QMP until it reports "running" (same emulator, firmware and root image, TCG), in
// alternating rounds; then one boot of the test guest to its "ready" line and a graceful stop.
// Usage: node bench/guestvm_qemu_bench.js <addon package folder> <test guest image>
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const [packageDir, guestImage] = process.argv.slice(2);
if (!packageDir || !guestImage) {
  console.error('usage: node guestvm_qemu_bench.js <addon package folder> <test guest image>');
  process.exit(2);
}
const ROUNDS = 7;
process.env.GUESTVM_QEMU_ACCEL ??= 'tcg';
delete process.env.GUESTVM_SIM_GUEST;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'guestvm-qemu-bench-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
const file = (name) => path.join(dir, name);
fs.copyFileSync(guestImage, file('root.img'));
fs.copyFileSync('/usr/share/OVMF/OVMF_VARS_4M.fd', file('by-hand-vars.fd'));

const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const millisSince = (begin) => Number(process.hrtime.bigint() - begin) / 1e6;

// QEMU by hand: the firmware and the root disk, QMP on a Unix socket, polled until "running".
async function byHandRound() {
  const socketPath = file('qmp.sock');
  fs.rmSync(socketPath, { force: true });
  const begin = process.hrtime.bigint();
  const qemu = spawn('qemu-system-x86_64', [
    '-nodefaults', '-no-user-config', '-display', 'none', '-machine', 'q35', '-accel', 'tcg',
    '-m', '1024M',
    '-drive', 'if=pflash,format=raw,unit=0,readonly=on,file=/usr/share/OVMF/OVMF_CODE_4M.fd',
    '-drive', `if=pflash,format=raw,unit=1,file=${file('by-hand-vars.fd')}`,
    '-drive', `if=none,format=raw,id=disk0,readonly=on,file=${file('root.img')}`,
    '-device', 'virtio-blk-pci,drive=disk0',
    '-qmp', `unix:${socketPath},server=on,wait=off`], { stdio: 'ignore' });
  let socket;
  for (;;) {
    try {
      socket = await new Promise((resolve, reject) => {
        const s = net.connect(socketPath, () => resolve(s));
        s.on('error', reject);
      });
      break;
    } catch {
      await sleep(2);
    }
  }
  let buffer = '';
  const lines = [];
  socket.on('data', (chunk) => {
    buffer += chunk;
    for (let end; (end = buffer.indexOf('\n')) >= 0; buffer = buffer.slice(end + 1)) {
      lines.push(JSON.parse(buffer.slice(0, end)));
    }
  });
  const reply = async () => {
    for (;;) {
      const index = lines.findIndex((line) => 'return' in line);
      if (index >= 0) return lines.splice(index, 1)[0].return;
      await sleep(1);
    }
  };
  socket.write('{"execute":"qmp_capabilities"}\n');
  await reply();
  socket.write('{"execute":"query-status"}\n');
  const status = await reply();
  const elapsed = millisSince(begin);
  if (status.status !== 'running') throw new Error(`QEMU reports ${status.status}`);
  socket.destroy();
  qemu.kill('SIGKILL');
  await new Promise((resolve) => qemu.on('exit', resolve));
  return elapsed;
}

(async () => {
  const addon = require(path.resolve(packageDir));
  const handle = addon.createVM(JSON.stringify({
    bundlePath: dir,
    rootfsImg: file('root.img'),
    sessiondataImg: file('sessiondata.img'),
    efiVars: file('efi-vars.fd'),
    machineIdentifier: file('machine-id'),
    cpus: 1,
    memoryGB: 1,
    fsShares: [],
    consoleLogPath: file('console.log'),
  }));
  const byHand = [];
  const library = [];
  for (let round = 0; round < ROUNDS; ++round) {
    byHand.push(await byHandRound());
    const begin = process.hrtime.bigint();
    await addon.startVM(handle);
    library.push(millisSince(begin));
    await addon.stopVM(handle, false, 0);
  }
  console.log(`start to running, QEMU by hand (ms): ${byHand.map((x) => x.toFixed(0)).join(' ')}`);
  console.log(`start to running, startVM (ms):     ${library.map((x) => x.toFixed(0)).join(' ')}`);
  console.log(`medians ${median(byHand).toFixed(0)} / ${median(library).toFixed(0)} ms, ` +
              `startVM / by hand ${(median(library) / median(byHand)).toFixed(2)}`);

  const ready = () => fs.readFileSync(file('console.log'), 'utf8').includes('guest: ready');
  fs.writeFileSync(file('console.log'), '');
  const begin = process.hrtime.bigint();
  await addon.startVM(handle);
  while (!ready()) await sleep(20);
  const booted = millisSince(begin);
  const stopBegin = process.hrtime.bigint();
  await addon.stopVM(handle, true, 60);
  console.log(`startVM to the guest's "ready" line ${booted.toFixed(0)} ms, graceful stop ` +
              `(ACPI power button to state 0) ${millisSince(stopBegin).toFixed(0)} ms`);
  addon.destroyVM(handle);
})();
