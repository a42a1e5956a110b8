// Reads an event stream with the eventsource package and prints one JSON line per event:
// node sse.js URL COUNT [EVENT-NAME...]. Stops after COUNT events or on an error.
const { EventSource } = require('eventsource');

const [url, count, ...names] = process.argv.slice(2);
const start = Date.now();
let seen = 0;
const es = new EventSource(url);
const print = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const onEvent = (e) => {
  print({ type: e.type, data: e.data, ms: Date.now() - start });
  if (++seen >= Number(count)) {
    es.close();
    process.exit(0);
  }
};
es.onmessage = onEvent;
for (const n of names) es.addEventListener(n, onEvent);
es.onerror = (e) => {
  print({ type: 'error', message: String(e && e.message) });
  es.close();
  process.exit(1);
};
setTimeout(() => {
  print({ type: 'timeout' });
  process.exit(1);
}, 20000);
