// The script interface built on the host object: pm and its companions.
// It runs in every fresh global: the part that is the same in every run when the global is
// made, the function it returns right before the user script. Only the globals that function
// assigns become visible to the script.
(function (global) {
  "use strict";

  var host = global.__host;
  var hasOwn = Object.prototype.hasOwnProperty;
  var objectToString = Object.prototype.toString;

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
