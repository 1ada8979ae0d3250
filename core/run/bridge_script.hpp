/*
 * Holds the JavaScript that wraps the native message handler in a frozen object for the page.
 * Calls go out through `invoke`, which posts JSON text and parses the text its promise resolves
 * with; a rejection is rebuilt as a failure object and thrown. Events come the other way: the host
 * evaluates `__QUORVANE_EMIT__`, which finds the handlers that `listen` filed under the event's
 * name. Without the message handler the script returns before defining either global.
 */
#pragma once
// Injected into the page's top frame before any of its scripts: the page's
// one road to the native side, as window.__QUORVANE__.

namespace quorvane {

inline constexpr const char* kBridgeScript = R"JS(
(() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvane;
  if (!channel) return;
  const listeners = new Map();
  const post = (message) => channel.postMessage(JSON.stringify(message));
  const asText = (reason) =>
    typeof reason === 'string' ? reason : reason && typeof reason.message === 'string' ? reason.message : String(reason);
  // Failures arrive as rejections: a command's as the JSON text
  // {"message", "kind"} (with "system", the errno's name, when the message is
  // the system's own text), a refusal made before any command ran as bare
  // text. The page receives a frozen { message, kind[, system] } either way;
  // it reads as its message where text is expected.
  const asFailure = (reason) => {
    const text = asText(reason);
    let message = text;
    let kind = 'other';
    let system = null;
    try {
      const sent = JSON.parse(text);
      if (sent !== null && typeof sent === 'object' && typeof sent.message === 'string' && typeof sent.kind === 'string') {
        message = sent.message;
        kind = sent.kind;
        if (typeof sent.system === 'string') system = sent.system;
      }
    } catch (_) {
      // bare text
    }
    const failure = system === null ? { message, kind } : { message, kind, system };
    Object.defineProperty(failure, 'toString', { value: () => message, enumerable: false });
    return Object.freeze(failure);
  };
  const host = Object.freeze({
    invoke(command, args) {
      return post({ command: String(command), args: args === undefined ? {} : args }).then(
        (text) => JSON.parse(text),
        (reason) => { throw asFailure(reason); });
    },
    listen(event, handler) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(name).add(entry);
      return () => { listeners.get(name).delete(entry); };
    },
    startDragging() { post({ window: 'startDrag' }).catch(() => {}); },
    toggleMaximize() { post({ window: 'toggleMaximize' }).catch(() => {}); },
    closeWindow() { post({ window: 'close' }).catch(() => {}); },
    assetUrl(absolutePath) {
      const segments = String(absolutePath).split('/').map((segment) => encodeURIComponent(segment));
      return 'quorvane-vault://localhost' + (segments[0] === '' ? '' : '/') + segments.join('/');
    },
  });
  Object.defineProperty(window, '__QUORVANE__', { value: host, enumerable: false });
  Object.defineProperty(window, '__QUORVANE_EMIT__', {
    value: (event, payload) => {
      for (const handler of [...(listeners.get(event) || [])]) {
        try { handler(payload); } catch (error) { setTimeout(() => { throw error; }); }
      }
    },
    enumerable: false,
  });
})();
)JS";

}  // namespace quorvane
