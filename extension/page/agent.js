// The part of the extension that runs inside each frame of a page (the extension's isolated
// world, injected by lib/frames.js): the snapshot walk with its element refs, and the element
// work of the tools. A classic script, defined once per document; every function returns plain
// data, and a failure as {error: "<one sentence>"}.
'use strict';

if (!globalThis.veltoPage) {
  const kStale = 'The element of that ref is gone or changed since the latest snapshot; take a new snapshot and use its refs.';
  const kMaxName = 120;
  const kMaxText = 200;

  // Roles an agent can act on; they get refs.
  const kActionable = new Set(['button', 'link', 'textbox', 'searchbox', 'checkbox', 'radio', 'combobox',
    'listbox', 'option', 'tab', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'slider', 'spinbutton',
    'switch']);
  // Roles whose name is their text; their children add nothing an agent needs.
  const kNameFromContent = new Set(['button', 'link', 'heading', 'option', 'tab', 'menuitem',
    'menuitemcheckbox', 'menuitemradio', 'switch', 'checkbox', 'radio', 'treeitem']);
  const kSkippedTags = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD', 'META', 'LINK', 'TITLE']);
  const kTagRoles = {
    ARTICLE: 'article', ASIDE: 'complementary', BUTTON: 'button', DIALOG: 'dialog', FIELDSET: 'group',
    FOOTER: 'contentinfo', FORM: 'form', H1: 'heading', H2: 'heading', H3: 'heading', H4: 'heading',
    H5: 'heading', H6: 'heading', HEADER: 'banner', HR: 'separator', IFRAME: 'iframe', FRAME: 'iframe',
    LI: 'listitem', MAIN: 'main', NAV: 'navigation', OL: 'list', OPTION: 'option', P: 'paragraph',
    PROGRESS: 'progressbar', SUMMARY: 'button', TABLE: 'table', TD: 'cell', TEXTAREA: 'textbox',
    TH: 'columnheader', TR: 'row', UL: 'list',
  };
  const kInputRoles = {
    button: 'button', submit: 'button', reset: 'button', image: 'button', file: 'button', checkbox: 'checkbox',
    radio: 'radio', range: 'slider', number: 'spinbutton', search: 'searchbox', hidden: null,
  };
  const kTextInputTypes = new Set(['', 'text', 'search', 'email', 'tel', 'url', 'password', 'number']);

  const squash = (text, limit) => {
    const flat = (text ?? '').replace(/\s+/g, ' ').trim();
    return flat.length > limit ? `${flat.slice(0, limit - 1)}…` : flat;
  };

  function roleOf(el) {
    const explicit = el.getAttribute('role')?.trim().split(/\s+/)[0];
    if (explicit) return explicit === 'none' ? 'presentation' : explicit;
    if (el.isContentEditable && !el.parentElement?.isContentEditable) return 'textbox';
    switch (el.tagName) {
      case 'A': return el.hasAttribute('href') ? 'link' : null;
      case 'INPUT': {
        const type = (el.getAttribute('type') ?? '').toLowerCase();
        return type in kInputRoles ? kInputRoles[type] : 'textbox';
      }
      case 'SELECT': return el.multiple || el.size > 1 ? 'listbox' : 'combobox';
      case 'IMG': return el.getAttribute('alt') === '' ? null : 'img';
      case 'SECTION': return el.hasAttribute('aria-label') || el.hasAttribute('aria-labelledby') ? 'region' : null;
      default: return kTagRoles[el.tagName] ?? null;
    }
  }

  function textOf(node) {
    return squash(node.textContent, kMaxName);
  }

  function nameOf(el, role) {
    const labelledBy = el.getAttribute('aria-labelledby');
    if (labelledBy) {
      const text = labelledBy.split(/\s+/).map((id) => el.ownerDocument.getElementById(id)?.textContent ?? '').join(' ');
      if (text.trim()) return squash(text, kMaxName);
    }
    const label = el.getAttribute('aria-label');
    if (label?.trim()) return squash(label, kMaxName);
    if (el.tagName === 'INPUT' && ['button', 'submit', 'reset'].includes(el.type)) {
      return squash(el.value || { submit: 'Submit', reset: 'Reset' }[el.type] || '', kMaxName);
    }
    if (el.labels?.length) return squash([...el.labels].map((l) => l.textContent).join(' '), kMaxName);
    if (el.tagName === 'IMG' || (el.tagName === 'INPUT' && el.type === 'image')) {
      return squash(el.getAttribute('alt') || el.title, kMaxName);
    }
    if (kNameFromContent.has(role)) {
      const text = textOf(el);
      if (text) return text;
    }
    return squash(el.getAttribute('placeholder') || el.title || '', kMaxName);
  }

  function isPassword(el) {
    return el.tagName === 'INPUT' && el.type === 'password';
  }

  function isTextField(el) {
    return (el.tagName === 'INPUT' && kTextInputTypes.has(el.type)) || el.tagName === 'TEXTAREA' || el.isContentEditable;
  }

  function describeState(el, role) {
    let text = '';
    if (role === 'heading' && /^H[1-6]$/.test(el.tagName)) text += ` level=${el.tagName[1]}`;
    if ((role === 'checkbox' || role === 'radio' || role === 'switch') && (el.checked || el.getAttribute('aria-checked') === 'true')) text += ' [checked]';
    if (el.disabled || el.getAttribute('aria-disabled') === 'true') text += ' [disabled]';
    if (el.tagName === 'SELECT') text += ` value=${JSON.stringify(squash(el.selectedOptions[0]?.textContent, kMaxText))}`;
    else if (!isPassword(el) && isTextField(el) && (role === 'textbox' || role === 'searchbox' || role === 'spinbutton')) {
      const value = el.isContentEditable ? el.textContent : el.value;
      if (value) text += ` value=${JSON.stringify(squash(value, kMaxText))}`;
    }
    return text;
  }

  function isHidden(el) {
    if (el.getAttribute('aria-hidden') === 'true' || el.hidden) return true;
    return typeof el.checkVisibility === 'function' && !el.checkVisibility({ visibilityProperty: true }) &&
      getComputedStyle(el).display !== 'contents';
  }

  function childNodesOf(node) {
    if (node.shadowRoot) return node.shadowRoot.childNodes;
    if (node.tagName === 'SLOT') {
      const assigned = node.assignedNodes({ flatten: true });
      if (assigned.length) return assigned;
    }
    return node.childNodes;
  }

  /**
   * The snapshot of this frame: lines [depth, text, ref or -1, child frame index or -1], with
   * a ref (an index into this document's ref table, whose role and name come back in `refs`)
   * on each actionable element. Stops adding
   * lines at `maxChars` characters and counts what it left out.
   */
  function snapshot(maxChars) {
    const refs = [];
    const lines = [];
    let chars = 0;
    let omitted = 0;
    const emit = (depth, text, ref = -1, frame = -1) => {
      if (chars + text.length + depth * 2 > maxChars) {
        omitted++;
        chars = maxChars;
        return false;
      }
      chars += text.length + depth * 2 + 1;
      lines.push([depth, text, ref, frame]);
      return true;
    };
    // Once the budget is spent the rest is only counted, without the costly name and style reads.
    const countNode = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.data.trim()) omitted++;
      } else if (node.nodeType === Node.ELEMENT_NODE && !kSkippedTags.has(node.tagName)) {
        const role = roleOf(node);
        if (role && role !== 'presentation' && role !== 'generic') omitted++;
        for (const child of childNodesOf(node)) countNode(child);
      }
    };
    const walk = (node, depth) => {
      for (const child of childNodesOf(node)) {
        if (chars >= maxChars) {
          countNode(child);
          continue;
        }
        if (child.nodeType === Node.TEXT_NODE) {
          const text = squash(child.data, kMaxText);
          if (text) emit(depth, `- text ${JSON.stringify(text)}`);
          continue;
        }
        if (child.nodeType !== Node.ELEMENT_NODE || kSkippedTags.has(child.tagName) || isHidden(child)) continue;
        const role = roleOf(child);
        if (!role || role === 'presentation' || role === 'generic') {
          walk(child, depth);
          continue;
        }
        const name = nameOf(child, role);
        const text = `- ${role}${name ? ` ${JSON.stringify(name)}` : ''}${describeState(child, role)}`;
        let ref = -1;
        if (kActionable.has(role) || child.isContentEditable) {
          ref = refs.length;
          refs.push({ element: child, role, name });
        }
        if (role === 'iframe') {
          emit(depth, text, -1, childFrameIndex(child));
          continue;
        }
        if (!emit(depth, text, ref) && ref !== -1) refs.pop();
        // A text box shows its content as its value.
        if ((!kNameFromContent.has(role) || !name) && role !== 'textbox' && role !== 'searchbox') walk(child, depth + 1);
      }
    };
    if (document.body) walk(document.body, 0);
    globalThis.veltoRefs = refs;
    return {
      lines, omitted, url: location.href, title: document.title, frameIndex: ownFrameIndex(),
      refs: refs.map(({ role, name }) => ({ role, name })),
    };
  }

  // The element a target names: {ref, role, name} from the latest snapshot, or {css}.
  function resolve(target) {
    if (target.css !== undefined) {
      let el;
      try {
        el = document.querySelector(target.css);
      } catch {
        return { error: `"${target.css}" is not a valid CSS selector; pass an @e ref from a snapshot or a valid selector.` };
      }
      if (!el) return { error: `No element matches the CSS selector "${target.css}"; take a snapshot and use one of its @e refs.` };
      return { el };
    }
    const entry = globalThis.veltoRefs?.[target.ref];
    const el = entry?.element;
    if (!el || !el.isConnected || entry.role !== target.role || roleOf(el) !== target.role ||
        nameOf(el, target.role) !== target.name || isHidden(el)) {
      return { error: kStale };
    }
    return { el };
  }

  function label(el) {
    let text = el.tagName.toLowerCase();
    if (el.id) text += `#${el.id}`;
    for (const cls of [...el.classList].slice(0, 3)) text += `.${cls}`;
    const content = squash(el.textContent, 40);
    return content ? `${text} "${content}"` : text;
  }

  // The element hit at a point of the viewport, looking into open shadow roots.
  function hitAt(x, y) {
    let hit = document.elementFromPoint(x, y);
    while (hit?.shadowRoot) {
      const inner = hit.shadowRoot.elementFromPoint(x, y);
      if (!inner || inner === hit) break;
      hit = inner;
    }
    return hit;
  }

  function composedContains(ancestor, node) {
    for (let n = node; n; n = n.parentNode ?? n.host) if (n === ancestor) return true;
    return false;
  }

  function summary(el) {
    return { tag: el.tagName.toLowerCase(), text: squash(el.innerText ?? el.textContent ?? el.value, kMaxName) };
  }

  // The element scrolled into view, and its box in this frame's viewport (null: no geometry).
  function reveal(el) {
    el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
    const box = el.getBoundingClientRect();
    return el.getClientRects().length && box.width > 0 && box.height > 0 ? box : null;
  }

  /**
   * Why a trusted click at (x, y) of this viewport would not reach `expected` (the element, or
   * the frame element that holds it), or null when it would; `what` names the clicked element.
   */
  function missReason(what, x, y, expected) {
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) {
      return `The element ${what} lies outside the visible page even after scrolling; scroll its container or pick another element.`;
    }
    const hit = hitAt(x, y);
    if (hit && composedContains(expected, hit)) return null;
    return `The element ${what} is covered by ${hit ? label(hit) : 'nothing the page can report'} at its centre; close or move the covering element first.`;
  }

  /**
   * Where a trusted click on the target lands: the centre of its box once scrolled into view,
   * provided the element (or something inside it) is the topmost element there. `what` names
   * the element for the frames above, which check that nothing of theirs covers that point.
   */
  function clickPoint(target) {
    const { el, error } = resolve(target);
    if (error) return { error };
    const box = reveal(el);
    if (!box) return { geometry: false, ...summary(el) };
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const miss = missReason(label(el), x, y, el);
    if (miss) return { error: miss };
    return { geometry: true, x, y, what: label(el), ...summary(el) };
  }

  function syntheticClick(target) {
    const { el, error } = resolve(target);
    if (error) return { error };
    el.click();
    return summary(el);
  }

  /**
   * Readies a field for typing: focused, its whole content selected. `geometry` false means
   * it cannot take typed input and gets its value set directly.
   */
  function focusField(target) {
    const { el, error } = resolve(target);
    if (error) return { error };
    const tag = el.tagName.toLowerCase();
    if (!isTextField(el)) {
      const hint = el.type === 'file' ? 'use upload for file inputs' : 'use click for buttons, check boxes and radio buttons';
      return { error: `The element ${label(el)} is not a text field (an input, a text area or editable content); ${hint}.` };
    }
    if (el.disabled || el.readOnly) return { error: `The field ${label(el)} is disabled or read-only; it takes no input.` };
    const box = reveal(el);
    el.focus();
    if (el.isContentEditable) {
      const range = document.createRange();
      range.selectNodeContents(el);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    } else {
      el.select();
    }
    return { geometry: box !== null && el.ownerDocument.activeElement === el, tag };
  }

  /** Ends a fill: sets the value directly where typing was not possible, then fires change. */
  function finishFill(target, value, typed) {
    const { el, error } = resolve(target);
    if (error) return { error };
    if (!typed) {
      if (el.isContentEditable) el.textContent = value;
      else Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, value);
      el.dispatchEvent(new InputEvent('input', { bubbles: true, composed: true, inputType: 'insertText', data: value }));
    }
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return { value: el.isContentEditable ? el.textContent : el.value };
  }

  /** The target's box in this frame's viewport after scrolling it into view. */
  function box(target) {
    const { el, error } = resolve(target);
    if (error) return { error };
    const found = reveal(el);
    if (!found) return { error: `The element ${label(el)} has no size on the page; pick a visible element.` };
    return { x: found.left, y: found.top, width: found.width, height: found.height };
  }

  /** Marks a file input with the attribute `name` set to `token`, so that the DevTools protocol can find it. */
  function markFileInput(target, name, token) {
    const { el, error } = resolve(target);
    if (error) return { error };
    if (el.tagName !== 'INPUT' || el.type !== 'file') {
      return { error: `The element ${label(el)} is not a file input; pick an <input type="file">.` };
    }
    el.setAttribute(name, token);
    return { multiple: el.multiple };
  }

  /** Takes the mark of markFileInput away again. */
  function unmarkFileInput(target, name) {
    const { el, error } = resolve(target);
    if (error) return { error };
    el.removeAttribute(name);
    return {};
  }

  // Frames are matched to their frame elements by their index in the parent's window.frames:
  // window proxies compare equal even across origins.
  function childFrameIndex(frameElement) {
    for (let i = 0; i < frames.length; i++) if (frames[i] === frameElement.contentWindow) return i;
    return -1;
  }

  /** This frame's index in its parent's window.frames, or -1 in the top frame. */
  function ownFrameIndex() {
    if (window === top) return -1;
    for (let i = 0; i < parent.frames.length; i++) if (parent.frames[i] === window) return i;
    return -1;
  }

  /**
   * Where the content box of the child frame at `index` of window.frames lies in this
   * viewport. With `point` ({x, y, what}: a click point in the child's viewport) it also checks
   * that nothing of this document covers the frame there.
   */
  function frameOffset(index, point = null) {
    const walk = (root) => {
      for (const el of root.querySelectorAll('*')) {
        if ((el.tagName === 'IFRAME' || el.tagName === 'FRAME') && el.contentWindow === frames[index]) return el;
        const inner = el.shadowRoot && walk(el.shadowRoot);
        if (inner) return inner;
      }
      return null;
    };
    const frame = index >= 0 && index < frames.length ? walk(document) : null;
    if (!frame) return { error: 'The frame of that element is gone; take a new snapshot and use its refs.' };
    const rect = frame.getBoundingClientRect();
    const style = getComputedStyle(frame);
    const x = rect.left + frame.clientLeft + parseFloat(style.paddingLeft);
    const y = rect.top + frame.clientTop + parseFloat(style.paddingTop);
    const miss = point && missReason(point.what, x + point.x, y + point.y, frame);
    return miss ? { error: miss } : { x, y };
  }

  globalThis.veltoPage = {
    snapshot, clickPoint, syntheticClick, focusField, finishFill, box, markFileInput, unmarkFileInput, ownFrameIndex,
    frameOffset,
  };
}
