// The WebSocket peer of the stream tests, on the npm package ws. Prints "PORT <n>" once it
// listens on 127.0.0.1; what it does depends on the request path.
//   node peer.js [cert key ca]   (with files: TLS, and a client certificate is required)
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const [cert, key, ca] = process.argv.slice(2);
const server = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key), ca: fs.readFileSync(ca),
                         requestCert: true, rejectUnauthorized: true })
  : http.createServer();
const closes = [];
server.on('request', (req, res) => {
  res.setHeader('Content-Type', 'application/json');
  res.end(JSON.stringify({ closes }));
});
const wss = new WebSocketServer({ noServer: true, maxPayload: 64 << 20,
                                  handleProtocols: (protocols) => protocols.values().next().value || false });
server.on('upgrade', (req, socket, head) => {
  if (req.url === '/forbidden') {
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req));
});
wss.on('connection', (ws, req) => {
  ws.on('close', (code) => closes.push(code));
  switch (req.url) {
    case '/going-away': ws.close(1001, 'going away'); break;
    case '/binary': ws.send(Buffer.from([0, 255]), { binary: true }); break;
    case '/frames':
      // A fragmented text with a ping between its parts, then both extended length forms.
      ws.send('hel', { fin: false });
      ws.ping();
      ws.send('lo', { fin: true });
      ws.send('b'.repeat(1000));
      ws.send(Buffer.alloc(70000, 0xff), { binary: false });
      ws.send(Buffer.from([1, 2]), { binary: true });
      break;
    case '/deaf': ws._socket.pause(); return;  // reads nothing more
    case '/bad-utf8': ws.send(Buffer.from([0x68, 0xff, 0x69]), { binary: false }); break;
    case '/big': ws.send(Buffer.alloc(17 << 20, 0x61), { binary: false }); break;
    case '/headers': ws.send(JSON.stringify({ headers: req.headers, protocol: ws.protocol })); break;
    default: break;
  }
  ws.on('message', (data, isBinary) => ws.send(data, { binary: isBinary }));
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`PORT ${server.address().port}\n`));
