// A browser extension written against the `ws` package, an implementation we did not write.
// It echoes every tool call, then checks how the daemon closes a superseded connection and
// one that sends an oversized message. Prints a JSON summary on standard output.
'use strict';
const WebSocket = require('ws');

const url = `ws://127.0.0.1:${process.argv[2]}/ws`;
const tooBig = Number(process.argv[3]);
const summary = { pings: 0, acks: 0, calls: [] };

function open() {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url, { perMessageDeflate: false });
    ws.on('open', () => resolve(ws));
    ws.on('error', reject);
  });
}

function closed(ws) {
  return new Promise((resolve) =>
    ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })));
}

function hello(ws) {
  ws.send(JSON.stringify({
    type: 'hello',
    payload: { extensionVersion: '9.9', extensionId: 'node-ext', deviceId: 'node-dev', name: 'Node' },
  }));
}

async function main() {
  const first = await open();
  summary.protocol = first.protocol;
  summary.extensions = first.extensions;
  const firstClosed = closed(first);
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  first.on('message', (raw, isBinary) => {
    summary.binary = summary.binary || isBinary;
    const msg = JSON.parse(raw.toString());
    if (msg.type === 'ping') summary.pings++;
    if (msg.type === 'hello_ack') summary.acks++;
    if (msg.type !== 'tool_call') return;
    summary.calls.push(raw.toString());
    first.send(JSON.stringify({
      type: 'tool_result',
      responseToRequestId: msg.requestId,
      payload: { data: { echo: msg.payload } },
    }));
    if (msg.payload.name === 'finish') finish();
  });
  hello(first);
  await finished;

  const second = await open();
  hello(second);
  summary.superseded = await firstClosed;

  const third = await open();
  const thirdClosed = closed(third);
  third.send('x'.repeat(tooBig));
  summary.tooBig = await thirdClosed;

  const secondClosed = closed(second);
  second.close(1000);
  summary.normal = await secondClosed;
  process.stdout.write(JSON.stringify(summary));
}

main().catch((err) => {
  process.stderr.write(String(err && err.stack || err));
  process.exit(1);
});
