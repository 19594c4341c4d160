// The page's storage, inside the game's module before the game starts (linked
// with --pre-js). The game's folder, /mirukaro, is its working directory: the
// shipped images and music are unpacked into it from the .data file. What the
// game writes (its records, Log.txt) is kept in the site's storage: one
// IndexedDB object store of the game's own, one entry a file, each write a
// transaction whose end is always seen, within a time limit. The files are
// read once this page holds the single-copy lock (browser_lock.cpp), so that
// a second tab never runs on a copy older than what the first one stored,
// and a write never deletes an entry it did not write.
// browser_files.cpp and browser_lock.cpp call gameStore's functions. What the
// system layer notices for the page (a file written, stored or not kept, no
// storage at all, another copy running) it tells the listener handed to
// HearSystem (the SDL backend's, in sdl_browser_bridge.js), and no one else.

var gameFolder = '/mirukaro';
var storeDatabaseName = 'Mirukaro';
var storeObjects = 'files';
// The storage of earlier versions (Emscripten's IDBFS), whose records are
// taken over on the first start with the game's own store.
var oldDatabaseName = '/mirukaro';
// A write or a read that has not ended by then has failed.
var storeWaitMilliseconds = 5000;
// No stored file the game writes comes near this; a larger entry is not read.
var maxStoredBytes = 16 * 1024 * 1024;

var gameStore = {
  files: new Map(),  // name in the game's folder -> Uint8Array, as stored
  database: null,
  kept: false,       // whether the files are kept beyond this page at all
  ownsFolder: false, // this page holds the single-copy lock (or there are none)
  releaseLock: null, // lets the lock go (browser_lock.cpp)
  handedOver: false, // another page has the game's files now: none are written here
  writing: new Set(),  // the writes under way, each a promise that never fails
  notes: [],         // what the start found, for the game's log
};

// A write under way, until it has ended.
function Writing(promise) {
  gameStore.writing.add(promise);
  var ended = function () { gameStore.writing.delete(promise); };
  promise.then(ended, ended);
  return promise;
}

// The listener of the system layer's notices: what each function hears.
var systemListener = {
  fileWritten: function (name, bytes) {},  // the game wrote the file (null: removed), kept or not
  fileStored: function (name) {},          // the store holds it now
  saveFailed: function (name, why) {},     // the store did not keep it; the old bytes stay
  storageMissing: function (why) {},       // no storage: the files last while the page is open
  anotherCopy: function () {},             // another page holds the single-copy lock
  lockTaken: function () {},               // another page took the lock from this one (a steal)
};
function HearSystem(listener) { systemListener = listener; }

Module['preInit'] = [].concat(Module['preInit'] || []);
Module['preInit'].push(function () {
  FS.mkdir(gameFolder);
  FS.chdir(gameFolder);
});

function Within(promise, what) {
  var timer;
  var late = new Promise(function (done, fail) {
    timer = setTimeout(function () { fail(new Error(what + ' did not end in time')); }, storeWaitMilliseconds);
  });
  return Promise.race([promise, late]).finally(function () { clearTimeout(timer); });
}

function Reason(error) {
  if (!error) return 'unknown error';
  if (error.name === 'QuotaExceededError') return 'the storage is full (QuotaExceededError)';
  return error.name && error.message ? error.name + ': ' + error.message : String(error.message || error);
}

function Request(request) {
  return new Promise(function (done, fail) {
    request.onsuccess = function () { done(request.result); };
    request.onerror = function () { fail(request.error); };
  });
}

// Resolves when the transaction has committed, fails when it aborts or errs.
function Committed(transaction) {
  return new Promise(function (done, fail) {
    transaction.oncomplete = function () { done(); };
    transaction.onabort = function () { fail(transaction.error || new Error('the transaction was aborted')); };
    transaction.onerror = function () { fail(transaction.error || new Error('the transaction failed')); };
  });
}

function OpenDatabase() {
  var created = false;
  var request = indexedDB.open(storeDatabaseName, 1);
  request.onupgradeneeded = function () {
    created = true;
    request.result.createObjectStore(storeObjects);
  };
  return Within(Request(request), 'opening the storage').then(function (database) {
    // Site data cleared while the game runs closes the connection: the next
    // write opens the database again.
    database.onclose = function () { if (gameStore.database === database) gameStore.database = null; };
    database.onversionchange = function () { database.close(); gameStore.database = null; };
    gameStore.database = database;
    return created;
  });
}

// A file name as the store keys it, or null for one it never keeps.
function StoredName(name) {
  return typeof name === 'string' && name.length > 0 && name.length < 256 && name[0] !== '/' &&
      name.split('/').indexOf('..') < 0 ? name : null;
}

function StoredBytes(value) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return null;
}

function ReadAllFiles() {
  var transaction = gameStore.database.transaction(storeObjects, 'readonly');
  var objects = transaction.objectStore(storeObjects);
  return Within(Promise.all([Request(objects.getAllKeys()), Request(objects.getAll())]), 'reading the storage')
    .then(function (both) {
      var keys = both[0], values = both[1];
      for (var i = 0; i < keys.length; ++i) {
        var name = StoredName(keys[i]), bytes = StoredBytes(values[i]);
        if (name === null || bytes === null || bytes.length > maxStoredBytes) {
          gameStore.notes.push('storage: skipped the entry ' + JSON.stringify(String(keys[i])).slice(0, 80) +
                               ', which is not a file of the game');
          continue;
        }
        gameStore.files.set(name, bytes);
      }
    });
}

// The records of earlier versions' storage, copied into the new store once.
function TakeOverOldRecords() {
  if (!indexedDB.databases) return Promise.resolve();
  return Within(indexedDB.databases(), 'listing the storage').then(function (known) {
    if (!known.some(function (entry) { return entry.name === oldDatabaseName; })) return;
    return Within(Request(indexedDB.open(oldDatabaseName)), 'opening the old storage').then(function (old) {
      if (!old.objectStoreNames.contains('FILE_DATA')) { old.close(); return; }
      var objects = old.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA');
      return Within(Promise.all([Request(objects.getAllKeys()), Request(objects.getAll())]), 'reading the old storage')
        .then(function (both) {
          old.close();
          var writes = [];
          for (var i = 0; i < both[0].length; ++i) {
            var key = String(both[0][i]), entry = both[1][i];
            var match = /^\/mirukaro\/(セーブデータ[0-9]+\.dat)$/.exec(key);
            var bytes = entry && StoredBytes(entry.contents);
            if (!match || gameStore.files.has(match[1])) continue;
            if (!bytes || bytes.length > maxStoredBytes) {
              gameStore.notes.push('storage: skipped the earlier version\'s entry ' + JSON.stringify(key).slice(0, 80) +
                                   ', which is not a record file');
              continue;
            }
            gameStore.files.set(match[1], bytes);
            writes.push(PutFile(match[1], bytes));
          }
          return Promise.all(writes);
        });
    });
  });
}

function PutFile(name, bytes) {
  var transaction = gameStore.database.transaction(storeObjects, 'readwrite');
  var done = Committed(transaction);
  transaction.objectStore(storeObjects).put(bytes, name);
  return done;
}

// Whether the store holds exactly these bytes under name.
function StoredAlready(name, bytes) {
  var request = gameStore.database.transaction(storeObjects, 'readonly').objectStore(storeObjects).get(name);
  return Request(request).then(function (value) {
    var stored = StoredBytes(value);
    if (!stored || stored.length !== bytes.length) return false;
    for (var i = 0; i < bytes.length; ++i) if (stored[i] !== bytes[i]) return false;
    return true;
  });
}

function WriteThrough(name, bytes) {
  var open = gameStore.database ? Promise.resolve() : OpenDatabase();
  return open.then(function () {
    return Within(PutFile(name, bytes).then(function () { return StoredAlready(name, bytes); }), 'the write');
  }).then(function (stored) {
    if (!stored) throw new Error('the storage did not keep what was written');
  });
}

// Called by browser_lock.cpp once this page holds the lock (or there are no
// Web Locks): reads what the store holds. Without storage the game plays on
// with its files in memory, and the page says so.
gameStore.load = function () {
  var start;
  try {
    start = OpenDatabase();
  } catch (error) {
    start = Promise.reject(error);
  }
  return start.then(function (created) {
    return ReadAllFiles().then(function () { return created ? TakeOverOldRecords() : null; });
  }).then(function () {
    gameStore.kept = true;
  }, function (error) {
    gameStore.database = null;
    gameStore.notes.push('storage: none (' + Reason(error) + '); best times last only while this page is open');
    systemListener.storageMissing(Reason(error));
  });
};

// The stored file's bytes, or null.
gameStore.fileBytes = function (name) { return gameStore.files.get(name) || null; };

// Keeps the file; '' once the store holds it, else why not (the old bytes
// are then kept). A failed write is tried once more on a new connection.
gameStore.store = function (name, bytes) {
  if (!gameStore.kept || gameStore.handedOver) {
    gameStore.files.set(name, bytes);
    systemListener.fileWritten(name, bytes);
    return Promise.resolve('');
  }
  systemListener.fileWritten(name, bytes);
  return Writing(WriteThrough(name, bytes).catch(function () {
    gameStore.database = null;
    return WriteThrough(name, bytes);
  }).then(function () {
    gameStore.files.set(name, bytes);
    systemListener.fileStored(name);
    return '';
  }, function (error) {
    var why = Reason(error);
    systemListener.saveFailed(name, why);
    return why;
  }));
};

// Removes the file; '' once the store no longer holds it, else why not.
gameStore.remove = function (name) {
  if (!gameStore.kept || gameStore.handedOver) {
    gameStore.files.delete(name);
    systemListener.fileWritten(name, null);
    return Promise.resolve('');
  }
  systemListener.fileWritten(name, null);
  var open = gameStore.database ? Promise.resolve() : OpenDatabase();
  return Writing(Within(open.then(function () {
    var transaction = gameStore.database.transaction(storeObjects, 'readwrite');
    var done = Committed(transaction);
    transaction.objectStore(storeObjects).delete(name);
    return done;
  }), 'the removal').then(function () {
    gameStore.files.delete(name);
    return '';
  }, function (error) { return Reason(error); }));
};

// From now on the files live in this page's memory only.
gameStore.keepInMemory = function () { gameStore.kept = false; };

gameStore.takeNotes = function () {
  var notes = gameStore.notes.join('\n');
  gameStore.notes = [];
  return notes;
};

// Log.txt is written line by line into the module's memory; it is stored with
// each record write, and when the tab is hidden or closed, by the copy that
// runs (a second tab's log of its refusal stays its own).
gameStore.keepLog = function () {
  if (!gameStore.kept || !gameStore.ownsFolder || gameStore.handedOver) return Promise.resolve();
  var bytes;
  try {
    bytes = FS.readFile(gameFolder + '/Log.txt');
  } catch (error) {
    return Promise.resolve();
  }
  return Writing(WriteThrough('Log.txt', bytes).catch(function () {}));
};

// Another page of the game is to have its files (it asked, or it took the
// lock): Log.txt is stored once more, and from now on every write stays in
// this page's memory; once the writes under way have ended, the single-copy
// lock is let go (when this page still holds it). Resolves then.
gameStore.handOver = function () {
  if (!gameStore.handedOver) {
    gameStore.keepLog();
    gameStore.handedOver = true;
  }
  return Promise.all(Array.from(gameStore.writing)).then(function () {
    if (gameStore.releaseLock) gameStore.releaseLock();
    gameStore.releaseLock = null;
  });
};
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') gameStore.keepLog();
});
addEventListener('pagehide', function () { gameStore.keepLog(); });
