
  // ---- the bru, req and res objects ----

  var bru = {
    getEnvVar: function (n) { return pm.environment.get(n); },
    setEnvVar: function (n, v) { pm.environment.set(n, v); },
    hasEnvVar: function (n) { return pm.environment.has(n); },
    deleteEnvVar: function (n) { pm.environment.unset(n); },
    getVar: function (n) { return pm.variables.get(n); },
    hasVar: function (n) { return pm.variables.has(n); },
    // Kept in the collection variables so that they outlive the run.
    setVar: function (n, v) { pm.collectionVariables.set(n, v); },
    deleteVar: function (n) { pm.collectionVariables.unset(n); },
    getCollectionVar: function (n) { return pm.collectionVariables.get(n); },
    getGlobalEnvVar: function (n) { return pm.globals.get(n); },
    setGlobalEnvVar: function (n, v) { pm.globals.set(n, v); },
    getRequestVar: function (n) { return pm.variables.get(n); },
    // Scripts never see the process environment.
    getProcessEnv: function () { return undefined; },
    interpolate: function (text) { return pm.variables.replaceIn(text); },
    setNextRequest: warnNextRequest,
    runner: { setNextRequest: warnNextRequest, skipRequest: nothing, stopExecution: nothing },
    sleep: function (ms) {
      host.sleep(Number(ms) || 0);
      return Promise.resolve();
    },
    sendRequest: sendRequest,
    getEnvName: function () { return info.environment || ""; }
  };

  var reqObject = {
    get url() { return req.url; },
    set url(v) { req.url = String(v); },
    getUrl: function () { return req.url; },
    setUrl: function (v) { req.url = String(v); },
    get method() { return req.method; },
    set method(v) { req.method = String(v).toUpperCase(); },
    getMethod: function () { return req.method; },
    setMethod: function (v) { req.method = String(v).toUpperCase(); },
    getHeader: function (n) { return requestHeaders.get(n); },
    getHeaders: function () { return requestHeaders.toObject(); },
    setHeader: function (n, v) { requestHeaders.upsert({ key: n, value: v }); },
    setHeaders: function (o) {
      if (o === null || o === undefined) return;
      Object.keys(o).forEach(function (k) { requestHeaders.upsert({ key: k, value: o[k] }); });
    },
    deleteHeader: function (n) { requestHeaders.remove(n); },
    getBody: function () { return parseBody(req.body); },
    setBody: function (v) {
      var text = typeof v === "string" ? v : JSON.stringify(v);
      req.body = text === undefined ? "" : text;
    },
    getName: function () { return info.requestName; }
  };

  var resHeaders, resBody;
  var res = {
    status: undefined,
    getStatus: function () { return response.code; },
    statusText: undefined,
    getStatusText: function () { return response.status; },
    headers: undefined,
    getHeaders: function () { return resHeaders; },
    getHeader: function (n) {
      var k = lower(n);
      return hasOwn.call(resHeaders, k) ? resHeaders[k] : undefined;
    },
    body: undefined,
    getBody: function () { return resBody; },
    responseTime: undefined,
    getResponseTime: function () { return response.responseTime; },
    getSize: function () { return { body: response.responseSize, total: response.responseSize }; }
  };

  function requireModule(name) {
    name = String(name);
    switch (name) {
      case "crypto-js":
        if (global.CryptoJS === undefined) throw new Error("crypto-js недоступен");
        return global.CryptoJS;
      case "uuid":
        return { v4: function () { return host.uuid(); } };
      case "chai":
        return { expect: expect, assert: expect };
      case "atob":
        return global.atob;
      case "btoa":
        return global.btoa;
    }
    throw new Error("модуль " + name + " недоступен (доступны: crypto-js, uuid, chai, atob, btoa)");
  }

  // The run's part: the older globals are snapshots taken before the user script starts.
  function startCompat() {
    global.tests = {};
    global.environment = pm.environment.toObject();
    global.globals = pm.globals.toObject();
    global.request = { url: req.url, method: req.method, headers: requestHeaders.toObject(), data: req.body };
    global.responseBody = response ? response.text() : undefined;
    global.responseCode = response ? { code: response.code, name: response.status } : undefined;
    global.responseHeaders = response ? response.headers.toObject() : undefined;
    global.responseTime = response ? response.responseTime : undefined;
    global.bru = bru;
    global.req = reqObject;
    if (response) {
      resHeaders = {};
      response.headers.all().forEach(function (h) { resHeaders[lower(h.key)] = h.value; });
      resBody = parseBody(response.text());
      res.status = response.code;
      res.statusText = response.status;
      res.headers = resHeaders;
      res.body = resBody;
      res.responseTime = response.responseTime;
      global.res = res;
    } else {
      global.res = undefined;
    }
    global.test = pmTest;
    global.require = requireModule;
  }
