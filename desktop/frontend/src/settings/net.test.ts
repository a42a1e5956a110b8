import { expect, test } from 'vitest';
import { canTrust, certRole, commonName, isPfx, missingCA, netDefaults, normalizeNet, switchKind, timeoutOf, withDefaults, type CertInfo, type ServerCerts } from './net';

test('the answer goes over the defaults; nulls keep them', () => {
  expect(withDefaults(null)).toEqual(netDefaults);
  expect(withDefaults({ proxyMode: 'manual', caCerts: null as unknown as string[], disableCookies: true })).toEqual({ ...netDefaults, proxyMode: 'manual', disableCookies: true });
});

test('normalising trims CA paths and drops blank ones, trims PFX paths, drops entries without a host', () => {
  const net = normalizeNet({
    ...netDefaults,
    caCerts: [' /etc/corp-ca.pem ', '', '   ', '/x.crt'],
    clientCerts: [
      { host: 'api.corp.test', pfxFile: '  /home/a/client.p12 ', passphrase: 'p' },
      { host: '   ', certFile: '/c.pem', keyFile: '/k.pem' },
      { host: '*.corp.test', certFile: '/c.pem', keyFile: '/k.pem', pfx: false },
      { host: 'new.test', pfx: true },
    ],
  });
  expect(net.caCerts).toEqual(['/etc/corp-ca.pem', '/x.crt']);
  expect(net.clientCerts).toEqual([
    { host: 'api.corp.test', pfxFile: '/home/a/client.p12', passphrase: 'p' },
    { host: '*.corp.test', certFile: '/c.pem', keyFile: '/k.pem', pfxFile: '' },
    { host: 'new.test', pfxFile: '' },
  ]);
});

test.each([
  ['CN=api.shop.test,O=Shop,C=KG', 'api.shop.test'],
  ['O=Corp, CN=Corp Root CA, C=US', 'Corp Root CA'],
  ['CN=solo', 'solo'],
  ['O=No Name', ''],
])('the common name of %j is %j', (subject, name) => {
  expect(commonName(subject)).toBe(name);
});

const cert = (subject: string, isCA: boolean, selfSigned = false): CertInfo => ({ subject, issuer: '', notAfter: '', sha256: '', isCA, selfSigned, pem: '' });

test.each<[string, ServerCerts, boolean[], string[], boolean]>([
  ['trusted', { chain: [cert('CN=a', false), cert('CN=R3', true)], trusted: true, verifyError: '' }, [false, false], ['Сервер', 'Промежуточный CA'], false],
  ['self-signed alone', { chain: [cert('CN=self', false, true)], trusted: false, verifyError: 'x509' }, [true], ['Сервер'], false],
  ['a chain without a CA', { chain: [cert('CN=a', false), cert('CN=b', false)], trusted: false, verifyError: 'x509' }, [false, false], ['Сервер', 'Промежуточный CA'], true],
  ['a corporate chain', { chain: [cert('CN=a', false), cert('CN=Issuing', true), cert('CN=Root', true, true)], trusted: false, verifyError: 'x509' }, [false, true, true], ['Сервер', 'Промежуточный CA', 'Корневой CA'], false],
])('%s: which can be trusted, the roles, the missing-CA note', (_, answer, trust, roles, noCA) => {
  const chain = answer.chain!;
  expect(chain.map((c) => canTrust(answer, c))).toEqual(trust);
  expect(chain.map((c, i) => certRole(i, c))).toEqual(roles);
  expect(missingCA(answer)).toBe(noCA);
});

test('switching to PFX clears the pair and waits for a file; back to PEM clears the PFX path', () => {
  const pfx = switchKind({ host: 'h', certFile: '/c', keyFile: '/k' }, true);
  expect(pfx).toEqual({ host: 'h', certFile: '', keyFile: '', pfx: true });
  expect(isPfx(pfx)).toBe(true);
  const pem = switchKind({ host: 'h', pfxFile: '/p.p12' }, false);
  expect(pem).toEqual({ host: 'h', pfxFile: '', pfx: false });
  expect(isPfx(pem)).toBe(false);
});

test.each([
  ['30', 30],
  ['', 1],
  ['0', 1],
  ['-5', 1],
  ['abc', 1],
  ['4000', 4000],
])('a time-out typed as %j is %d', (text, seconds) => {
  expect(timeoutOf(text)).toBe(seconds);
});
