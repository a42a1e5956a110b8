
  // ---- assertions: pm.expect, expect, chai, response.to ----

  function fail(message) {
    var e = new Error(message);
    e.name = "AssertionError";
    throw e;
  }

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

  // The checks that several names share.
  function exactly(a, name, ok) {
    return a._check(ok, "expected " + show(a._obj) + " to be " + name, "expected value not to be " + name);
  }
  function compare(a, n, ok, word, negatedWord) {
    var v = a._obj;
    return a._check(ok, "expected " + show(v) + " to be " + word + " " + n,
                    "expected " + show(v) + " to be " + negatedWord + " " + n);
  }

  // Class members are defined far faster than properties one by one, which every fresh global
  // would pay for. Other names of a check call it.
  class Assertion {
    constructor(obj, flags) {
      this._obj = obj;
      this._not = !!(flags && flags.not);
      this._deep = !!(flags && flags.deep);
    }

    get to() { return this; }
    get be() { return this; }
    get been() { return this; }
    get is() { return this; }
    get that() { return this; }
    get which() { return this; }
    get and() { return this; }
    get has() { return this; }
    get have() { return this; }
    get with() { return this; }
    get at() { return this; }
    get of() { return this; }
    get same() { return this; }
    get does() { return this; }
    get but() { return this; }
    get all() { return this; }
    get any() { return this; }
    get itself() { return this; }
    get nested() { return this; }
    get not() {
      this._not = !this._not;
      return this;
    }
    get deep() {
      this._deep = true;
      return this;
    }

    // ---- property-style checks ----

    get ok() {
      var v = this._obj;
      if (v !== null && v !== undefined && v.__isResponse === true) {
        return this._check(v.code === 200, "expected response to have status 200 but got " + v.code,
                           "expected response not to have status 200");
      }
      return this._check(!!v, "expected " + show(v) + " to be truthy", "expected " + show(v) + " to be falsy");
    }
    get true() { return exactly(this, "true", this._obj === true); }
    get false() { return exactly(this, "false", this._obj === false); }
    get null() { return exactly(this, "null", this._obj === null); }
    get undefined() { return exactly(this, "undefined", this._obj === undefined); }
    get NaN() { return exactly(this, "NaN", typeof this._obj === "number" && this._obj !== this._obj); }
    get exist() {
      var v = this._obj;
      return this._check(v !== null && v !== undefined, "expected value to exist",
                         "expected " + show(v) + " not to exist");
    }
    get empty() {
      var v = this._obj, ok;
      if (typeof v === "string" || Array.isArray(v)) ok = v.length === 0;
      else if (typeof v === "object" && v !== null) ok = Object.keys(v).length === 0;
      else ok = !v;
      return this._check(ok, "expected " + show(v) + " to be empty", "expected " + show(v) + " not to be empty");
    }
    get success() {
      var c = this._obj.code;
      return this._check(c >= 200 && c <= 299, "expected 2xx status but got " + c, "expected status not to be 2xx");
    }
    get error() {
      var c = this._obj.code;
      return this._check(c >= 400, "expected 4xx/5xx status but got " + c,
                         "expected status not to be an error but got " + c);
    }
    get clientError() {
      var c = this._obj.code;
      return this._check(c >= 400 && c <= 499, "expected 4xx status but got " + c, "expected status not to be 4xx");
    }
    get serverError() {
      var c = this._obj.code;
      return this._check(c >= 500, "expected 5xx status but got " + c, "expected status not to be 5xx");
    }
    get json() {
      var h = this._obj.headers;
      var ct = (h && h.get("Content-Type")) || "";
      return this._check(lower(ct).indexOf("json") !== -1,
                         "expected response to be JSON but Content-Type is " + show(ct),
                         "expected response not to be JSON");
    }
    get withBody() {
      return this._check(this._obj.text() !== "", "expected response to have a body",
                         "expected response to have no body");
    }

    // ---- method checks ----

    equal(expected, message) {
      var v = this._obj;
      var ok = this._deep ? deepEqual(v, expected) : v === expected;
      var given = message !== undefined;
      return this._check(ok, given ? String(message) : "expected " + show(v) + " to equal " + show(expected),
                         given ? String(message) : "expected " + show(v) + " not to equal " + show(expected));
    }
    equals() { return this.equal.apply(this, arguments); }
    eq() { return this.equal.apply(this, arguments); }
    eql(expected, message) {
      var v = this._obj;
      var given = message !== undefined;
      return this._check(deepEqual(v, expected),
                         given ? String(message) : "expected " + show(v) + " to deeply equal " + show(expected),
                         given ? String(message) : "expected " + show(v) + " not to deeply equal " + show(expected));
    }
    eqls() { return this.eql.apply(this, arguments); }
    above(n) {
      return compare(this, n, this._obj > n, "above", "at most");
    }
    gt() { return this.above.apply(this, arguments); }
    greaterThan() { return this.above.apply(this, arguments); }
    least(n) {
      return compare(this, n, this._obj >= n, "at least", "below");
    }
    gte() { return this.least.apply(this, arguments); }
    greaterThanOrEqual() { return this.least.apply(this, arguments); }
    below(n) {
      return compare(this, n, this._obj < n, "below", "at least");
    }
    lt() { return this.below.apply(this, arguments); }
    lessThan() { return this.below.apply(this, arguments); }
    most(n) {
      return compare(this, n, this._obj <= n, "at most", "above");
    }
    lte() { return this.most.apply(this, arguments); }
    lessThanOrEqual() { return this.most.apply(this, arguments); }
    within(low, high) {
      var v = this._obj;
      return this._check(low <= v && v <= high, "expected " + show(v) + " to be within " + low + ".." + high,
                         "expected " + show(v) + " not to be within " + low + ".." + high);
    }
    a(type) {
      var v = this._obj, actual = typeOf(v);
      return this._check(actual === lower(type), "expected " + show(v) + " to be a " + type + " but got " + actual,
                         "expected " + show(v) + " not to be a " + type);
    }
    an() { return this.a.apply(this, arguments); }
    instanceOf(ctor) {
      var name = ctor && ctor.name;
      return this._check(this._obj instanceof ctor, "expected value to be an instance of " + name,
                         "expected value not to be an instance of " + name);
    }
    instanceof() { return this.instanceOf.apply(this, arguments); }
    include(item) {
      var v = this._obj;
      return this._check(includes(v, item, this._deep), "expected " + show(v) + " to include " + show(item),
                         "expected " + show(v) + " not to include " + show(item));
    }
    includes() { return this.include.apply(this, arguments); }
    contain() { return this.include.apply(this, arguments); }
    contains() { return this.include.apply(this, arguments); }
    oneOf(list) {
      var v = this._obj;
      var ok = list.some(function (e) { return deepEqual(e, v); });
      return this._check(ok, "expected " + show(v) + " to be one of " + show(list),
                         "expected " + show(v) + " not to be one of " + show(list));
    }
    match(pattern) {
      var v = this._obj;
      return this._check(String(v).search(pattern) !== -1, "expected " + show(v) + " to match " + pattern,
                         "expected " + show(v) + " not to match " + pattern);
    }
    matches() { return this.match.apply(this, arguments); }
    string(part) {
      var v = this._obj;
      return this._check(String(v).indexOf(String(part)) !== -1, "expected " + show(v) + " to contain " + show(part),
                         "expected " + show(v) + " not to contain " + show(part));
    }
    property(name, expected) {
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
    }
    ownProperty() { return this.property.apply(this, arguments); }
    haveOwnProperty() { return this.property.apply(this, arguments); }
    lengthOf(n) {
      var v = this._obj;
      var len = v === null || v === undefined ? undefined : v.length;
      return this._check(len === n, "expected " + show(v) + " to have length " + n + " but got " + len,
                         "expected " + show(v) + " not to have length " + n);
    }
    length() { return this.lengthOf.apply(this, arguments); }
    keys() {
      var names = arguments.length === 1 && Array.isArray(arguments[0]) ? arguments[0]
                                                                       : Array.prototype.slice.call(arguments);
      var v = this._obj || {};
      var ok = names.every(function (n) { return hasOwn.call(v, n); });
      return this._check(ok, "expected " + show(v) + " to have keys " + show(names),
                         "expected " + show(v) + " not to have keys " + show(names));
    }
    key() { return this.keys.apply(this, arguments); }
    members(list) {
      var v = this._obj || [];
      var ok = v.length === list.length && list.every(function (e) {
        return v.some(function (x) { return deepEqual(x, e); });
      });
      return this._check(ok, "expected " + show(v) + " to have the same members as " + show(list),
                         "expected " + show(v) + " not to have the same members as " + show(list));
    }
    satisfy(fn) {
      var v = this._obj;
      return this._check(!!fn(v), "expected " + show(v) + " to satisfy the function",
                         "expected " + show(v) + " not to satisfy the function");
    }
    satisfies() { return this.satisfy.apply(this, arguments); }
    throw() {
      var threw = false;
      try {
        this._obj();
      } catch (e) {
        threw = true;
      }
      return this._check(threw, "expected function to throw", "expected function not to throw");
    }
    throws() { return this.throw.apply(this, arguments); }
    status(expected) {
      var r = this._obj;
      if (typeof expected === "number") {
        return this._check(r.code === expected,
                           "expected response to have status code " + expected + " but got " + r.code,
                           "expected response not to have status code " + expected);
      }
      return this._check(r.status === expected,
                         "expected response to have status reason " + show(expected) + " but got " + show(r.status),
                         "expected response not to have status reason " + show(expected));
    }
    header(name, expected) {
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
    }
    body(expected) {
      var r = this._obj;
      if (typeof expected === "string") {
        return this._check(r.text() === expected, "expected response body to equal " + show(expected),
                           "expected response body not to equal " + show(expected));
      }
      return this._check(deepEqual(r.json(), expected), "expected response body to deeply equal " + show(expected),
                         "expected response body not to deeply equal " + show(expected));
    }
    jsonBody(path, expected) {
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
    }
    responseTime() {
      return new Assertion(this._obj.responseTime);
    }

  }
  var AP = Assertion.prototype;
  AP._check = function (ok, message, negatedMessage) {
    if (this._not) {
      if (ok) fail(negatedMessage);
    } else if (!ok) {
      fail(message);
    }
    return this;
  };

  // The first object of a kind in a global makes its layout; the run finds it made.
  new Assertion(undefined);

  function expect(value) {
    return new Assertion(value);
  }
