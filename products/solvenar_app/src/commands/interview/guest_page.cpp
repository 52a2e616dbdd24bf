/*
 * Puts together the guest's page and the security policy that belongs to it. The page is five
 * constant pieces joined in order; the policy names the style and the script by the SHA-256 of
 * their text, so the pieces are cut exactly at the tags. In the browser the script reads the room
 * code, opens camera and microphone, posts an offer to "/signal" and then asks "/poll" for what
 * the host sends back. Both texts are built on first use and kept until the program ends.
 */
#include "commands/interview/guest_page.hpp"

#include <openssl/sha.h>

#include <string>

#include "support/encoding.hpp"

namespace solvenar::interview {
namespace {

// Ends right after the opening style tag, with no line break behind it. A character added here
// after the tag would become part of the style element without being part of kStyle, and the
// browser would then refuse the style because its hash no longer fits.
constexpr std::string_view kHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Solvenar App Interview Guest</title>
<style>)";

// The line break after the opening parenthesis belongs to the text and so to the hash. Colours
// that differ between the light and the dark scheme sit mostly in the variables of ":root", which
// the dark block at the end sets anew; that block has to come after the plain rules to win over
// them.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; --accent: #0f766e; --text: #1d2a2e; --panel: rgba(255, 255, 255, 0.82); }
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; color: var(--text);
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
  background: linear-gradient(135deg, #f3f7f6 0%, #e2efec 52%, #f6f1e7 100%); }
main { max-width: 760px; margin: 0 auto; padding: 24px 16px 40px; display: grid; gap: 16px; }
.panel { background: var(--panel); border-radius: 18px; padding: 20px; box-shadow: 0 10px 30px rgba(29, 42, 46, 0.12); }
h1 { margin: 0 0 8px; font-family: Georgia, "Times New Roman", serif; font-weight: 600; font-size: 1.9rem; }
p { margin: 0; line-height: 1.5; }
label { display: block; font-weight: 600; margin-bottom: 6px; }
input { width: 100%; padding: 10px 12px; font: inherit; font-size: 1.25rem; letter-spacing: 0.2em; text-transform: uppercase;
  color: inherit; background: rgba(255, 255, 255, 0.9); border: 1px solid rgba(29, 42, 46, 0.25); border-radius: 10px; }
button { margin-top: 12px; padding: 10px 22px; font: inherit; font-weight: 600; color: #ffffff; background: var(--accent);
  border: 0; border-radius: 10px; cursor: pointer; }
button:disabled { background: #9aa6a4; cursor: default; }
#status { margin-top: 12px; font-weight: 600; color: var(--accent); }
.videos { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; }
video { width: 100%; aspect-ratio: 16 / 9; object-fit: cover; border-radius: 14px; background: #10181a; }
@media (max-width: 680px) { .videos { grid-template-columns: 1fr; } }
@media (prefers-color-scheme: dark) {
  :root { --accent: #2dd4bf; --text: #e6eeec; --panel: rgba(255, 255, 255, 0.1); }
  body { background: linear-gradient(135deg, #0f1a1c 0%, #14272a 52%, #1d1b16 100%); }
  input { background: rgba(255, 255, 255, 0.08); border-color: rgba(230, 238, 236, 0.3); }
}
)";

// The ids "code", "join", "status", "self" and "host" are the ones the script looks up, so a
// renamed id must change in both texts. The script tag stands behind these elements because the
// script runs as soon as it is read and needs them to exist. The guest's own video is muted, which
// keeps the guest from hearing their own microphone.
constexpr std::string_view kBody = R"(</style>
</head>
<body>
<main>
<section class="panel">
<h1>Join Interview</h1>
<p>Enter the room code from the host. Keep this browser open until the conversation ends.</p>
</section>
<section class="panel">
<label for="code">Room code</label>
<input id="code" name="code" type="text" autocomplete="one-time-code" autocapitalize="characters" spellcheck="false">
<button id="join" type="button">Join room</button>
<p id="status">Waiting to join.</p>
</section>
<section class="panel videos">
<video id="self" muted playsinline autoplay></video>
<video id="host" playsinline autoplay></video>
</section>
</main>
<script>)";

// join() adds the tracks before createOffer(), so the offer describes them, and starts polling
// only once the offer was posted without a 403. poll() remembers the peer it began with: leave()
// clears it and a new join makes another, so a late reply is dropped rather than applied to the
// wrong connection. Messages of one reply are awaited one after the other, which sets an answer
// before the candidates listed behind it. A 403 stops the timer and the media and enables the
// button again; another failed reply just waits for the next round, 700 ms later.
constexpr std::string_view kScript = R"(
(() => {
  'use strict';
  const codeField = document.getElementById('code');
  const joinButton = document.getElementById('join');
  const statusLine = document.getElementById('status');
  const selfVideo = document.getElementById('self');
  const hostVideo = document.getElementById('host');
  let code = '';
  let stream = null;
  let peer = null;
  let pollTimer = null;

  const show = (text) => { statusLine.textContent = text; };
  codeField.value = (new URLSearchParams(window.location.search).get('code') || '').toUpperCase();

  const post = (payload) => fetch('/signal', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ code, target: 'host', payload }),
  });

  async function handle(message) {
    if (!message || typeof message !== 'object') return;
    if (message.type === 'answer') {
      await peer.setRemoteDescription(message.description);
    } else if (message.type === 'candidate' && message.candidate) {
      try { await peer.addIceCandidate(message.candidate); } catch (error) { /* a candidate that does not fit is skipped */ }
    }
  }

  async function poll() {
    const joined = peer;
    try {
      const reply = await fetch('/poll?peer=guest&code=' + encodeURIComponent(code));
      if (peer !== joined) return;  // left or joined anew meanwhile
      if (reply.status === 403) { refused(); return; }
      if (!reply.ok) return;
      const data = await reply.json();
      for (const message of (data && data.messages) || []) await handle(message);
    } catch (error) {
      console.error(error);
    }
  }

  function leave() {
    if (pollTimer !== null) clearInterval(pollTimer);
    pollTimer = null;
    if (stream) stream.getTracks().forEach((track) => track.stop());
    stream = null;
    if (peer) peer.close();
    peer = null;
  }

  // The room refused the code: polling on with it would only be refused again, so stop and ask.
  function refused() {
    leave();
    show('The room did not accept this code. Enter the room code again.');
    joinButton.disabled = false;
    codeField.focus();
  }

  async function join() {
    code = codeField.value.trim().toUpperCase();
    if (!code) { show('Enter the room code first.'); return; }
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      show('This browser offers the camera and microphone only over a secure connection (https), and this address is not one.');
      return;
    }
    joinButton.disabled = true;
    show('Opening camera and microphone...');
    try {
      stream = await navigator.mediaDevices.getUserMedia({ video: { width: { ideal: 1280 }, height: { ideal: 720 } }, audio: true });
      selfVideo.srcObject = stream;
      peer = new RTCPeerConnection();
      for (const track of stream.getTracks()) peer.addTrack(track, stream);
      peer.ontrack = (event) => {
        if (event.streams[0] && hostVideo.srcObject !== event.streams[0]) hostVideo.srcObject = event.streams[0];
      };
      peer.onicecandidate = (event) => {
        if (event.candidate) post({ type: 'candidate', candidate: event.candidate.toJSON() }).catch(() => {});
      };
      const offer = await peer.createOffer();
      await peer.setLocalDescription(offer);
      const sent = await post({ type: 'offer', description: peer.localDescription.toJSON() });
      if (sent.status === 403) { refused(); return; }
      pollTimer = setInterval(poll, 700);
      show('Connected. Waiting for the host.');
    } catch (error) {
      console.error(error);
      leave();
      show('Could not join. Check camera permission and the room code.');
      joinButton.disabled = false;
    }
  }

  joinButton.addEventListener('click', join);
  window.addEventListener('pagehide', leave);
})();
)";

// Begins with the closing script tag, so that nothing stands between the end of kScript and that
// tag.
constexpr std::string_view kTail = R"(</script>
</body>
</html>
)";

// Gives a source expression as a Content-Security-Policy expects it, single quotes included, such
// as 'sha256-...'. The browser hashes the text between the tags byte for byte, so `text` must be
// exactly that, spaces and line breaks too.
std::string hash_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // The digest is 32 raw bytes that may include zeros, so its length is passed along instead of
  // being looked for.
  return "'sha256-" +
         fellgrove::encoding::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

}  // namespace

std::string_view guest_page() {
  // A local static is initialised once even when several threads arrive together, and it is never
  // destroyed before the program ends, so the returned view stays valid for callers that keep it.
  static const std::string page = [] {
    std::string out;
    // The order makes the document: kHead opens the style element that kBody closes, and kBody
    // opens the script element that kTail closes.
    for (std::string_view part : {kHead, kStyle, kBody, kScript, kTail}) out += part;
    return out;
  }();
  return page;
}

std::string_view guest_page_security_policy() {
  // Everything starts out forbidden and the later parts open only what the page uses. The hashes
  // cover the two inline elements but no style attributes or "onclick" attributes, which is why
  // the script attaches its handlers with addEventListener. "connect-src 'self'" lets fetch reach
  // "/signal" and "/poll".
  static const std::string policy = "default-src 'none'; script-src " + hash_source(kScript) + "; style-src " +
                                    hash_source(kStyle) +
                                    "; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  return policy;
}

}  // namespace solvenar::interview
