
  // ---- the pm object and its companions ----
  //
  // Built while the thread waits for the run, like everything above; they read the run's
  // records through req, response and info, which startPm sets when the run starts.

  var req, response, info;

  // ---- variable scopes ----

  function makeScope(scope) {
    return {
      get: function (name) {
        var v = host.get(scope, String(name));
        return v === null ? undefined : v;
      },
      set: function (name, value) { host.set(scope, String(name), str(value)); },
      unset: function (name) { host.unset(scope, String(name)); },
      has: function (name) { return host.get(scope, String(name)) !== null; },
      clear: function () { host.clear(scope); },
      toObject: function () { return JSON.parse(host.all(scope)); },
      // Every scope resolves through the whole lookup order.
      replaceIn: function (text) { return host.replace(str(text)); }
    };
  }

  // ---- header lists: names match without regard to case; disabled entries are invisible ----

  function headerList(entries) {
    function find(name) {
      var n = lower(name), list = entries();
      for (var i = 0; i < list.length; i++) {
        if (!list[i].disabled && lower(list[i].key) === n) return i;
      }
      return -1;
    }
    function enabled() {
      return entries().filter(function (e) { return !e.disabled; });
    }
    return {
      get: function (name) {
        var i = find(name);
        return i < 0 ? undefined : entries()[i].value;
      },
      has: function (name) { return find(name) >= 0; },
      add: function (h) { entries().push({ key: String(h.key), value: str(h.value) }); },
      upsert: function (h) {
        var i = find(h.key);
        if (i < 0) entries().push({ key: String(h.key), value: str(h.value) });
        else entries()[i].value = str(h.value);
      },
      remove: function (name) {
        for (var i = find(name); i >= 0; i = find(name)) entries().splice(i, 1);
      },
      toObject: function () {
        var o = {};
        enabled().forEach(function (e) { o[e.key] = e.value; });
        return o;
      },
      all: enabled,
      each: function (fn) { enabled().forEach(function (e) { fn(e); }); },
      count: function () { return enabled().length; }
    };
  }

  // ---- the request: one data object read back by the runner after the script ----

  var requestHeaders = headerList(function () { return req.headers; });
  var pmRequest = {
    get method() { return req.method; },
    set method(v) { req.method = String(v).toUpperCase(); },
    get url() { return req.url; },
    set url(v) { req.url = String(v); },
    headers: requestHeaders,
    body: {
      get raw() { return req.body; },
      set raw(v) { req.body = str(v); },
      toString: function () { return req.body; }
    },
    addHeader: function (h) { requestHeaders.add(h); },
    removeHeader: function (name) { requestHeaders.remove(name); }
  };

  // ---- responses: the script's own and those of pm.sendRequest ----

  // A response object and the function that binds it to a record: the run's own is made
  // before the run and bound when it starts.
  function responseObject() {
    var headers = [], body = "";
    var parsed, isParsed = false;
    var r = {
      __isResponse: true,
      code: undefined,
      status: undefined,
      responseTime: undefined,
      responseSize: undefined,
      headers: headerList(function () { return headers; }),
      text: function () { return body; },
      json: function () {
        if (!isParsed) {
          parsed = JSON.parse(body);
          isParsed = true;
        }
        return parsed;
      }
    };
    Object.defineProperty(r, "to", { get: function () { return new Assertion(r); } });
    return function (data) {
      headers = Array.isArray(data.headers) ? data.headers : [];
      body = typeof data.body === "string" ? data.body : "";
      r.code = data.code;
      r.status = data.status;
      r.responseTime = data.responseTime;
      r.responseSize = data.responseSize;
      return r;
    };
  }
  function makeResponse(data) {
    return responseObject()(data);
  }
  var bindOwnResponse = responseObject();

  // ---- tests ----

  function errorText(e) {
    try {
      if (e !== null && e !== undefined && typeof e.message === "string" && e.message !== "") return e.message;
      return String(e);
    } catch (inner) {
      return "exception";
    }
  }

  function pmTest(name, fn) {
    name = String(name);
    if (typeof fn === "function") {
      try {
        fn();
      } catch (e) {
        host.test(name, false, errorText(e));
        return;
      }
    }
    host.test(name, true, "");
  }
  pmTest.skip = function (name) { host.test(String(name), true, "skipped"); };

  var pm = {
    environment: makeScope("environment"),
    collectionVariables: makeScope("collection"),
    globals: makeScope("globals"),
    variables: makeScope("variables"),
    iterationData: makeScope("iterationData"),
    request: pmRequest,
    response: undefined,
    info: undefined,
    test: pmTest,
    expect: expect
  };

  function consoleLine(level) {
    return function () {
      var parts = [];
      for (var i = 0; i < arguments.length; i++) {
        parts.push(typeof arguments[i] === "string" ? arguments[i] : show(arguments[i]));
      }
      host.log(level, parts.join(" "));
    };
  }
  var consoleObject = {
    log: consoleLine("log"),
    info: consoleLine("info"),
    warn: consoleLine("warn"),
    error: consoleLine("error"),
    debug: consoleLine("debug")
  };
  function btoa(text) { return host.btoa(String(text)); }
  function atob(text) { return host.atob(String(text)); }

  // ---- extra requests ----

  function formBody(entries) {
    return (entries || []).filter(function (e) { return e && !e.disabled; }).map(function (e) {
      return encodeURIComponent(String(e.key)) + "=" + encodeURIComponent(str(e.value));
    }).join("&");
  }

  function sendOrder(request) {
    var order = { url: "", method: "GET", headers: [], body: "", contentType: "" };
    if (typeof request === "string") {
      order.url = request;
      return order;
    }
    if (request === null || typeof request !== "object") return order;
    var u = request.url;
    if (u === undefined || u === null) u = "";
    else if (typeof u.toString === "function") u = u.toString();
    order.url = String(u);
    var m = request.method;
    order.method = m === undefined || m === null || m === "" ? "GET" : String(m).toUpperCase();
    var hs = request.header !== undefined && request.header !== null ? request.header : request.headers;
    if (Array.isArray(hs)) {
      hs.forEach(function (h) {
        if (h && !h.disabled) order.headers.push([String(h.key), str(h.value)]);
      });
    } else if (hs !== null && typeof hs === "object") {
      Object.keys(hs).forEach(function (k) { order.headers.push([k, str(hs[k])]); });
    }
    var b = request.body;
    if (b !== undefined && b !== null && b !== "") {
      if (typeof b === "string") {
        order.body = b;
      } else if (b.mode === "raw") {
        order.body = str(b.raw);
      } else if (b.mode === "urlencoded" || b.mode === "formdata") {
        order.body = formBody(b[b.mode]);
        order.contentType = "application/x-www-form-urlencoded";
      }
    }
    return order;
  }

  function sendRequest(request, callback) {
    var answer = JSON.parse(host.sendRequest(JSON.stringify(sendOrder(request))));
    var err = null, res = null;
    if (answer.error !== undefined) err = new Error(answer.error);
    else res = makeResponse(answer.response);
    if (typeof callback === "function") callback(err, res);
    return err ? Promise.reject(err) : Promise.resolve(res);
  }
  pm.sendRequest = sendRequest;

  function warnNextRequest() {
    host.log("warn", "postman.setNextRequest не поддерживается и игнорируется");
  }
  function nothing() {}

  var postman = {
    setEnvironmentVariable: function (n, v) { pm.environment.set(n, v); },
    getEnvironmentVariable: function (n) { return pm.environment.get(n); },
    clearEnvironmentVariable: function (n) { pm.environment.unset(n); },
    setGlobalVariable: function (n, v) { pm.globals.set(n, v); },
    getGlobalVariable: function (n) { return pm.globals.get(n); },
    clearGlobalVariable: function (n) { pm.globals.unset(n); },
    setNextRequest: warnNextRequest,
    getResponseHeader: function (n) { return response ? response.headers.get(n) : undefined; }
  };

  // ---- cookies of the collection's jar ----

  function cookieMap(url) {
    return JSON.parse(host.cookies(String(url)));
  }
  function cookieValue(map, name) {
    return hasOwn.call(map, name) ? map[name] : undefined;
  }
  function report(callback, fn) {
    var err = null;
    try {
      fn();
    } catch (e) {
      err = e;
    }
    if (typeof callback === "function") callback(err);
  }
  var jar = {
    get: function (url, name, callback) {
      var v = cookieValue(cookieMap(url), String(name));
      if (typeof callback === "function") callback(null, v);
    },
    getAll: function (url, callback) {
      var m = cookieMap(url);
      var list = Object.keys(m).map(function (k) { return { name: k, value: m[k] }; });
      if (typeof callback === "function") callback(null, list);
    },
    set: function (url, name, value, callback) {
      if (name !== null && typeof name === "object") {
        callback = value;
        value = name.value;
        name = name.name;
      }
      report(callback, function () { host.cookieSet(String(url), String(name), str(value)); });
    },
    unset: function (url, name, callback) {
      report(callback, function () { host.cookieUnset(String(url), String(name)); });
    },
    clear: function (url, callback) {
      report(callback, function () { host.cookieClear(String(url)); });
    }
  };
  pm.cookies = {
    get: function (name) { return cookieValue(cookieMap(req.url), String(name)); },
    has: function (name) { return hasOwn.call(cookieMap(req.url), String(name)); },
    toObject: function () { return cookieMap(req.url); },
    jar: function () { return jar; }
  };

  pm.execution = { setNextRequest: warnNextRequest, skipRequest: nothing };

  // The run's part: its records, and the globals the script sees.
  function startPm() {
    req = JSON.parse(host.request());
    if (!Array.isArray(req.headers)) req.headers = [];
    if (req.body === undefined || req.body === null) req.body = "";
    global.__req = req;

    var responseText = host.response();
    response = responseText ? bindOwnResponse(JSON.parse(responseText)) : undefined;
    info = JSON.parse(host.info());
    pm.response = response;
    pm.info = info;

    global.pm = pm;
    global.expect = expect;
    global.console = consoleObject;
    global.btoa = btoa;
    global.atob = atob;
    global.postman = postman;
  }
