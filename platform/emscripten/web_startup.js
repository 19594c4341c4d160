// Runs inside the game's module before the game starts (linked with --pre-js).
// The game's folder, /mirukaro, is its working directory: the shipped images
// and music are unpacked into it from the .data file, and the files the game
// writes there (records, Log.txt) are kept in IndexedDB through IDBFS, read
// back before the first frame. The page (web/index.html) is told what it must
// show through the Module's on... hooks.

var gameFolder = '/mirukaro';
var shippedFiles = new Set();  // the unpacked assets: never stored in IndexedDB

Module['noInitialRun'] = true;  // main starts once the records are read back
// Mounted before anything else: the .data file's unpacking (in preRun)
// makes its folders at once.
Module['preInit'] = [].concat(Module['preInit'] || []);
Module['preInit'].push(function () {
  FS.mkdir(gameFolder);
  FS.mount(IDBFS, {}, gameFolder);
  FS.chdir(gameFolder);
});

function NoteShipped(path) {
  shippedFiles.add(path);
  if (FS.isDir(FS.stat(path).mode)) {
    FS.readdir(path).forEach(function (name) {
      if (name !== '.' && name !== '..') NoteShipped(PATH.join2(path, name));
    });
  }
}

// IDBFS mirrors everything under its mount; the game's folder also holds the
// shipped assets, which must neither be stored nor be replaced by old copies.
function KeepShippedOut(getLocalSet) {
  return function (mount, callback) {
    getLocalSet(mount, function (error, set) {
      if (set) {
        Object.keys(set.entries).forEach(function (path) {
          if (shippedFiles.has(path)) delete set.entries[path];
        });
      }
      callback(error, set);
    });
  };
}

function SyncGameFolder(populate) {
  return new Promise(function (done, fail) {
    FS.syncfs(populate, function (error) {
      if (error) fail(error);
      else done();
    });
  });
}

// One write-through at a time; each waits for the one before.
var persisting = Promise.resolve();
Module['persistGameFolder'] = function () {
  var next = persisting.catch(function () {}).then(function () { return SyncGameFolder(false); });
  persisting = next;
  return next;
};

// Log.txt is written line by line; it goes to IndexedDB with each record
// write, and when the tab is hidden or closed (by the copy that runs: a
// second tab's log of its refusal stays its own).
function PersistLog() {
  if (Module['ownsGameFolder']) Module['persistGameFolder']().catch(function () {});
}
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') PersistLog();
});
addEventListener('pagehide', PersistLog);

// Browsers start sound only after a key press or click on the page (and not
// after every key: Escape, for one, does not count).
var soundEvents = ['keydown', 'mousedown', 'pointerdown', 'touchend'];
function AllowSound() {
  if (navigator.userActivation && !navigator.userActivation.isActive) return;
  soundEvents.forEach(function (type) { removeEventListener(type, AllowSound, true); });
  Module['_StartWebAudio']();
}

Module['onRuntimeInitialized'] = function () {
  NoteShipped(gameFolder);
  shippedFiles.delete(gameFolder);
  IDBFS.getLocalSet = KeepShippedOut(IDBFS.getLocalSet);
  SyncGameFolder(true).then(function () {
    soundEvents.forEach(function (type) { addEventListener(type, AllowSound, true); });
    if (Module['onGameStarting']) Module['onGameStarting']();
    callMain([]);
  }, function (error) {
    if (Module['onStorageMissing']) Module['onStorageMissing'](String(error));
  });
};
