#pragma once
// The guest's page: one self-contained HTML document (style and script inline, nothing loaded
// from elsewhere) that asks for the room code, opens the guest's camera and microphone and
// offers a WebRTC connection to the host, signalling through the room's "/signal" and "/poll".
// Served with a Content-Security-Policy that allows exactly its own inline style and script
// (by hash) and requests to its own origin. Constant texts, built once; safe from any thread.

#include <string_view>

namespace solvenar::interview {

std::string_view guest_page();
// The value of the page's Content-Security-Policy header.
std::string_view guest_page_security_policy();

}  // namespace solvenar::interview
