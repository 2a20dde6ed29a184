// Fixture pages for the extension's tests. Every page records what reached it in
// `window.events`; frames report their clicks to the top page with postMessage.
'use strict';

const kRecorder = `<script>
  window.events = [];
  const record = (e) => events.push({ type: e.type, id: e.target.id, trusted: e.isTrusted,
    value: e.target.isContentEditable ? e.target.textContent : e.target.value,
    files: e.target.files ? [...e.target.files].map((f) => f.name + ':' + f.size) : undefined });
  for (const type of ['click', 'input', 'change']) document.addEventListener(type, record, true);
  window.addEventListener('message', (e) => events.push(e.data));
</script>`;

function mainPage(crossOrigin) {
  return `<!doctype html><html><head><title>Fixture page</title>${kRecorder}</head><body>
<h1>Fixture page</h1>
<button id="open">Open</button>
<a id="other" href="/other.html">Other page</a>
<label>Email <input id="email" value="a@b.example"></label>
<input id="secret" type="password" value="hunter2" aria-label="Password">
<label><input type="checkbox" id="agree" checked> Agree</label>
<textarea id="notes" aria-label="Notes"></textarea>
<div id="editor" contenteditable="true" aria-label="Editor">old text</div>
<select id="pick" aria-label="Pick"><option>One</option><option selected>Two</option></select>
<div id="host"></div>
<button id="tiny" style="width:0;height:0;padding:0;border:0;overflow:hidden">Tiny</button>
<div style="position:relative;display:inline-block"><button id="under">Under</button>
  <div id="cover" style="position:absolute;inset:0;background:red">Cover</div></div>
<input type="file" id="files" multiple aria-label="Attachments">
<div style="display:none"><button id="hidden">Hidden</button></div>
<div style="height:1500px"></div>
<button id="far">Far below</button>
<iframe id="same" src="/frame.html" title="Same origin" width="300" height="80"></iframe>
<iframe id="cross" src="${crossOrigin}/frame.html" title="Cross origin" width="300" height="80"></iframe>
<script>
  document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<button id="shadowed">Shadow button</button>' +
    '<input type="file" id="shadow-files" aria-label="Shadow attachments">';
</script>
</body></html>`;
}

const framePage = `<!doctype html><html><head><title>Frame</title></head><body style="margin:0">
<button id="inner" style="margin:20px">Inner button</button>
<input type="file" id="frame-files" multiple aria-label="Frame attachments">
<script>
  document.getElementById('inner').addEventListener('click', (e) =>
    parent.postMessage({ type: 'frame-click', origin: location.origin, trusted: e.isTrusted }, '*'));
  for (const type of ['input', 'change']) {
    document.getElementById('frame-files').addEventListener(type, (e) => parent.postMessage({
      type: 'frame-' + type, origin: location.origin, files: [...e.target.files].map((f) => f.name + ':' + f.size) }, '*'));
  }
  // Asked by the top page, names the data attributes that the file input has now.
  addEventListener('message', (e) => e.data === 'report-marks' && parent.postMessage({ type: 'frame-marks', origin: location.origin,
    names: document.getElementById('frame-files').getAttributeNames().filter((name) => name.startsWith('data-')) }, '*'));
</script></body></html>`;

const otherPage = `<!doctype html><html><head><title>Other page</title>${kRecorder}</head><body>
<h1>Other page</h1><button id="open">Open</button></body></html>`;

// A cross-origin frame that an element of the top page lies over.
function coveredFramePage(crossOrigin) {
  return `<!doctype html><html><head><title>Covered frame</title>${kRecorder}</head><body>
<div style="position:relative;display:inline-block">
  <iframe src="${crossOrigin}/frame.html" title="Covered frame" width="300" height="80"></iframe>
  <div id="frame-cover" style="position:absolute;inset:0;background:blue">Frame cover</div>
</div></body></html>`;
}

/** A page of `rows` table rows, each with a link, a button, a text box and a check box. */
function largePage(rows) {
  const body = [];
  for (let i = 0; i < rows; i++) {
    body.push(`<tr><td><a href="/item/${i}">Item number ${i}</a></td><td>Some description of item ${i}, long enough to read.</td>` +
      `<td><button>Buy ${i}</button></td><td><input aria-label="Quantity ${i}" value="${i % 7}"></td>` +
      `<td><label><input type="checkbox"> Keep ${i}</label></td></tr>`);
  }
  return `<!doctype html><title>Large page</title><h1>Catalogue</h1><table>${body.join('')}</table>`;
}

/** The routes of the main origin; `crossOrigin` serves the frame of the second origin. */
function routes(crossOrigin) {
  return {
    '/index.html': { body: mainPage(crossOrigin) },
    '/frame.html': { body: framePage },
    '/other.html': { body: otherPage },
    '/covered-frame.html': { body: coveredFramePage(crossOrigin) },
    '/large.html': { body: largePage(2000) },
    '/api/data': (req, body) => ({
      type: 'application/json', headers: { 'X-Fixture': 'yes' },
      body: JSON.stringify({ method: req.method, received: body, answer: 42 }),
    }),
  };
}

module.exports = { routes, framePage, largePage };
