
  // ---- assertions: pm.expect, expect, chai, response.to ----

  function Assertion(obj, flags) {
    this._obj = obj;
    this._not = !!(flags && flags.not);
    this._deep = !!(flags && flags.deep);
  }
  var AP = Assertion.prototype;

  function fail(message) {
    var e = new Error(message);
    e.name = "AssertionError";
    throw e;
  }

  AP._check = function (ok, message, negatedMessage) {
    if (this._not) {
      if (ok) fail(negatedMessage);
    } else if (!ok) {
      fail(message);
    }
    return this;
  };

  function typeOf(v) {
    if (v === null) return "null";
    if (Array.isArray(v)) return "array";
    var tag = objectToString.call(v);
    if (tag === "[object RegExp]") return "regexp";
    if (tag === "[object Date]") return "date";
    return typeof v;
  }

  function deepEqual(a, b) {
    if (a === b) return true;
    if (typeof a === "number" && typeof b === "number" && a !== a && b !== b) return true;
    if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    var ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    for (var i = 0; i < ka.length; i++) {
      if (!hasOwn.call(b, ka[i]) || !deepEqual(a[ka[i]], b[ka[i]])) return false;
    }
    return true;
  }

  // items[0].id and items.0.id both step into items, then 0, then id.
  function getPath(obj, path) {
    var parts = String(path).replace(/\[(\w+)\]/g, ".$1").split(".");
    var cur = obj;
    for (var i = 0; i < parts.length; i++) {
      if (cur === null || cur === undefined || !(parts[i] in Object(cur))) return { found: false };
      cur = cur[parts[i]];
    }
    return { found: true, value: cur };
  }

  function includes(value, item, deep) {
    if (typeof value === "string") return value.indexOf(item) !== -1;
    var itemIsObject = typeof item === "object" && item !== null;
    if (Array.isArray(value)) {
      var byValue = deep || itemIsObject;
      for (var i = 0; i < value.length; i++) {
        if (byValue ? deepEqual(value[i], item) : value[i] === item) return true;
      }
      return false;
    }
    if (typeof value === "object" && value !== null && itemIsObject) {
      var keys = Object.keys(item);
      for (var k = 0; k < keys.length; k++) {
        if (!(keys[k] in value) || !deepEqual(value[keys[k]], item[keys[k]])) return false;
      }
      return true;
    }
    return false;
  }

  function getter(name, fn) {
    Object.defineProperty(AP, name, { get: fn, configurable: true });
  }
  function method(names, fn) {
    names.forEach(function (n) {
      Object.defineProperty(AP, n, { value: fn, writable: true, configurable: true });
    });
  }

  ["to", "be", "been", "is", "that", "which", "and", "has", "have", "with", "at", "of", "same",
   "does", "but", "all", "any", "itself", "nested"].forEach(function (w) {
    getter(w, function () { return this; });
  });
  getter("not", function () {
    this._not = !this._not;
    return this;
  });
  getter("deep", function () {
    this._deep = true;
    return this;
  });

  // ---- property-style checks ----

  getter("ok", function () {
    var v = this._obj;
    if (v !== null && v !== undefined && v.__isResponse === true) {
      return this._check(v.code === 200, "expected response to have status 200 but got " + v.code,
                         "expected response not to have status 200");
    }
    return this._check(!!v, "expected " + show(v) + " to be truthy", "expected " + show(v) + " to be falsy");
  });
  function exactly(name, test) {
    getter(name, function () {
      return this._check(test(this._obj), "expected " + show(this._obj) + " to be " + name,
                         "expected value not to be " + name);
    });
  }
  exactly("true", function (v) { return v === true; });
  exactly("false", function (v) { return v === false; });
  exactly("null", function (v) { return v === null; });
  exactly("undefined", function (v) { return v === undefined; });
  exactly("NaN", function (v) { return typeof v === "number" && v !== v; });
  getter("exist", function () {
    var v = this._obj;
    return this._check(v !== null && v !== undefined, "expected value to exist",
                       "expected " + show(v) + " not to exist");
  });
  getter("empty", function () {
    var v = this._obj, ok;
    if (typeof v === "string" || Array.isArray(v)) ok = v.length === 0;
    else if (typeof v === "object" && v !== null) ok = Object.keys(v).length === 0;
    else ok = !v;
    return this._check(ok, "expected " + show(v) + " to be empty", "expected " + show(v) + " not to be empty");
  });
  getter("success", function () {
    var c = this._obj.code;
    return this._check(c >= 200 && c <= 299, "expected 2xx status but got " + c, "expected status not to be 2xx");
  });
  getter("error", function () {
    var c = this._obj.code;
    return this._check(c >= 400, "expected 4xx/5xx status but got " + c,
                       "expected status not to be an error but got " + c);
  });
  getter("clientError", function () {
    var c = this._obj.code;
    return this._check(c >= 400 && c <= 499, "expected 4xx status but got " + c, "expected status not to be 4xx");
  });
  getter("serverError", function () {
    var c = this._obj.code;
    return this._check(c >= 500, "expected 5xx status but got " + c, "expected status not to be 5xx");
  });
  getter("json", function () {
    var h = this._obj.headers;
    var ct = (h && h.get("Content-Type")) || "";
    return this._check(lower(ct).indexOf("json") !== -1,
                       "expected response to be JSON but Content-Type is " + show(ct),
                       "expected response not to be JSON");
  });
  getter("withBody", function () {
    return this._check(this._obj.text() !== "", "expected response to have a body",
                       "expected response to have no body");
  });

  // ---- method checks ----

  method(["equal", "equals", "eq"], function (expected, message) {
    var v = this._obj;
    var ok = this._deep ? deepEqual(v, expected) : v === expected;
    var given = message !== undefined;
    return this._check(ok, given ? String(message) : "expected " + show(v) + " to equal " + show(expected),
                       given ? String(message) : "expected " + show(v) + " not to equal " + show(expected));
  });
  method(["eql", "eqls"], function (expected, message) {
    var v = this._obj;
    var given = message !== undefined;
    return this._check(deepEqual(v, expected),
                       given ? String(message) : "expected " + show(v) + " to deeply equal " + show(expected),
                       given ? String(message) : "expected " + show(v) + " not to deeply equal " + show(expected));
  });
  function compare(names, test, word, negatedWord) {
    method(names, function (n) {
      var v = this._obj;
      return this._check(test(v, n), "expected " + show(v) + " to be " + word + " " + n,
                         "expected " + show(v) + " to be " + negatedWord + " " + n);
    });
  }
  compare(["above", "gt", "greaterThan"], function (v, n) { return v > n; }, "above", "at most");
  compare(["least", "gte", "greaterThanOrEqual"], function (v, n) { return v >= n; }, "at least", "below");
  compare(["below", "lt", "lessThan"], function (v, n) { return v < n; }, "below", "at least");
  compare(["most", "lte", "lessThanOrEqual"], function (v, n) { return v <= n; }, "at most", "above");
  method(["within"], function (low, high) {
    var v = this._obj;
    return this._check(low <= v && v <= high, "expected " + show(v) + " to be within " + low + ".." + high,
                       "expected " + show(v) + " not to be within " + low + ".." + high);
  });
  method(["a", "an"], function (type) {
    var v = this._obj, actual = typeOf(v);
    return this._check(actual === lower(type), "expected " + show(v) + " to be a " + type + " but got " + actual,
                       "expected " + show(v) + " not to be a " + type);
  });
  method(["instanceOf", "instanceof"], function (ctor) {
    var name = ctor && ctor.name;
    return this._check(this._obj instanceof ctor, "expected value to be an instance of " + name,
                       "expected value not to be an instance of " + name);
  });
  method(["include", "includes", "contain", "contains"], function (item) {
    var v = this._obj;
    return this._check(includes(v, item, this._deep), "expected " + show(v) + " to include " + show(item),
                       "expected " + show(v) + " not to include " + show(item));
  });
  method(["oneOf"], function (list) {
    var v = this._obj;
    var ok = list.some(function (e) { return deepEqual(e, v); });
    return this._check(ok, "expected " + show(v) + " to be one of " + show(list),
                       "expected " + show(v) + " not to be one of " + show(list));
  });
  method(["match", "matches"], function (pattern) {
    var v = this._obj;
    return this._check(String(v).search(pattern) !== -1, "expected " + show(v) + " to match " + pattern,
                       "expected " + show(v) + " not to match " + pattern);
  });
  method(["string"], function (part) {
    var v = this._obj;
    return this._check(String(v).indexOf(String(part)) !== -1, "expected " + show(v) + " to contain " + show(part),
                       "expected " + show(v) + " not to contain " + show(part));
  });
  method(["property", "ownProperty", "haveOwnProperty"], function (name, expected) {
    var v = this._obj, found, value;
    if (v !== null && v !== undefined && hasOwn.call(v, name)) {
      found = true;
      value = v[name];
    } else {
      var r = getPath(v, name);
      found = r.found;
      value = r.value;
    }
    var head = "expected " + show(v);
    if (arguments.length < 2) {
      this._check(found, head + " to have property " + show(name), head + " not to have property " + show(name));
    } else {
      var same = found && (this._deep ? deepEqual(value, expected) : value === expected);
      var message = head + " to have property " + show(name) + " of " + show(expected);
      if (found) message += " but got " + show(value);
      this._check(same, message, head + " not to have property " + show(name) + " of " + show(expected));
    }
    // The chain goes on about the property's value.
    return this._not ? this : new Assertion(value);
  });
  method(["lengthOf", "length"], function (n) {
    var v = this._obj;
    var len = v === null || v === undefined ? undefined : v.length;
    return this._check(len === n, "expected " + show(v) + " to have length " + n + " but got " + len,
                       "expected " + show(v) + " not to have length " + n);
  });
  method(["keys", "key"], function () {
    var names = arguments.length === 1 && Array.isArray(arguments[0]) ? arguments[0]
                                                                     : Array.prototype.slice.call(arguments);
    var v = this._obj || {};
    var ok = names.every(function (n) { return hasOwn.call(v, n); });
    return this._check(ok, "expected " + show(v) + " to have keys " + show(names),
                       "expected " + show(v) + " not to have keys " + show(names));
  });
  method(["members"], function (list) {
    var v = this._obj || [];
    var ok = v.length === list.length && list.every(function (e) {
      return v.some(function (x) { return deepEqual(x, e); });
    });
    return this._check(ok, "expected " + show(v) + " to have the same members as " + show(list),
                       "expected " + show(v) + " not to have the same members as " + show(list));
  });
  method(["satisfy", "satisfies"], function (fn) {
    var v = this._obj;
    return this._check(!!fn(v), "expected " + show(v) + " to satisfy the function",
                       "expected " + show(v) + " not to satisfy the function");
  });
  method(["throw", "throws"], function () {
    var threw = false;
    try {
      this._obj();
    } catch (e) {
      threw = true;
    }
    return this._check(threw, "expected function to throw", "expected function not to throw");
  });
  method(["status"], function (expected) {
    var r = this._obj;
    if (typeof expected === "number") {
      return this._check(r.code === expected,
                         "expected response to have status code " + expected + " but got " + r.code,
                         "expected response not to have status code " + expected);
    }
    return this._check(r.status === expected,
                       "expected response to have status reason " + show(expected) + " but got " + show(r.status),
                       "expected response not to have status reason " + show(expected));
  });
  method(["header"], function (name, expected) {
    var h = this._obj.headers;
    var has = h.has(name);
    if (arguments.length < 2) {
      return this._check(has, "expected response to have header " + name,
                         "expected response not to have header " + name);
    }
    var actual = h.get(name);
    return this._check(has && actual === expected,
                       "expected header " + name + " to be " + show(expected) + " but got " + show(actual),
                       "expected header " + name + " not to be " + show(expected));
  });
  method(["body"], function (expected) {
    var r = this._obj;
    if (typeof expected === "string") {
      return this._check(r.text() === expected, "expected response body to equal " + show(expected),
                         "expected response body not to equal " + show(expected));
    }
    return this._check(deepEqual(r.json(), expected), "expected response body to deeply equal " + show(expected),
                       "expected response body not to deeply equal " + show(expected));
  });
  method(["jsonBody"], function (path, expected) {
    var body;
    try {
      body = this._obj.json();
    } catch (e) {
      return this._check(false, "expected response to have a JSON body", "");
    }
    if (arguments.length === 0) {
      return this._check(true, "", "expected response not to have a JSON body");
    }
    var r = getPath(body, path);
    if (arguments.length === 1) {
      return this._check(r.found, "expected JSON body to have path " + show(path),
                         "expected JSON body not to have path " + show(path));
    }
    return this._check(r.found && deepEqual(r.value, expected),
                       "expected JSON path " + show(path) + " to be " + show(expected) + " but got " + show(r.value),
                       "expected JSON path " + show(path) + " not to be " + show(expected));
  });
  method(["responseTime"], function () {
    return new Assertion(this._obj.responseTime);
  });

  function expect(value) {
    return new Assertion(value);
  }
