// The bridge between the game's module and the page (web/index.html): every
// hook between them, one line each, with its direction. Nothing else puts a
// hook on the module. Linked with --pre-js, after browser_storage.js.
//
// page -> game (pageCalls): the page calls game.NAME(...) on the module
// Mirukaro() gave it (game.settings.NAME for a setting's). Each call runs the
// C++ function its line names, extern "C" and EMSCRIPTEN_KEEPALIVE in a unit
// of platform/sdl/browser/, or a function of this file. Arguments: 'number'
// as it is; 'string' as UTF-8, and 'bytes' (a Uint8Array) as a pointer and a
// count, which the C++ reads during the call and must copy to keep. Results:
// 'number', 'boolean', 'string' or 'void'. Before the game's runtime is there
// a call does nothing and gives 0, false, '' or nothing.
//
// game -> page (pageWords): what the game tells the page, through the function
// of that name in the options the page gave Mirukaro() (none given: not
// heard). The C++ tells it with an EM_JS whose body calls
// TellPage('NAME', ...); what the system layer notices (the storage, the
// single-copy lock) it tells its listener below, which tells the page: the
// system layer names no one above it.
//
// A new hook is its line here and its two ends: for a call, the C++ function
// and the page's call of it; for a word, the TellPage in the C++ (or below)
// and the page's function in its options.

// NAME: [C++ function, result, arguments]  the unit of platform/sdl/browser/: what it does
var pageCalls = {
  'maxReplayBytes': ['PageMaxReplayBytes', 'number', []],         // replays: the most a replay handed over may have (1.25 MiB)
  'watchReplay': ['PageWatchReplay', 'boolean', ['bytes']],       // replays: watches the bytes from the title; false for too many
  'lastReplay': [LastReplay, 'bytes', []],                        // (below) the last attempt's replays/last.mkr, or null
  'trackArrived': ['PageTrackArrived', 'void', ['string', 'bytes']], // audio: the track the game asked for by that name (onTrackWanted)
  'laterGlyphs': [LaterGlyphs, 'void', ['bytes']],               // (below) the glyphs of the lines over the picture (onGlyphsWanted), or null: they did not arrive
  'trackMissing': ['PageTrackMissing', 'void', ['string', 'string']], // audio: that track did not arrive, and why; it stays silent
  'pausesWhenInactive': ['PagePausesWhenInactive', 'boolean', []], // settings: whether the game stands still while the page has not the focus
  'pressKey': ['PagePressKey', 'void', ['string']],               // page: a press of the key SDL names so ("Escape"), in the next pass
  'holdPause': ['PageHoldPause', 'void', ['number']],             // page: the game stands still as behind a hidden page (1), or goes on (0)
  'endGame': ['PageEndGame', 'void', []],                         // page: the game ends as when its window closes
  'handOver': [HandOver, 'void', []],                             // (below) no more writes to the storage; the lock let go once those under way end
  'settings.count': ['PageSettingCount', 'number', []],           // settings: the items of the F1 menu, 0 to count - 1
  'settings.shown': ['PageSettingShown', 'boolean', ['number']],  // settings: whether the page's panel shows the item
  'settings.isKey': ['PageSettingIsKey', 'boolean', ['number']],  // settings: whether the item is a key's (bindKey), else stepped
  'settings.label': ['PageSettingLabel', 'string', ['number']],   // settings: the item's label, in the player's language
  'settings.value': ['PageSettingValue', 'string', ['number']],   // settings: its value, so
  'settings.step': ['PageStepSetting', 'void', ['number', 'number']], // settings: one step (-1, +1), applied and kept in the next pass
  'settings.bindKey': ['PageBindSettingKey', 'void', ['number', 'string']], // settings: the key SDL names so ("W", "Space"); '' the default
  'settings.isText': ['PageSettingIsText', 'boolean', ['number']], // settings: whether the item is a text's (setText)
  'settings.textLength': ['PageSettingTextLength', 'number', ['number']], // settings: the most characters a text item takes
  'settings.text': ['PageSettingText', 'string', ['number']],     // settings: a text item's text as it is ('' for none)
  'settings.setText': ['PageSetSettingText', 'void', ['number', 'string']], // settings: the text, applied and kept in the next pass
  'settings.isDeed': ['PageSettingIsDeed', 'boolean', ['number']], // settings: whether the item is a deed's (do), once the page has asked the player
  'settings.do': ['PageDoSettingDeed', 'void', ['number']],       // settings: the item's deed (Forget me on the board), in the next pass
};

// NAME: [arguments, result]  who tells it: when
var pageWords = {
  'onGameStarting': [[], 'void'],                 // this file: the runtime is up, and the game's main starts
  'onWindowShown': [[], 'void'],                  // sdl_browser_page.cpp: the canvas is the game's window; the page sizes and shows it
  'onFirstPicture': [[], 'void'],                 // sdl_browser_pacing.cpp: the first picture is on the canvas
  'onGlyphsWanted': [[], 'void'],                 // sdl_browser_page.cpp: the game draws a line over the picture and waits for its glyphs (laterGlyphs)
  'onTrackWanted': [['string'], 'boolean'],       // sdl_browser_audio.cpp: the game loads the track of that name: whether the page sends it
  'onLastReplay': [['boolean'], 'void'],          // this file: the game wrote (true) or removed (false) replays/last.mkr
  'onAnotherCopy': [[], 'void'],                  // this file, told by browser_lock.cpp: another page runs the game, this one does not
  'onLockTaken': [[], 'void'],                    // this file, told by browser_lock.cpp: another page took the lock from this one, which writes no more
  'onOverlayMark': [['string'], 'void'],          // sdl_browser_page.cpp: the game set the mark over the picture (as the player reads it; '' none): a replay's while one is watched
  'onOverlayMessage': [['string'], 'void'],       // sdl_browser_page.cpp: the game set its message over the picture (so): a replay refused, or stopped
  'onStorageMissing': [['string'], 'void'],       // this file, told by browser_storage.js: the site keeps no data (why)
  'onFileStored': [['string'], 'void'],           // this file, told by browser_storage.js: the store holds the game's file of that name
  'onSaveFailed': [['string', 'string'], 'void'], // this file, told by browser_storage.js: the store did not keep the file (name, why)
  'onBoardWanted': [[], 'string'],                // sdl_browser_page.cpp: the board the page's host names ('' for none), the game's default
  'onBoardLink': [['string'], 'void'],            // sdl_browser_page.cpp: the board's page for the link beside the canvas ('' while off)
};

// Not hooks, and so not above: Emscripten's own options (the page's canvas,
// instantiateWasm, getPreloadedPackage, print, printErr and onAbort;
// browser_storage.js's preInit, which makes the game's folder; this file's
// noInitialRun and onRuntimeInitialized), SDL's own Module['SDL2'] (its audio
// context, made in sdl_browser_audio.cpp), the backend's scripts calling their
// own C++ (sdl_browser_sound.js: _StartWebAudio at the first key or click;
// sdl_browser_page.cpp's canvas watcher: _ShowPictureAgain), and the
// benchmark's page, whose main (bench/web_timed_main.cpp) appends each pass's
// times to window.mirukaroPassTimes for bench/web_bench.js.

// The bytes of the later glyphs, or null when they did not arrive, once the
// page hands them over (sdl_browser_page.cpp awaits them).
var laterGlyphsArrived = null;
var laterGlyphs = new Promise(function (arrived) { laterGlyphsArrived = arrived; });
function LaterGlyphs(bytes) {
  laterGlyphsArrived(bytes instanceof Uint8Array ? bytes.slice() : null);
}

// What a word says to the page; its answer (for onTrackWanted).
function TellPage(word) {
  if (!Object.prototype.hasOwnProperty.call(pageWords, word)) throw new Error('the page has no word ' + word);
  var hear = Module[word];
  return typeof hear === 'function' ? hear.apply(null, Array.prototype.slice.call(arguments, 1)) : undefined;
}

(function () {
  var nothing = {'number': 0, 'boolean': false, 'string': '', 'void': undefined, 'bytes': null};

  // Puts a call's argument in the C++ function's arguments; what it
  // allocated goes into made, freed after the call. False when it cannot.
  function Pass(kind, value, into, made) {
    if (kind === 'number') {
      into.push(Number(value));
      return true;
    }
    var bytes = kind === 'string' ? null : value instanceof Uint8Array ? value : undefined;
    if (bytes === undefined) return false;
    var size = bytes ? bytes.length : lengthBytesUTF8(String(value)) + 1;
    var pointer = _malloc(Math.max(size, 1));
    if (!pointer) return false;
    made.push(pointer);
    if (bytes) HEAPU8.set(bytes, pointer);
    else stringToUTF8(String(value), pointer, size);
    into.push(pointer);
    if (bytes) into.push(size);
    return true;
  }

  function Call(line) {
    var run = line[0], result = line[1], kinds = line[2];
    return function () {
      if (!runtimeInitialized) return nothing[result];
      if (typeof run === 'function') return run.apply(null, arguments);
      var into = [], made = [];
      try {
        for (var i = 0; i < kinds.length; ++i)
          if (!Pass(kinds[i], arguments[i], into, made)) return nothing[result];
        var answer = Module['_' + run].apply(null, into);
        if (result === 'boolean') return answer !== 0;
        if (result === 'string') return UTF8ToString(answer);
        return result === 'void' ? undefined : answer;
      } finally {
        made.forEach(function (pointer) { _free(pointer); });
      }
    };
  }

  Object.keys(pageCalls).forEach(function (name) {
    var path = name.split('.'), at = Module;
    for (var i = 0; i < path.length - 1; ++i) at = at[path[i]] = at[path[i]] || {};
    at[path[path.length - 1]] = Call(pageCalls[name]);
  });
})();

// The game's main starts once the runtime is ready, after the page hears so.
Module['noInitialRun'] = true;
Module['onRuntimeInitialized'] = function () {
  TellPage('onGameStarting');
  callMain([]);
};

// The last attempt's file, as the game names it (lastReplayFile in
// game/replays.h): as the game wrote it in this page (stored or not: Save
// replay offers it even when the storage could not keep it), else as the
// storage holds it from before; null when there is none.
var lastReplayName = 'replays/last.mkr';
var lastReplayWritten;
function LastReplay() {
  return lastReplayWritten !== undefined ? lastReplayWritten : gameStore.fileBytes(lastReplayName);
}

// Another page of the game is to have it: this one's storage writes end
// (browser_storage.js), and its lock is let go once those under way have.
function HandOver() {
  gameStore.handOver();
}

// What the system layer noticed, told to the page.
HearSystem({
  fileWritten: function (name, bytes) {
    if (name !== lastReplayName) return;
    lastReplayWritten = bytes;
    TellPage('onLastReplay', bytes !== null);
  },
  fileStored: function (name) { TellPage('onFileStored', name); },
  saveFailed: function (name, why) { TellPage('onSaveFailed', name, why); },
  storageMissing: function (why) { TellPage('onStorageMissing', why); },
  anotherCopy: function () { TellPage('onAnotherCopy'); },
  lockTaken: function () { TellPage('onLockTaken'); },
});
