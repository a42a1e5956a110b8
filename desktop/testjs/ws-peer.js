// The WebSocket peer of the desktop's stream tests, on the npm package ws (NODE_PATH names the
// modules the stream tests install): one plain and one TLS listener on 127.0.0.1, printing
// "PORTS <plain> <tls>" once both listen.
//   node ws-peer.js <certificate> <key>
// /headers answers with what the handshake carried, /binary sends three bytes as a binary
// message; every message received is echoed.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const [cert, key] = process.argv.slice(2);
const wss = new WebSocketServer({ noServer: true, handleProtocols: (p) => p.values().next().value || false });
wss.on('connection', (ws, req) => {
  if (req.url.startsWith('/binary')) ws.send(Buffer.from([0, 255, 1]), { binary: true });
  if (req.url.startsWith('/headers')) {
    ws.send(JSON.stringify({ url: req.url, tls: !!req.socket.encrypted, headers: req.headers, protocol: ws.protocol }));
  }
  ws.on('message', (data, isBinary) => ws.send(data, { binary: isBinary }));
});

function listen(server) {
  server.on('upgrade', (req, socket, head) => wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req)));
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

Promise.all([listen(http.createServer()), listen(https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }))])
  .then(([plain, tls]) => process.stdout.write(`PORTS ${plain} ${tls}\n`));
