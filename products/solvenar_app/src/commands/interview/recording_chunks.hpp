#pragma once
// Saving recorded media: every chunk of one call and track is appended whole, in arrival order,
// to one file, "<safe call id>-<track>.webm", in the call's folder. The folder is the open room's
// recording folder when the call id is the room's; otherwise the recordings root (the working
// directory when there is none) joined with the safe call id. The safe call id keeps only ASCII
// letters, digits, "-" and "_", so no call id can name a file outside its call's folder; when
// that drops anything (or leaves nothing), "-" and 16 hex digits of the whole id's SHA-256 follow
// what was kept, so distinct call ids keep distinct files. A room's own call id is kept as it is.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "commands/interview/interview_state.hpp"

namespace solvenar::interview {

inline constexpr std::string_view kEmptyChunkText = "Recording chunk was empty";
inline constexpr std::string_view kUnknownTrackText = "Unknown recording track";

std::string safe_call_id(std::string_view call_id);
// "host", "guest" or "layout" (exact bytes), else kUnknownTrackText.
std::expected<std::string_view, std::string> parse_recording_track(std::string_view track);

// Appends `chunk` and answers the file's path (invalid UTF-8 replaced). Takes the state lock only
// to copy the open room's folder; the file work runs outside it.
std::expected<std::string, std::string> save_interview_recording_chunk(InterviewState& state, std::string_view call_id,
                                                                       std::string_view track,
                                                                       std::span<const std::uint8_t> chunk);

}  // namespace solvenar::interview
