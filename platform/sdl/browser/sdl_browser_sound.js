// Browsers start sound only after a key press or click on the page (and not
// after every key: Escape, for one, does not count): the first that does opens
// the game's audio device (sdl_browser_audio.cpp). Linked with --pre-js.
(function () {
  var soundEvents = ['keydown', 'mousedown', 'pointerdown', 'touchend'];
  function AllowSound() {
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    if (!runtimeInitialized) return;  // the next one, once the game is there
    soundEvents.forEach(function (type) { removeEventListener(type, AllowSound, true); });
    // A refused context is caught and logged in StartWebAudio; whatever else
    // SDL's Web Audio throws ends here, and the game plays on silent.
    try {
      Module['_StartWebAudio']();
    } catch (error) {
      err('audio: Web Audio failed (' + error + '); the game plays on without sound');
    }
  }
  soundEvents.forEach(function (type) { addEventListener(type, AllowSound, true); });
})();

// The page fetches the music after its first picture and hands each track
// over by the name the game asked for it (onTrackWanted): written into the
// game's folder for the game to read, or said missing.
(function () {
  function CallWithName(name, call, why) {
    if (!runtimeInitialized || typeof name !== 'string' || name.indexOf('/') >= 0) return;
    var texts = [name, why].filter(function (text) { return text !== undefined; }).map(function (text) {
      var size = lengthBytesUTF8(text) + 1;
      var pointer = _malloc(size);
      stringToUTF8(text, pointer, size);
      return pointer;
    });
    try {
      call.apply(null, texts);
    } finally {
      texts.forEach(_free);
    }
  }
  Module['trackArrived'] = function (name, bytes) {
    CallWithName(name, function (path) {
      FS.writeFile(gameFolder + '/' + name, bytes);
      Module['_TrackArrived'](path);
    });
  };
  Module['trackMissing'] = function (name, why) {
    CallWithName(name, function (path, reason) { Module['_TrackMissing'](path, reason); }, String(why));
  };
})();
