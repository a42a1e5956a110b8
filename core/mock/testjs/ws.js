// A WebSocket client on the ws package driven by a list of steps in a JSON file:
// node ws.js URL STEPS.json. Steps: {"send": text}, {"sendBytes": n} (a text of n bytes),
// {"recv": n} (wait for n more messages, 5 s at most), {"idle": ms}, {"close": code}.
// Prints one JSON line per event: open, in (binary messages in hex), close, error.
const fs = require('fs');
const WebSocket = require('ws');

const [url, stepsFile] = process.argv.slice(2);
const steps = JSON.parse(fs.readFileSync(stepsFile, 'utf8'));
const print = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const start = Date.now();
let received = 0;
let waiter = null;
let closed = false;

const ws = new WebSocket(url, { headers: JSON.parse(process.env.WS_HEADERS || '{}') });
ws.on('unexpected-response', (req, res) => {
  print({ kind: 'refused', status: res.statusCode });
  process.exit(0);
});
ws.on('error', (e) => print({ kind: 'error', message: e.message }));
ws.on('message', (data, isBinary) => {
  received++;
  print(isBinary ? { kind: 'in', hex: data.toString('hex'), ms: Date.now() - start }
                 : { kind: 'in', data: data.toString(), ms: Date.now() - start });
  if (waiter) waiter();
});
ws.on('close', (code) => {
  closed = true;
  print({ kind: 'close', code });
  if (waiter) waiter();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function recv(n) {
  const target = received + n;
  const deadline = Date.now() + 5000;
  while (received < target && !closed && Date.now() < deadline) {
    await Promise.race([new Promise((r) => (waiter = r)), sleep(deadline - Date.now())]);
    waiter = null;
  }
}

ws.on('open', async () => {
  print({ kind: 'open' });
  for (const s of steps) {
    if (closed) break;
    if ('send' in s) ws.send(s.send);
    if ('sendBytes' in s) ws.send('x'.repeat(s.sendBytes));
    if ('recv' in s) await recv(s.recv);
    if ('idle' in s) {
      const until = Date.now() + s.idle;
      while (!closed && Date.now() < until) await sleep(Math.min(20, until - Date.now()));
    }
    if ('close' in s) ws.close(s.close);
  }
  const deadline = Date.now() + 5000;
  while (!closed && Date.now() < deadline) await sleep(20);
  process.exit(0);
});
