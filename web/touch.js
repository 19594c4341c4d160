// Touch controls for phones and tablets. A stick for the arrows, buttons for
// Return, A, Y and N, and for the best replay (W) and the music (M), beside
// the picture (a wide window) or below it (a tall one), never over it: from
// the first picture on a touch screen (a coarse pointer), else from the first
// touch. A tap on the picture is Return and a swipe on it one press of an
// arrow; but the first tap only brings the sound, and while a replay is
// watched (the page marks the body "watching") a tap starts nothing. They
// give the game the same key events as a keyboard, so an attempt by touch
// plays and replays as any other. A real key or a game controller hides them
// until the next touch; the phone turned lets go of everything held.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');

  // The keys as a keyboard sends them: SDL takes the key's place from code
  // and its label from keyCode.
  const keys = {
    ArrowUp: {key: 'ArrowUp', keyCode: 38}, ArrowDown: {key: 'ArrowDown', keyCode: 40},
    ArrowLeft: {key: 'ArrowLeft', keyCode: 37}, ArrowRight: {key: 'ArrowRight', keyCode: 39},
    Enter: {key: 'Enter', keyCode: 13}, KeyA: {key: 'a', keyCode: 65},
    KeyY: {key: 'y', keyCode: 89}, KeyN: {key: 'n', keyCode: 78},
    KeyW: {key: 'w', keyCode: 87}, KeyM: {key: 'm', keyCode: 77},
  };
  const holders = {};  // how many touches hold each key
  let holdings = 0;    // counts the releases of everything, for the taps' timers

  // Dispatched at the canvas, as a real key with the focus there would be;
  // the events are not trusted, which tells them from the player's keyboard.
  function SendKey(type, code) {
    const {key, keyCode} = keys[code];
    const event = new KeyboardEvent(type, {key, code, keyCode, which: keyCode, bubbles: true, cancelable: true});
    for (const name of ['keyCode', 'which'])
      if (event[name] !== keyCode) Object.defineProperty(event, name, {value: keyCode});
    canvas.dispatchEvent(event);
  }

  function Hold(code) {
    holders[code] = (holders[code] || 0) + 1;
    if (holders[code] === 1) SendKey('keydown', code);
  }

  function Release(code) {
    if (!holders[code]) return;
    holders[code] -= 1;
    if (holders[code] === 0) SendKey('keyup', code);
  }

  function ReleaseAll() {
    holdings += 1;
    stickPointer = null;
    for (const code of Object.keys(holders)) {
      if (holders[code]) SendKey('keyup', code);
      holders[code] = 0;
    }
    SetStick([]);
    for (const button of keyButtons) {
      button.pointers.clear();
      button.element.classList.remove('held');
    }
  }

  // A press as short as a quick key's: the game sees it on its next pass.
  function Tap(code) {
    const holding = holdings;
    Hold(code);
    setTimeout(() => { if (holding === holdings) Release(code); }, 80);
  }

  // ---- The controls and their layout ---------------------------------------

  const style = document.createElement('style');
  style.textContent = `
  /* --touch-pad: the side of the stick's square and of the buttons'. */
  #touch { position: fixed; inset: 0; pointer-events: none; display: none; }
  body.touch:not(.settings-open) #canvas.shown ~ #touch { display: block; }
  body.touch #canvas { touch-action: none; }
  #touch-stick, #touch-keys { position: absolute; box-sizing: border-box; width: var(--touch-pad);
      height: var(--touch-pad); pointer-events: auto; touch-action: none; user-select: none;
      -webkit-user-select: none; -webkit-touch-callout: none; }
  #touch-stick { border-radius: 50%; border: 2px solid #777; background: radial-gradient(#3a3a3a, #1a1a1a); }
  #touch-stick .knob { position: absolute; left: 30%; top: 30%; width: 40%; height: 40%; box-sizing: border-box;
      border-radius: 50%; border: 2px solid #ccc; background: #777; pointer-events: none; }
  #touch-stick .mark { position: absolute; color: #aaa; font: 14px sans-serif; pointer-events: none; }
  #touch-keys { display: grid; grid-template: 1fr 1fr / 1fr 1fr; gap: min(10px, calc(var(--touch-pad) / 15)); }
  #touch-keys button, #touch-more button { min-width: 0; padding: 0; font: bold 18px sans-serif; color: #eee;
      background: #282828; border: 2px solid #888; border-radius: 14px; touch-action: none; }
  /* Its label fits the button however small the pad. */
  #touch-keys button[data-code="Enter"] { font-size: min(15px, calc(var(--touch-pad) / 10)); background: #1f3550;
      border-color: #8ab; }
  #touch-keys button.held, #touch-more button.held { background: #666; }
  /* The best replay and the music: two buttons of a finger's size (44 px at
     least) above the keys. */
  #touch-more { position: absolute; display: flex; gap: 10px; pointer-events: auto; touch-action: none;
      user-select: none; -webkit-user-select: none; -webkit-touch-callout: none; }
  #touch-more button { width: 48px; height: 48px; font-size: 20px; }
  /* The page keeps their room (index.html: --touch-band under the picture,
     --touch-top of it for the two buttons, or --touch-side at each side of
     it) and their size (--touch-pad) from its first paint. Tall windows: the
     two buttons at the band's top, the stick and the keys below them. */
  @media (orientation: portrait) {
    #touch-stick { left: max(8px, calc(25vw - var(--touch-pad) / 2));
                   bottom: calc((var(--touch-band) - var(--touch-top) - var(--touch-pad)) / 2); }
    #touch-keys { right: max(8px, calc(25vw - var(--touch-pad) / 2));
                  bottom: calc((var(--touch-band) - var(--touch-top) - var(--touch-pad)) / 2); }
    #touch-more { left: 50%; transform: translateX(-50%); bottom: calc(var(--touch-band) - 52px); }
  }
  /* Wide windows: the stick at the left of the picture, the buttons at its right. */
  @media (orientation: landscape) {
    #touch-stick { left: calc((var(--touch-side) - var(--touch-pad)) / 2);
                   top: calc((100vh - var(--bar) - var(--touch-pad)) / 2); }
    /* The keys below the two buttons at the top of their side. */
    #touch-keys { right: calc((var(--touch-side) - var(--touch-pad)) / 2);
                  top: max(64px, calc((100vh - var(--bar) - var(--touch-pad)) / 2)); }
    #touch-more { right: calc((var(--touch-side) - 106px) / 2); top: 8px; }
  }`;
  document.head.appendChild(style);

  const panel = document.createElement('div');
  panel.id = 'touch';
  const stick = document.createElement('div');
  stick.id = 'touch-stick';
  stick.setAttribute('role', 'application');
  stick.setAttribute('aria-roledescription', 'stick');
  stick.setAttribute('aria-label', 'Move');
  stick.title = 'Move: the arrow keys';
  for (const [text, place] of [['▲', 'left: calc(50% - 0.5em); top: 2px'], ['▼', 'left: calc(50% - 0.5em); bottom: 2px'],
                               ['◀', 'left: 4px; top: calc(50% - 0.6em)'], ['▶', 'right: 4px; top: calc(50% - 0.6em)']]) {
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.setAttribute('aria-hidden', 'true');
    mark.textContent = text;
    mark.style.cssText = place;
    stick.append(mark);
  }
  const knob = document.createElement('div');
  knob.className = 'knob';
  stick.append(knob);
  const keyPad = document.createElement('div');
  keyPad.id = 'touch-keys';
  keyPad.setAttribute('role', 'group');
  keyPad.setAttribute('aria-label', 'Keys');
  const keyButtons = [['KeyY', 'Y'], ['KeyN', 'N'], ['KeyA', 'A'], ['Enter', 'Return']].map(([code, name]) => {
    const element = document.createElement('button');
    element.type = 'button';
    element.tabIndex = -1;  // the keys' focus stays on the picture
    element.dataset.code = code;
    element.textContent = name;
    element.setAttribute('aria-label', name);
    keyPad.append(element);
    return {code, element, pointers: new Set()};
  });
  const more = document.createElement('div');
  more.id = 'touch-more';
  more.setAttribute('role', 'group');
  more.setAttribute('aria-label', 'More keys');
  for (const [code, text, name] of [['KeyW', '★', 'Best replay (W)'], ['KeyM', '♪', 'Music on or off (M)']]) {
    const element = document.createElement('button');
    element.type = 'button';
    element.tabIndex = -1;
    element.dataset.code = code;
    element.textContent = text;
    element.title = name;
    element.setAttribute('aria-label', name);
    more.append(element);
    keyButtons.push({code, element, pointers: new Set()});
  }
  panel.append(stick, keyPad, more);
  document.body.appendChild(panel);

  // Touches on the controls give no mouse events, no focus change, no
  // scrolling and no menu.
  panel.addEventListener('touchstart', event => event.preventDefault(), {passive: false});
  panel.addEventListener('contextmenu', event => event.preventDefault());
  panel.addEventListener('mousedown', event => event.preventDefault());

  // ---- The stick: eight directions, each the arrows a keyboard holds for it -

  // From the right, anticlockwise, an eighth of a turn each.
  const directions = [['ArrowRight'], ['ArrowUp', 'ArrowRight'], ['ArrowUp'], ['ArrowUp', 'ArrowLeft'],
                      ['ArrowLeft'], ['ArrowDown', 'ArrowLeft'], ['ArrowDown'], ['ArrowDown', 'ArrowRight']];
  let stickPointer = null;
  let stickHeld = [];

  function SetStick(held) {
    for (const code of stickHeld) if (!held.includes(code)) Release(code);
    for (const code of held) if (!stickHeld.includes(code)) Hold(code);
    stickHeld = held;
    if (held.length === 0) knob.style.transform = '';
  }

  function StickAt(x, y) {
    const box = stick.getBoundingClientRect();
    const radius = box.width / 2;
    const dx = x - (box.left + radius), dy = y - (box.top + radius);
    const distance = Math.hypot(dx, dy);
    if (distance < radius * 0.25) {
      SetStick([]);
      return;
    }
    SetStick(directions[(Math.round(Math.atan2(-dy, dx) / (Math.PI / 4)) + 8) % 8]);
    const scale = Math.min(1, radius * 0.6 / distance);
    knob.style.transform = `translate(${dx * scale}px, ${dy * scale}px)`;
  }

  function StickLet(event) {
    if (event.pointerId !== stickPointer) return;
    stickPointer = null;
    SetStick([]);
  }

  stick.addEventListener('pointerdown', event => {
    if (stickPointer !== null) return;
    stickPointer = event.pointerId;
    stick.setPointerCapture(event.pointerId);
    StickAt(event.clientX, event.clientY);
  });
  stick.addEventListener('pointermove', event => {
    if (event.pointerId === stickPointer) StickAt(event.clientX, event.clientY);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) stick.addEventListener(type, StickLet);

  // ---- The buttons: held while a finger is on them -------------------------

  for (const button of keyButtons) {
    const {element, code, pointers} = button;
    element.addEventListener('pointerdown', event => {
      element.setPointerCapture(event.pointerId);
      if (pointers.size === 0) {
        Hold(code);
        element.classList.add('held');
      }
      pointers.add(event.pointerId);
    });
    const Let = event => {
      if (!pointers.delete(event.pointerId) || pointers.size > 0) return;
      Release(code);
      element.classList.remove('held');
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) element.addEventListener(type, Let);
  }

  // ---- Taps and swipes on the picture ---------------------------------------

  const swipeDistance = 30;  // CSS pixels
  const tapMilliseconds = 600;
  // pointerId: where and when it came down, whether it swiped, and whether
  // its tap is Return (not while the sound waits for its first touch, nor
  // while a replay is watched). The page marks the body once the sound may
  // start ("sound-heard") only after the event that let it is done, so
  // here it says whether it could before this touch.
  const strokes = new Map();

  canvas.addEventListener('pointerdown', event => {
    if (event.pointerType === 'mouse') return;
    const returns = document.body.classList.contains('sound-heard') && !document.body.classList.contains('watching');
    strokes.set(event.pointerId, {x: event.clientX, y: event.clientY, time: event.timeStamp, swiped: false, returns});
  });
  canvas.addEventListener('pointermove', event => {
    const stroke = strokes.get(event.pointerId);
    if (!stroke || stroke.swiped) return;
    const dx = event.clientX - stroke.x, dy = event.clientY - stroke.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < swipeDistance) return;
    stroke.swiped = true;
    if (Math.abs(dx) > Math.abs(dy)) Tap(dx > 0 ? 'ArrowRight' : 'ArrowLeft');
    else Tap(dy > 0 ? 'ArrowDown' : 'ArrowUp');
  });
  canvas.addEventListener('pointerup', event => {
    const stroke = strokes.get(event.pointerId);
    strokes.delete(event.pointerId);
    if (stroke && stroke.returns && !stroke.swiped && event.timeStamp - stroke.time < tapMilliseconds) Tap('Enter');
  });
  canvas.addEventListener('pointercancel', event => strokes.delete(event.pointerId));
  canvas.addEventListener('contextmenu', event => { if (Shown()) event.preventDefault(); });

  // ---- Shown from the first touch, hidden by a key or a game controller -----

  let padTimer = 0;

  function Shown() { return document.body.classList.contains('touch'); }

  function Show() {
    document.body.classList.add('touch');
    if (!padTimer) padTimer = setInterval(WatchPads, 250);
  }

  function Hide() {
    if (!Shown()) return;
    ReleaseAll();
    strokes.clear();
    document.body.classList.remove('touch');
    clearInterval(padTimer);
    padTimer = 0;
  }

  // A controller's button or stick in use (the game reads the controllers itself).
  function WatchPads() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    if (pads.some(pad => pad && (pad.buttons.some(button => button.pressed) ||
                                 pad.axes.some(axis => Math.abs(axis) > 0.5)))) Hide();
  }

  // A touch screen's (a coarse pointer) first: the page marks its body so
  // from its first paint, and the controls are there from the first picture,
  // in their final place.
  if (Shown()) Show();
  addEventListener('pointerdown', event => { if (event.pointerType === 'touch') Show(); }, true);
  addEventListener('keydown', event => { if (event.isTrusted) Hide(); }, true);
  addEventListener('gamepadconnected', Hide);
  // A hidden page gets no pointerup, and a phone turned moves the stick from
  // under the thumb: nothing stays held.
  document.addEventListener('visibilitychange', () => { if (document.hidden) ReleaseAll(); });
  const Turned = () => {
    ReleaseAll();
    strokes.clear();
  };
  if (screen.orientation) screen.orientation.addEventListener('change', Turned);
  else addEventListener('orientationchange', Turned);
})();
