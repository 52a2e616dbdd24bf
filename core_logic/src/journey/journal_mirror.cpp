/*
 * Stores a partner's journal entry as one local element and its voice note as a second one beside
 * it. check_entry runs the checks and decodes the note before the first write; the note is then
 * saved, or an earlier one removed, and the entry follows with the note's element id in
 * AudioFileID. Both element ids are built from the same entry id, so a delete can name the two
 * without a search.
 */
#include "journey/journal_mirror.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "services/orlendel_wordpress_service/voice_note.hpp"
#include "storage/element_store_access.hpp"
#include "storage/protected_payload.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace fellgrove::journey {
namespace {

// Applies to the trimmed body, and a longer one is refused; an author name past its own limit is
// cut instead.
constexpr std::size_t kMaxBodyChars = 50000;
constexpr std::size_t kMaxAuthorChars = 120;
constexpr std::string_view kDefaultAuthor = "Journey participant";

CoreError refused(std::string message) { return CoreError::validation(std::move(message)); }

}  // namespace

// Appends the id as given, so callers pass the result of partner_id; an untrimmed id would name a
// different element.
std::string journal_element_id(std::string_view entry_id) { return "ORL-JOURNEY-JOURNAL-" + std::string(entry_id); }
std::string voice_note_element_id(std::string_view entry_id) { return "ORL-JOURNEY-AUDIO-" + std::string(entry_id); }

// An empty URL is success without a note, a faulty one is an error. For
// "data:audio/webm;codecs=opus;base64,AAEC" the first comma ends the header, which loses "data:"
// and everything from its first semicolon, leaving "audio/webm"; AAEC decodes to the bytes 0, 1
// and 2.
Result<std::optional<VoiceNotePayload>> decode_voice_note_payload(std::string_view data_url) {
  if (data_url.empty()) return std::optional<VoiceNotePayload>();
  if (!data_url.starts_with("data:audio/")) return fail(refused("Journal voice notes must use an audio data URL"));
  const auto comma = data_url.find(',');
  if (comma == std::string_view::npos) {
    return fail(refused("Journal voice note data URL is missing its encoded payload"));
  }
  const std::string_view header = data_url.substr(0, comma);
  if (header.find(";base64") == std::string_view::npos) {
    return fail(refused("Journal voice note data URL must use base64 encoding"));
  }
  std::string_view mime = header.substr(5);
  mime = text::trim(mime.substr(0, mime.find(';')));
  if (!mime.starts_with("audio/")) return fail(refused("Journal voice notes must declare an audio MIME type"));
  const std::string_view payload = text::trim(data_url.substr(comma + 1));
  auto bytes = encoding::base64_decode(payload);
  if (!bytes) {
    // base64_fault goes over the same payload for the reason, and the fixed words stand in when it
    // gives none.
    return fail(refused("Journal voice note payload is not valid base64: " +
                        wordpress::base64_fault(payload).value_or("invalid encoding")));
  }
  if (bytes->empty()) return fail(refused("Journal voice note audio payload cannot be empty"));
  // The limit counts decoded bytes; the base64 text is about a third longer, four characters for
  // three bytes.
  if (bytes->size() > kMaxJournalVoiceNoteBytes) return fail(refused("Journal voice notes cannot exceed 12 MB"));
  return std::optional<VoiceNotePayload>(VoiceNotePayload{std::string(mime), std::string(bytes->begin(), bytes->end())});
}

// The id depends on the entry alone, so a new note for the same entry goes to the same element id
// as the old one. The id is returned for the entry's AudioFileID. The entry need not be stored
// yet, as the origin below just holds its computed id.
Result<std::string> save_voice_note_audio(MirrorWrites& writes, std::string_view cohort_id, std::int64_t week_number,
                                          std::string_view entry_id, std::string_view mime_type,
                                          std::string_view bytes, std::int64_t created_at) {
  const std::string id = voice_note_element_id(entry_id);
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));
  // `created_at` goes into the file name: week 3 and 1700 give "seralune-week-3-voice-note-1700."
  // plus the extension. The CreatedAt attribute is the moment of this save instead, so it changes
  // when the note is saved again.
  nlohmann::json attributes = {
      {"FileName", fmt::format("seralune-week-{}-voice-note-{}.{}", week_number, created_at,
                               wordpress::voice_note_extension(mime_type))},
      {"MimeType", std::string(mime_type)},
      {"AudioData", encoding::base64_encode(bytes)},
      {"SizeBytes", static_cast<std::int64_t>(bytes.size())},
      {"DurationMilliseconds", 0},
      {"ProjectID", "Orlendel"},
      {"SessionID", std::string(entry_id)},
      {"ModuleID", "seralune"},
      {"CreatedAt", timefmt::format_rfc3339_utc_shortest(timefmt::now())},
  };
  const nlohmann::json meta = {{"category", "SeraluneVoiceNote"}, {"cohortId", std::string(cohort_id)},
                               {"weekNumber", week_number},       {"journalEntryId", std::string(entry_id)},
                               {"localOnly", true},               {"deviceScoped", true},
                               {"appwritePending", true}};
  Element element = new_element_of_type(
      id, kAudioFileType, fmt::format("Orlendel/Journey/{}/Weeks/{}/Journal/{}/Audio/{}", cohort_id, week_number, entry_id, id),
      std::move(attributes));
  element.element_topic = "seralune-voice-note";
  element.element_owner_id = "ORL-LOCAL-DEVICE-JOURNAL";
  element.element_origin = journal_element_id(entry_id);
  element.element_revision = std::move(*revision);
  element.element_meta_data = meta.dump();
  if (auto written = writes.put(std::move(element)); !written) return fail(std::move(written.error()));
  return id;
}

// Either part is enough: a body of white space passes when a note is there. The note is tested for
// presence alone; its form is left to decode_voice_note_payload.
Status check_journey_journal_text(std::string_view body, std::string_view audio_data_url) {
  const std::string_view trimmed = text::trim(body);
  if (trimmed.empty() && text::trim(audio_data_url).empty()) {
    return fail(refused("A journal entry needs written reflection or a voice note"));
  }
  if (utf8::length(trimmed) > kMaxBodyChars) {
    return fail(refused(fmt::format("Journal entries cannot exceed {} characters", kMaxBodyChars)));
  }
  return {};
}

namespace {

// What an entry's checks give: its week, its trimmed id and its decoded voice note.
struct CheckedEntry {
  // Borrowed from the owners lookup, not copied, so this struct must not outlive the record.
  const JourneyWeekRecord* week;
  std::string id;
  std::optional<VoiceNotePayload> voice_note;
};

// The order decides which error an entry with several faults reports: week, id, text, then voice
// note. Nothing is written here, so a refused entry leaves its stored elements as they were.
Result<CheckedEntry> check_entry(JourneyOwners& owners, const SeraluneJournalEntryDto& entry) {
  auto week = owners.week(entry.cohort_id, entry.week_number);
  if (!week) return fail(std::move(week.error()));
  auto id = partner_id(entry.id, "journal entry");
  if (!id) return fail(std::move(id.error()));
  if (auto checked = check_journey_journal_text(entry.body, entry.audio_data_url); !checked) {
    return fail(std::move(checked.error()));
  }
  // Trimmed first, because the decoder tests the prefix at the first byte and takes just the empty
  // text as no note; a few spaces would be refused.
  auto voice_note = decode_voice_note_payload(text::trim(entry.audio_data_url));
  if (!voice_note) return fail(std::move(voice_note.error()));
  return CheckedEntry{*week, std::move(*id), std::move(*voice_note)};
}

}  // namespace

Status upsert_journey_journal_entry(MirrorWrites& writes, JourneyOwners& owners, const SeraluneJournalEntryDto& entry,
                                    const MirrorRefusal* refusal) {
  auto checked = check_entry(owners, entry);
  if (!checked) {
    // With a callback, a failed check still makes this call succeed, so a caller can go on to its
    // next entry. Store failures further down are returned either way.
    if (refusal == nullptr) return fail(std::move(checked.error()));
    (*refusal)("journal entry", entry.id, checked.error());
    return {};
  }
  const JourneyWeekRecord* week = checked->week;
  const std::string* id = &checked->id;
  const std::string_view body = text::trim(entry.body);
  const std::optional<VoiceNotePayload>* voice_note = &checked->voice_note;

  std::string audio_file_id;
  // The note goes first, so the entry is not written with an AudioFileID whose audio failed to
  // save. Without a note, the audio element under this entry's id is removed, or a dropped
  // recording would stay behind.
  if (voice_note->has_value()) {
    auto saved = save_voice_note_audio(writes, entry.cohort_id, entry.week_number, *id, (*voice_note)->mime_type,
                                       (*voice_note)->bytes, entry.created_at);
    if (!saved) return fail(std::move(saved.error()));
    audio_file_id = std::move(*saved);
  } else if (auto removed = writes.remove(voice_note_element_id(*id), kAudioFileType); !removed) {
    return removed;
  }

  // A lesson outside the week is stored as 0, not refused: if the week has lessons 4, 5 and 6,
  // then 5 stays 5, while 9, 0 and -1 become 0.
  const bool lesson_of_week = entry.lesson_number >= 1 && std::ranges::find(week->lesson_numbers, entry.lesson_number) !=
                                                               week->lesson_numbers.end();
  std::string_view author = text::trim(entry.author_name);
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));
  nlohmann::json attributes = {
      {"JournalEntryID", *id},
      {"CohortID", entry.cohort_id},
      {"WeekNumber", entry.week_number},
      {"LessonNumber", lesson_of_week ? entry.lesson_number : 0},
      {"AuthorName", author.empty() ? std::string(kDefaultAuthor) : std::string(utf8::prefix(author, kMaxAuthorChars))},
      {"Body", std::string(body)},
      {"Emotion", entry.emotion},
      {"AudioFileID", audio_file_id},
      {"IsPublic", entry.is_public},
      {"CanEdit", entry.can_edit},
      {"CreatedAt", entry.created_at},
      {"UpdatedAt", entry.updated_at},
  };
  // publicConsent repeats the IsPublic attribute, so a change to one has to be made to both.
  const nlohmann::json meta = {{"category", "SeraluneJournal"},
                               {"source", "wordpress/orlendel-journal-save"},
                               {"remoteSynced", true},
                               {"publicConsent", entry.is_public}};
  Element element = new_element_with_source(
      journal_element_id(*id), kJournalType,
      fmt::format("Orlendel/Journey/{}/Weeks/{}/Journal/{}", entry.cohort_id, entry.week_number, *id),
      std::move(attributes), "API", true);
  element.element_topic = entry.cohort_id;
  element.element_owner_id = "ORL-WORDPRESS-JOURNAL";
  element.element_origin = week_origin(entry.cohort_id, entry.week_number);
  element.element_revision = std::move(*revision);
  element.element_meta_data = meta.dump();
  return writes.put(std::move(element));
}

// Uses fresh lookups and a fresh writer for a single entry; a caller with many entries can share
// them through the overload above.
Status upsert_journey_journal_entry(ElementStoreAccess& store, const SeraluneJournalEntryDto& entry) {
  JourneyOwners owners(store);
  MirrorWrites writes(store);
  return upsert_journey_journal_entry(writes, owners, entry);
}

// Gives the entry back as it came in: the trimmed body, the default author or a lesson set to 0
// show in the stored element, not in this result.
Result<SeraluneJournalEntryDto> save_journey_journal_record(ElementStoreAccess& store, const SeraluneJournalEntryDto& entry) {
  if (auto written = upsert_journey_journal_entry(store, entry); !written) return fail(std::move(written.error()));
  return entry;
}

// The entry goes before its audio: if the first removal fails, the call ends and the note that the
// entry points to has not been touched.
Status delete_journey_journal_record(ElementStoreAccess& store, std::string_view entry_id) {
  auto id = partner_id(entry_id, "journal entry");
  if (!id) return fail(std::move(id.error()));
  MirrorWrites writes(store);
  if (auto removed = writes.remove(journal_element_id(*id), kJournalType); !removed) return removed;
  return writes.remove(voice_note_element_id(*id), kAudioFileType);
}

}  // namespace fellgrove::journey
