// The script injected into the built-in page before any of its own scripts: the binding of
// binding.md. window.main and window.App are one frozen object with a function per bound
// method; window.corvane subscribes to events and file drops; the dispatchers the program
// calls with each event and drop are private, non-writable properties.

#include <string>
#include <vector>

#include "core/base/text.h"
#include "desktop/fields.h"
#include "desktop/window_impl.h"

namespace corvane::desktop {
namespace {

constexpr const char* kScript = R"JS((() => {
  'use strict';
  if (window.top !== window.self || window.corvane) return;
  const names = @NAMES@;
  const port = window.webkit.messageHandlers.corvane;
  const own = Object.prototype.hasOwnProperty;
  const call = (method, args) =>
    port.postMessage(JSON.stringify({ method, args })).then((reply) => {
      const r = JSON.parse(reply);
      if (own.call(r, 'err')) throw r.err;
      return r.ok;
    });
  const app = {};
  for (const name of names) {
    Object.defineProperty(app, name, { value: (...args) => call(name, args), enumerable: true });
  }
  Object.freeze(app);

  const handlers = new Map();
  const drops = [];
  const subscribe = (list, handler) => {
    const entry = { handler };
    list.push(entry);
    return () => {
      const i = list.indexOf(entry);
      if (i >= 0) list.splice(i, 1);
    };
  };
  const corvane = Object.freeze({
    on(name, handler) {
      if (!handlers.has(name)) handlers.set(name, []);
      return subscribe(handlers.get(name), handler);
    },
    onFileDrop(handler) {
      return subscribe(drops, handler);
    },
  });
  const run = (list, args) => {
    for (const { handler } of [...list]) {
      try {
        handler(...args);
      } catch (e) {
        console.error(e);
      }
    }
  };
  const dispatch = (name, payload) => {
    let value;
    try {
      value = JSON.parse(payload);
    } catch (e) {
      return;
    }
    const list = handlers.get(name);
    if (list) run(list, [value]);
  };
  const dropped = (pathsJSON, x, y) => {
    let paths;
    try {
      paths = JSON.parse(pathsJSON);
    } catch (e) {
      return;
    }
    if (Array.isArray(paths) && paths.every((p) => typeof p === 'string')) run(drops, [paths, x, y]);
  };

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, 'main', fixed(app));
  Object.defineProperty(window, 'App', fixed(app));
  Object.defineProperty(window, 'corvane', fixed(corvane));
  Object.defineProperty(window, '__corvaneDispatch', fixed(dispatch));
  Object.defineProperty(window, '__corvaneDrop', fixed(dropped));
})();
)JS";

}  // namespace

std::string BindingScript(const std::vector<std::string>& names) {
  return base::ReplaceAll(kScript, "@NAMES@", Encode(names));
}

}  // namespace corvane::desktop
