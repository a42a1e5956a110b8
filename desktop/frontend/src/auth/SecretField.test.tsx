// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test } from 'vitest';
import { SecretField } from './SecretField';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test.each([
  // value, input type, reveal button shown
  ['abc', 'password', true],
  ['{{token}}', 'text', false],
  ['  {{token}} ', 'text', false],
  ['Bearer {{token}}', 'password', true],
  ['{{a}}{{b}}', 'password', true],
  ['', 'password', false],
])('%j shows as %s', (value, type, button) => {
  const host = document.createElement('div');
  const root = createRoot(host);
  act(() => root.render(<SecretField value={value} onChange={() => {}} />));
  expect(host.querySelector('input')!.type).toBe(type);
  const toggle = host.querySelector<HTMLButtonElement>('button');
  expect(!!toggle).toBe(button);
  if (toggle) {
    expect(toggle.title).toBe('Показать');
    act(() => toggle.click());
    expect(host.querySelector('input')!.type).toBe('text');
    expect(host.querySelector('button')!.title).toBe('Скрыть');
  }
  act(() => root.unmount());
});
