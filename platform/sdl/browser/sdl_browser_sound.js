// Browsers start sound only after a key press or click on the page (and not
// after every key: Escape, for one, does not count): the first that does opens
// the game's audio device (sdl_browser_audio.cpp). No hook of the page's: the
// backend listens to the page's events itself. Linked with --pre-js.
(function () {
  var soundEvents = ['keydown', 'mousedown', 'pointerdown', 'touchend'];
  function AllowSound() {
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    if (!runtimeInitialized) return;  // the next one, once the game is there
    soundEvents.forEach(function (type) { removeEventListener(type, AllowSound, true); });
    // A refused context is caught and logged in StartWebAudio; whatever else
    // SDL's Web Audio throws ends here, and the game plays on silent.
    try {
      _StartWebAudio();
    } catch (error) {
      err('audio: Web Audio failed (' + error + '); the game plays on without sound');
    }
  }
  soundEvents.forEach(function (type) { addEventListener(type, AllowSound, true); });
})();

