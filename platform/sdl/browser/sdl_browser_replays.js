// The replays of the page (web/index.html): what it gives the game to watch,
// and the last attempt's file for its Save replay and Copy link buttons.
// Linked with --pre-js, after browser_storage.js.
(function () {
  var lastReplayName = 'replays/last.mkr';
  // The game refuses a larger file itself; this keeps the page's copies small.
  var maxReplayBytes = 1310720;
  var lastWritten;  // what the game last wrote as last.mkr in this page, if it did

  Module['maxReplayBytes'] = maxReplayBytes;

  // Watches the bytes as a replay once the title or the result screen is
  // shown; false (and nothing done) for too many bytes or before the game runs.
  Module['watchReplay'] = function (bytes) {
    if (!runtimeInitialized || !(bytes instanceof Uint8Array) || bytes.length > maxReplayBytes) return false;
    FS.writeFile('/tmp/page-replay.mkr', bytes);  // the path sdl_browser_replays.cpp names
    Module['_WatchPageReplay']();
    return true;
  };

  // Called by browser_storage.js for each file the game writes or removes.
  Module['noteGameFileWritten'] = function (name, bytes) {
    if (name !== lastReplayName) return;
    lastWritten = bytes;
    if (Module['onLastReplay']) Module['onLastReplay'](bytes !== null);
  };

  // The last attempt's file: as the game wrote it in this page, else as the
  // storage holds it from before; null when there is none.
  Module['lastReplay'] = function () {
    if (lastWritten !== undefined) return lastWritten;
    return Module['gameFileBytes'] ? Module['gameFileBytes'](lastReplayName) : null;
  };
})();
