import { expect, test } from 'vitest';
import { isExternalAddress } from './external';

test.each([
  ['https://example.com/download', true],
  ['HTTP://example.com', true],
  ['mailto:team@example.com', true],
  ['javascript:alert(1)', false],
  [' javascript:alert(1)', false],
  ['file:///etc/passwd', false],
  ['app://index.html', false],
  ['data:text/html,<script>1</script>', false],
  ['//example.com', false],
  ['', false],
])('%j may open in the system browser: %s', (address, allowed) => {
  expect(isExternalAddress(address)).toBe(allowed);
});
