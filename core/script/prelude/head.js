// The script interface built on the host object: pm and its companions.
// It runs in every fresh global when the global is made, while the thread waits for the run,
// and builds everything that does not depend on the run. It hands back three functions: the
// run's part, called right before the user script, which reads the run's records and assigns
// the globals the script sees; and the two the runner reads the outcome with afterwards.
// Until the run starts, nothing here may call the host.
(function (global) {
  "use strict";

  var host = global.__host;
  var hasOwn = Object.prototype.hasOwnProperty;
  var objectToString = Object.prototype.toString;

  // A global makes its standard objects, and its copies of the engine's own built-in
  // functions, on first use. Those the prelude and most scripts use are made here, so the run
  // does not pay for them.
  void [String, Number, Boolean, JSON];
  [].filter(Boolean);
  [].forEach(Boolean);
  [].map(Boolean);
  [].some(Boolean);
  [].every(Boolean);
  JSON.parse('{"body":"","headers":[{"key":"","value":""}],"method":"","url":""}');
  JSON.parse('{"body":"","code":0,"headers":[{"key":"","value":""}],"responseSize":0,"responseTime":0,"status":""}');
  JSON.parse('{"environment":"","eventName":"","iteration":0,"iterationCount":0,"requestId":"","requestName":""}');

  // Stored text: what a variable, header or body keeps.
  function str(v) {
    if (v === undefined || v === null) return "";
    if (typeof v === "string") return v;
    if (typeof v === "object") {
      try {
        var j = JSON.stringify(v);
        if (j !== undefined) return j;
      } catch (e) {
        // a cycle: fall back to the plain conversion
      }
    }
    return String(v);
  }

  // Shown text: how console lines and assertion messages write a value.
  function show(v) {
    if (typeof v === "string") return JSON.stringify(v);
    if (v === undefined) return "undefined";
    if (typeof v === "function") return "[Function]";
    try {
      var j = JSON.stringify(v);
      if (j !== undefined) return j;
    } catch (e) {
      // not representable as JSON
    }
    return String(v);
  }

  function lower(v) {
    return String(v).toLowerCase();
  }

  // A text that JSON accepts gives the parsed value; any other text stays as it is.
  function parseBody(text) {
    try {
      return JSON.parse(text);
    } catch (e) {
      return text;
    }
  }
