// evaluate {code}: the value of a JavaScript expression in the page, a promise awaited.

import * as cdp from '../lib/cdp.js';
import { ToolError, requireString } from '../lib/errors.js';
import { pageTab } from '../lib/page_tab.js';

// Runs in the page on the value (as `this`): its JSON form, what JSON cannot hold as a string.
function toJson() {
  const value = this;
  try {
    const text = JSON.stringify(value, (key, v) => (typeof v === 'bigint' || typeof v === 'symbol' ? String(v) : v));
    return text === undefined ? JSON.stringify(String(value)) : text;
  } catch {
    return JSON.stringify(String(value));
  }
}

function primitive(result) {
  if (result.type === 'undefined') return null;
  if ('unserializableValue' in result) return result.unserializableValue.replace(/n$/, '');
  if (result.type === 'symbol') return result.description;
  return result.value ?? null;
}

export default async function evaluate(args, session) {
  const code = requireString('evaluate', args, 'code');
  const tab = await pageTab(session);
  const { result, exceptionDetails } = await cdp.send(tab.id, 'Runtime.evaluate', {
    expression: code, awaitPromise: true, userGesture: true,
  });
  if (exceptionDetails) {
    const message = exceptionDetails.exception?.description?.split('\n')[0] ?? exceptionDetails.text;
    throw new ToolError(`The code threw: ${message}; fix the expression and call evaluate again.`);
  }
  const type = result.type === 'object' && result.subtype === 'null' ? 'object' : result.type;
  if (!result.objectId || result.type === 'symbol') return { type, value: primitive(result) };
  const json = await cdp.send(tab.id, 'Runtime.callFunctionOn', {
    objectId: result.objectId, functionDeclaration: toJson.toString(), returnByValue: true,
  });
  await cdp.send(tab.id, 'Runtime.releaseObject', { objectId: result.objectId });
  return { type, value: JSON.parse(json.result.value) };
}
