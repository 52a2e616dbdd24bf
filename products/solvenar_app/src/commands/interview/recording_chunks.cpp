/*
 * Turns a call id, a track name and a chunk of bytes into one append to the right file. The id is
 * reduced to characters fit for a file name, the folder comes from the open room or the recordings
 * root, and the track must be on a fixed list. The state's append queue then does the writing, and
 * its error text is passed on unchanged.
 */
#include "commands/interview/recording_chunks.hpp"

#include <openssl/sha.h>

#include <optional>
#include <system_error>

#include "support/encoding.hpp"
#include "support/utf8.hpp"

namespace solvenar::interview {
namespace {

constexpr std::size_t kCallIdMarkBytes = 8;

}  // namespace

std::string safe_call_id(std::string_view call_id) {
  std::string out;
  for (char c : call_id) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (kept) out += c;
  }
  // Equal sizes mean nothing was dropped: "a/b" leaves "ab", 2 bytes against 3, and goes on to the
  // mark. The empty id needs its own test, since 0 equals 0.
  if (!out.empty() && out.size() == call_id.size()) return out;
  // Something was dropped: without a mark of the whole id, "", "../" and "..." (or "a/b" and
  // "ab") would share one recording file.
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(call_id.data()), call_id.size(), digest);
  const std::string mark = fellgrove::encoding::hex_encode(std::span(digest, kCallIdMarkBytes));
  return out.empty() ? mark : out + "-" + mark;
}

std::expected<std::string_view, std::string> parse_recording_track(std::string_view track) {
  for (std::string_view known : {"host", "guest", "layout"}) {
    // Returns the literal, not the argument, so the view stays valid after the caller's text is
    // gone.
    if (track == known) return known;
  }
  return std::unexpected(std::string(kUnknownTrackText));
}

std::expected<std::string, std::string> save_interview_recording_chunk(InterviewState& state, std::string_view call_id,
                                                                       std::string_view track,
                                                                       std::span<const std::uint8_t> chunk) {
  if (chunk.empty()) return std::unexpected(std::string(kEmptyChunkText));
  std::optional<std::filesystem::path> folder;
  {
    auto rooms = state.lock();
    if (!rooms) return std::unexpected(rooms.error());
    // The raw ids are compared, so "a/b" is not taken for a room whose id is "ab".
    if ((*rooms)->room && (*rooms)->room->call_id == call_id) folder = (*rooms)->room->recording_folder;
  }
  // Needed for the open room too, because the file name is built from it.
  const std::string safe_id = safe_call_id(call_id);
  if (!folder) folder = calls_root_dir().value_or(std::filesystem::path(".")) / safe_id;
  if (const std::error_code made = make_recording_folder(*folder)) {
    return std::unexpected("Unable to create recording folder: " + made.message());
  }
  auto known_track = parse_recording_track(track);
  if (!known_track) return std::unexpected(known_track.error());

  const std::filesystem::path file = *folder / (safe_id + "-" + std::string(*known_track) + ".webm");
  if (auto appended = state.recording_appends().append(file, chunk); !appended) return std::unexpected(appended.error());
  return fellgrove::utf8::lossy(file.string());
}

}  // namespace solvenar::interview
