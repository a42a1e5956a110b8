// @vitest-environment happy-dom
import { expect, test } from 'vitest';
import { isSafeLink, sanitizeHtml } from './sanitize';

test.each([
  ['<p>Hi <strong>there</strong></p>', '<p>Hi <strong>there</strong></p>'],
  ['<script>alert(1)</script><p>x</p>', '<p>x</p>'],
  ['<p onclick="alert(1)" style="color:red" class="c">x</p>', '<p class="c">x</p>'],
  ['<a href="javascript:alert(1)">a</a>', '<a>a</a>'],
  ['<a href=" JaVaScRiPt:alert(1)">a</a>', '<a>a</a>'],
  ['<a href="java\tscript:alert(1)">a</a>', '<a>a</a>'],
  ['<a href="data:text/html,x">a</a>', '<a>a</a>'],
  ['<a href="/relative">a</a>', '<a>a</a>'],
  ['<a href="https://example.com/x" target="_blank">a</a>', '<a href="https://example.com/x">a</a>'],
  ['<a href="mailto:team@example.com">m</a>', '<a href="mailto:team@example.com">m</a>'],
  ['<iframe src="https://x"></iframe><style>p{}</style><object></object>x', 'x'],
  ['<img src="x" onerror="alert(1)" alt="i">', '<img alt="i">'],
  ['<img src="https://example.com/a.png">', '<img src="https://example.com/a.png">'],
  ['<custom-el><b>kept</b></custom-el>', '<b>kept</b>'],
  ['<form action="https://x"><input name="q"></form>', ''],
  ['<ul><li><input type="checkbox" checked> done</li></ul>', '<ul><li><input type="checkbox" checked="" disabled=""> done</li></ul>'],
  ['<p>y</p><svg onload="alert(1)"><script>alert(1)</script></svg>', '<p>y</p>'],
  ['<table><tbody><tr><td align="right" style="x">1</td></tr></tbody></table>', '<table><tbody><tr><td align="right">1</td></tr></tbody></table>'],
  ['<!-- comment --><p>z</p>', '<p>z</p>'],
])('%s', (html, safe) => {
  expect(sanitizeHtml(html)).toBe(safe);
});

test.each([
  ['https://example.com', true],
  ['http://example.com', true],
  ['MAILTO:a@b', true],
  ['javascript:void(0)', false],
  ['file:///etc/passwd', false],
  ['#anchor', false],
])('link %s safe: %s', (href, safe) => {
  expect(isSafeLink(href)).toBe(safe);
});
