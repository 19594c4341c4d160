// The settings for the page's panel (web/index.html): the items of the game's
// settings menu, their labels and values, and changes to them, which the game
// applies and keeps in its next pass. Linked with --pre-js.
(function () {
  function Call(name) {
    var args = Array.prototype.slice.call(arguments, 1);
    return Module['_' + name].apply(null, args);
  }
  Module['settings'] = {
    count: function () { return runtimeInitialized ? Call('PageSettingCount') : 0; },
    shown: function (item) { return Call('PageSettingShown', item) !== 0; },
    isKey: function (item) { return Call('PageSettingIsKey', item) !== 0; },
    label: function (item) { return UTF8ToString(Call('PageSettingLabel', item)); },
    value: function (item) { return UTF8ToString(Call('PageSettingValue', item)); },
    step: function (item, direction) { Call('PageStepSetting', item, direction); },
    // name as SDL names keys ("W", "Space", "Up"); '' gives back the default key.
    bindKey: function (item, name) {
      var size = lengthBytesUTF8(name) + 1;
      var text = _malloc(size);
      stringToUTF8(name, text, size);
      Call('PageBindSettingKey', item, text);
      _free(text);
    },
  };
})();
