#pragma once
// The Content-Security-Policy served with every embedded file: scripts only from the program's
// own files (plus the build's script hashes), no plugins, no framing of the page, no form posts,
// connections only back to the program itself; images and media also as data and blob addresses
// and from https hosts (member pictures); frames only for the video players the page embeds.

#include <span>
#include <string>
#include <string_view>

namespace solvenar {

// The video services whose players the page may embed in its sandboxed frames.
inline constexpr std::string_view kPlayerFrameSources[] = {
    "https://www.youtube.com", "https://www.youtube-nocookie.com", "https://player.vimeo.com", "https://www.loom.com"};

// `own_origin`, when given, is named beside every 'self': WebKit does not match 'self' against
// the window's custom scheme.
std::string content_security_policy(std::span<const std::string_view> script_hashes,
                                    std::string_view own_origin = {});

}  // namespace solvenar
