#pragma once
// The voice note that the interface attaches to a journal entry, a Base64 data URL, turned into
// the file input ("audioFile") of the partner request: the decoded audio (1 byte to 12 MiB), a
// file name "journal-voice-note." with the extension its audio type calls for, and the type as
// written. A blank text means no voice note. Pure; safe from any thread.

#include <cstddef>
#include <optional>
#include <string_view>

#include "services/api_layer/calls/api_input_value.hpp"
#include "support/core_error.hpp"

namespace fellgrove::wordpress {

inline constexpr std::size_t kMaxVoiceNoteBytes = 12'582'912;

Result<std::optional<api::FileValue>> parse_voice_note_data_url(std::string_view data_url);

// The file extension a voice note of this MIME type is saved with ("mp3", "wav", "ogg", "m4a",
// else "webm"); the type is compared exactly, letter case included.
std::string_view voice_note_extension(std::string_view mime);

// Why a text is not strict standard Base64 (RFC 4648 section 4, padded, no stray bits), or
// none when it is.
std::optional<std::string> base64_fault(std::string_view text);

}  // namespace fellgrove::wordpress
