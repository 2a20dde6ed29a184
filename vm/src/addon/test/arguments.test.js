'use strict';
// Argument checks, handle conversion and the library's failures for handles that name no machine.
// No machine is started here.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { FUNCTION_NAMES, loadAddon } = require('./support');

const addon = loadAddon();

// A handle that no test creates: handles are handed out from 1 upwards.
const UNKNOWN = 987654321;

test('registers the eight functions in order', () => {
  assert.deepEqual(Object.keys(addon), FUNCTION_NAMES);
  for (const name of FUNCTION_NAMES) assert.equal(typeof addon[name], 'function', name);
});

test('isVirtualizationSupported returns a Boolean and ignores arguments', () => {
  assert.equal(typeof addon.isVirtualizationSupported(), 'boolean');
  assert.equal(addon.isVirtualizationSupported(1, 'x'), addon.isVirtualizationSupported());
});

test('createVM needs a String', () => {
  for (const args of [[], [undefined], [null], [42], [{}], [Buffer.from('{}')]]) {
    assert.throws(() => addon.createVM(...args), {
      name: 'TypeError',
      message: 'createVM(jsonOpts: string)',
    }, JSON.stringify(args));
  }
});

test('createVM with an invalid document throws a plain Error from the library', () => {
  for (const text of ['', 'not json', '[]', '{}', '{"bundlePath": 1}']) {
    assert.throws(() => addon.createVM(text), (error) => {
      assert.equal(error.constructor, Error);
      assert.match(error.message, /^createVM: ./);
      return true;
    }, text);
  }
});

test('mountPath needs a handle and two Strings', () => {
  const message = 'mountPath(handle, name: string, hostPath: string, readOnly?: bool)';
  for (const args of [[], [UNKNOWN], [UNKNOWN, 'share'], [UNKNOWN, 'share', 7],
    [UNKNOWN, 7, '/tmp'], [UNKNOWN, 'share', undefined, true], ['x', 'share', null]]) {
    assert.throws(() => addon.mountPath(...args), { name: 'TypeError', message },
      String(args));
  }
});

// Each function with a handle, called with the given handle and otherwise good arguments.
const WITH_HANDLE = {
  destroyVM: (h) => addon.destroyVM(h),
  vmState: (h) => addon.vmState(h),
  startVM: (h) => addon.startVM(h),
  stopVM: (h) => addon.stopVM(h, false, 1),
  connectVsock: (h) => addon.connectVsock(h, 1024),
  mountPath: (h) => addon.mountPath(h, 'share', '/tmp'),
};

test('a handle that is not a Number throws the runtime TypeError at once', () => {
  for (const [name, call] of Object.entries(WITH_HANDLE)) {
    for (const handle of [undefined, null, '2', 2n, true, {}, [2]]) {
      // A Promise here would mean the call went on; it must throw instead.
      assert.throws(() => call(handle), TypeError, `${name}(${String(handle)})`);
    }
  }
});

test('stopVM and connectVsock check their other arguments without coercion', () => {
  const bad = [
    () => addon.stopVM(UNKNOWN, 'true', 5),
    () => addon.stopVM(UNKNOWN, 1, 5),
    () => addon.stopVM(UNKNOWN),
    () => addon.stopVM(UNKNOWN, true),
    () => addon.stopVM(UNKNOWN, true, '5'),
    () => addon.connectVsock(UNKNOWN),
    () => addon.connectVsock(UNKNOWN, '1024'),
  ];
  for (const call of bad) assert.throws(call, TypeError, call.toString());
});

test('an unknown handle: Promises reject with the library text, quick calls do not fail', async () => {
  assert.equal(addon.vmState(UNKNOWN), -1);
  assert.equal(addon.destroyVM(UNKNOWN), undefined);
  const rejections = [
    [() => addon.startVM(UNKNOWN), `no such VM handle: ${UNKNOWN}`],
    [() => addon.stopVM(UNKNOWN, true, 1), `no such VM handle: ${UNKNOWN}`],
    [() => addon.mountPath(UNKNOWN, 'share', '/tmp'), `no such VM handle: ${UNKNOWN}`],
    [() => addon.connectVsock(UNKNOWN, 1024), `VM not started or no such handle: ${UNKNOWN}`],
  ];
  for (const [call, message] of rejections) {
    const promise = call();
    assert.ok(promise instanceof Promise);
    await assert.rejects(promise, (error) => {
      assert.equal(error.constructor, Error);
      assert.equal(error.message, message);
      return true;
    });
  }
});

test('handles are truncated toward zero and saturated to 64 bits', async () => {
  const cases = [
    [-5, '0'],
    [-0.5, '0'],
    [NaN, '0'],
    [-Infinity, '0'],
    [0.99, '0'],
    [3.9, '3'],
    [2 ** 53, '9007199254740992'],
    [2 ** 63, '9223372036854775808'],
    [2 ** 64, '18446744073709551615'],
    [1e300, '18446744073709551615'],
    [Infinity, '18446744073709551615'],
  ];
  for (const [handle, decimal] of cases) {
    await assert.rejects(addon.startVM(handle), { message: `no such VM handle: ${decimal}` },
      String(handle));
  }
});

test('ports and time-outs follow the runtime 32-bit conversions', async () => {
  // Out-of-range numbers are converted, not refused: the calls reach the library.
  for (const port of [-1, 2 ** 40, NaN]) {
    await assert.rejects(addon.connectVsock(UNKNOWN, port),
      { message: `VM not started or no such handle: ${UNKNOWN}` }, String(port));
  }
  for (const timeout of [-1, 2 ** 40, NaN, 0.5]) {
    await assert.rejects(addon.stopVM(UNKNOWN, false, timeout),
      { message: `no such VM handle: ${UNKNOWN}` }, String(timeout));
  }
});
