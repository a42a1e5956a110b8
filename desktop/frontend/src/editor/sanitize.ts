// The documentation preview shows Markdown rendered by the application object. Its HTML goes into
// the page only through this allow-list: known elements and attributes stay, scripts, frames,
// styles, forms and event attributes go, and links keep only http:, https: and mailto: addresses.

const kept = new Set([
  'a', 'abbr', 'b', 'blockquote', 'br', 'code', 'dd', 'del', 'details', 'div', 'dl', 'dt', 'em', 'h1', 'h2', 'h3', 'h4',
  'h5', 'h6', 'hr', 'i', 'img', 'input', 'ins', 'kbd', 'li', 'mark', 'ol', 'p', 'pre', 's', 'samp', 'section', 'small',
  'span', 'strong', 'sub', 'summary', 'sup', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'tr', 'u', 'ul',
]);

/** Dropped with everything inside them; any other unknown element keeps only its content. */
const dropped = new Set([
  'script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'link', 'meta', 'base', 'form', 'button',
  'select', 'textarea', 'template', 'noscript', 'svg', 'math', 'video', 'audio', 'source', 'track', 'canvas', 'portal', 'title',
]);

const attributes: Record<string, readonly string[]> = {
  '*': ['title', 'id', 'class', 'lang', 'dir'],
  a: ['href'],
  img: ['src', 'alt', 'width', 'height'],
  td: ['align', 'colspan', 'rowspan'],
  th: ['align', 'colspan', 'rowspan'],
  ol: ['start'],
  input: ['type', 'checked', 'disabled'],
  details: ['open'],
};

const linkSchemes = /^(https?|mailto):/i;
const imageSchemes = /^https?:/i;

/** Scheme tests on the address as a browser reads it: blanks and control characters removed. */
function squeeze(address: string): string {
  // eslint-disable-next-line no-control-regex
  return address.replace(/[\u0000-\u0020\u007f-\u009f]/g, '');
}

export function isSafeLink(address: string): boolean {
  return linkSchemes.test(squeeze(address));
}

function clean(node: Node): void {
  for (const child of [...node.childNodes]) {
    if (child.nodeType === Node.TEXT_NODE) continue;
    if (child.nodeType !== Node.ELEMENT_NODE) {
      child.remove();
      continue;
    }
    const el = child as Element;
    const tag = el.tagName.toLowerCase();
    if (dropped.has(tag)) {
      el.remove();
      continue;
    }
    if (!kept.has(tag)) {
      clean(el);
      el.replaceWith(...el.childNodes);
      continue;
    }
    const allowed = new Set([...attributes['*'], ...(attributes[tag] ?? [])]);
    for (const attr of [...el.attributes]) {
      const name = attr.name.toLowerCase();
      if (!allowed.has(name)) el.removeAttribute(attr.name);
    }
    if (tag === 'a') {
      const href = el.getAttribute('href');
      if (href !== null && !isSafeLink(href)) el.removeAttribute('href');
    }
    if (tag === 'img') {
      const src = el.getAttribute('src');
      if (src !== null && !imageSchemes.test(squeeze(src))) el.removeAttribute('src');
    }
    if (tag === 'input' && (el.getAttribute('type') ?? '').toLowerCase() !== 'checkbox') {
      el.remove();
      continue;
    }
    if (tag === 'input') el.setAttribute('disabled', '');
    clean(el);
  }
}

/** The HTML with only allowed elements, attributes and addresses left. */
export function sanitizeHtml(html: string): string {
  // A template's content is inert: nothing in it loads, runs or fires while it is cleaned.
  const template = document.createElement('template');
  template.innerHTML = html;
  clean(template.content);
  return template.innerHTML;
}
