// The page's network, inside the game's module (linked with --pre-js): each
// request a fetch of its own, its answer kept here until browser_network.cpp
// takes it between passes. The system layer's own: no hook of the page's.
// Redirects are never followed, no cookie or referrer goes with a request,
// nothing is cached, and an answer is read only up to its cap.

var gameNetwork = {
  requests: new Map(),  // id -> {state: 0 running, 1 answered, 2 failed; status, body, retryAfter, why, controller}
};

gameNetwork.start = function (id, method, url, headerLines, body, timeoutMs, cap) {
  // failure: system.h's SysRequestFailure (0 connection, 1 timeout, 3 too large, 4 redirect, 5 other).
  var entry = {state: 0, status: 0, body: null, retryAfter: '', why: '', failure: 5, controller: new AbortController()};
  gameNetwork.requests.set(id, entry);
  var headers = {};
  headerLines.split('\n').forEach(function (line) {
    var colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
  });
  var timedOut = false, tooLarge = false;
  var timer = setTimeout(function () { timedOut = true; entry.controller.abort(); }, timeoutMs);
  function Fail(why, failure) {
    if (entry.state !== 0) return;
    entry.state = 2;
    entry.body = null;
    entry.why = why;
    entry.failure = failure;
  }
  var options = {method: method, headers: headers, redirect: 'manual', credentials: 'omit', cache: 'no-store',
                 referrerPolicy: 'no-referrer', signal: entry.controller.signal};
  if (body.length) options.body = body;
  fetch(url, options).then(function (response) {
    if (response.type === 'opaqueredirect')
      return Fail('the server answered with a redirect, which is not followed', 4);
    entry.status = response.status;
    entry.retryAfter = response.headers.get('Retry-After') || '';
    var reader = response.body ? response.body.getReader() : null;
    var parts = [], total = 0;
    function Read() {
      if (!reader) return Promise.resolve();
      return reader.read().then(function (chunk) {
        if (chunk.done) return;
        total += chunk.value.length;
        if (total > cap) {
          tooLarge = true;
          entry.controller.abort();
          throw new Error('the answer is larger than ' + cap + ' bytes');
        }
        parts.push(chunk.value);
        return Read();
      });
    }
    return Read().then(function () {
      if (entry.state !== 0) return;
      var bytes = new Uint8Array(total), at = 0;
      parts.forEach(function (part) { bytes.set(part, at); at += part.length; });
      entry.body = bytes;
      entry.state = 1;
    });
  }).catch(function (error) {
    if (timedOut) return Fail('no answer within ' + (timeoutMs / 1000).toFixed(1) + ' s', 1);
    if (tooLarge) return Fail('the answer is larger than ' + cap + ' bytes', 3);
    entry.status = 0;
    // A certificate that does not verify is a connection that failed, as far as a page can tell.
    Fail('the server cannot be reached (' + (error && error.message ? error.message : String(error)) + ')', 0);
  }).finally(function () { clearTimeout(timer); });
};

gameNetwork.forget = function (id) {
  var entry = gameNetwork.requests.get(id);
  if (entry && entry.state === 0) entry.controller.abort();
  gameNetwork.requests.delete(id);
};
