// A tool's failure: one sentence that tells the agent what to do next.

export class ToolError extends Error {}

/** Throws a ToolError unless `args[key]` is a non-empty string; returns the string. */
export function requireString(tool, args, key) {
  const value = args[key];
  if (typeof value !== 'string' || value === '') {
    throw new ToolError(`${tool} needs the argument "${key}" (a non-empty string).`);
  }
  return value;
}

/** The payload of a failed call; errors not raised by a tool keep the browser's own words. */
export function errorPayload(err) {
  const text = err instanceof ToolError ? err.message : `The browser refused the call: ${err?.message ?? err}`;
  return { error: text };
}
