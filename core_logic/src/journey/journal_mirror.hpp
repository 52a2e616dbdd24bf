#pragma once
// The local copy of the member's own Seralune journal: one ORLJourneyJournalEntry element per
// entry ("ORL-JOURNEY-JOURNAL-" + the trimmed partner id), and its voice note as one AudioFile
// element ("ORL-JOURNEY-AUDIO-" + the same id), written when the entry's record carries an
// audio data URL and removed when it carries none. Entries are rebuilt whole from the partner's
// record at every write (a fresh revision each time); an entry is stored only when its cohort
// week is. The voice note is written (or removed) before the entry, as separate store
// operations. No lock of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "element/element.hpp"
#include "journey/journey_mirror_rules.hpp"
#include "journey/records/discussion_records.hpp"
#include "support/core_error.hpp"

namespace fellgrove::journey {

inline constexpr std::string_view kJournalType = "ORLJourneyJournalEntry";
inline constexpr std::string_view kAudioFileType = "AudioFile";
inline constexpr std::size_t kMaxJournalVoiceNoteBytes = 12'582'912;  // 12 x 1,048,576

struct VoiceNotePayload {
  std::string mime_type;  // trimmed, begins "audio/"
  std::string bytes;      // 1 to 12 MiB

  friend bool operator==(const VoiceNotePayload&, const VoiceNotePayload&) = default;
};

// The voice note of a mirrored entry: none for an empty text, else the decoded audio, or the
// Validation error that names the first fault.
Result<std::optional<VoiceNotePayload>> decode_voice_note_payload(std::string_view data_url);

// Writes the voice note of one entry; gives its element id.
Result<std::string> save_voice_note_audio(MirrorWrites& writes, std::string_view cohort_id, std::int64_t week_number,
                                          std::string_view entry_id, std::string_view mime_type,
                                          std::string_view bytes, std::int64_t created_at);

// What the mirror checks of an entry's text, with its texts: a body or a voice note (each
// trimmed), and a trimmed body of at most 50,000 characters. A command checks the same before
// sending what the mirror would refuse after.
Status check_journey_journal_text(std::string_view body, std::string_view audio_data_url);

Status upsert_journey_journal_entry(ElementStoreAccess& store, const SeraluneJournalEntryDto& entry);
// With `refused`, an entry that fails its checks (before anything is written) is reported and
// skipped.
Status upsert_journey_journal_entry(MirrorWrites& writes, JourneyOwners& owners, const SeraluneJournalEntryDto& entry,
                                    const MirrorRefusal* refused = nullptr);

// After the partner site saved or updated the entry: writes it and gives the record back as given.
Result<SeraluneJournalEntryDto> save_journey_journal_record(ElementStoreAccess& store, const SeraluneJournalEntryDto& entry);

// After the partner site deleted the entry: removes the entry and its voice note when stored.
Status delete_journey_journal_record(ElementStoreAccess& store, std::string_view entry_id);

std::string journal_element_id(std::string_view entry_id);
std::string voice_note_element_id(std::string_view entry_id);

}  // namespace fellgrove::journey
