
  // What the runner reads back after the script: the legacy tests and the request record.
  // Both look their names up in the global as the script left it.
  function legacyTests() {
    return JSON.stringify(Object.keys(tests).map(function (k) { return [k, !!tests[k]]; }));
  }
  function requestRecord() {
    return JSON.stringify(__req);
  }

  return [function () {
    startPm();
    startCompat();
  }, legacyTests, requestRecord];
})(this);
