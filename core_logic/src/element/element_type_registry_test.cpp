/*
 * Checks the type registry at three levels. The built-in definitions are compared row by row with
 * expected tables through the process-wide functions; inline YAML is turned into separate
 * registries by registry_of to pin the parsing rules and defaults; and a temporary folder shows
 * how files on disk join or replace the built-in ones. The built-in tests share the one registry
 * that the first lookup creates, while the inline and folder tests build their own and leave it
 * untouched.
 */
#include "element/element_type_registry.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fellgrove {
namespace {

// "Name type*" per attribute, as the definition tables list them.
std::vector<std::string> attribute_specs(const ElementTypeSchema& s) {
  // The star marks a required attribute. Only name, type and required flag are covered; default
  // values and descriptions have tests of their own.
  std::vector<std::string> out;
  for (const auto& a : s.attributes) out.push_back(a.name + " " + a.attribute_type + (a.required ? "*" : ""));
  return out;
}

std::vector<std::string> action_ids(const ElementTypeSchema& s) {
  std::vector<std::string> out;
  for (const auto& a : s.actions) out.push_back(a.id);
  return out;
}

// One expected type. What all rows have in common, such as a locked input source and an empty
// cloud list, is not a column but is checked directly in expect_rows.
struct TypeRow {
  std::string type;
  std::string dimension;
  std::string name;
  std::string input_source;
  bool encrypted;
  std::vector<std::string> exposed;
  std::string label_key;
  std::vector<std::string> actions;  // bindings in display order
  std::vector<std::string> attributes;
};

// Splits at a comma followed by one blank and trims nothing, so a stray space would become part of
// a piece. In the tables below, adjacent literals are joined by the compiler, which is why a line
// that continues has to end in ", ".
std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    auto comma = list.find(", ");
    // When no comma is left, substr takes the whole rest and the loop ends on the next line. "A x,
    // B y" gives "A x" and then "B y"; an empty text gives an empty list.
    out.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 2);
  }
  return out;
}

// A failed ASSERT returns from this function only, so the rows after it are not checked, whereas a
// failed EXPECT lets them go on. The trace adds the type name to each failure message.
void expect_rows(const std::vector<TypeRow>& rows) {
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    const ElementTypeSchema* s = type_schema(r.type);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->element_type, r.type);
    EXPECT_EQ(type_dimension(r.type), r.dimension);
    EXPECT_EQ(s->name, r.name);
    EXPECT_EQ(s->input_source, r.input_source);
    // The field and the lookup function are compared with the same column, so the schema table and
    // the public lookup have to agree.
    EXPECT_EQ(type_input_source(r.type), r.input_source);
    EXPECT_TRUE(s->input_source_locked);
    EXPECT_FALSE(s->time_attachable);
    EXPECT_TRUE(s->exposed_attributes_cloud.empty());
    EXPECT_EQ(type_requires_encryption(r.type), r.encrypted);
    EXPECT_EQ(s->exposed_attributes_local, r.exposed);
    // label_key is optional; comparing it with a string also fails when it is missing.
    EXPECT_EQ(s->label_key, r.label_key);
    EXPECT_EQ(action_ids(*s), r.actions);
    EXPECT_EQ(attribute_specs(*s), r.attributes);
    auto names = type_attribute_names(r.type);
    ASSERT_TRUE(names.has_value());
    // The sizes match because each attribute in these rows has a mapping as its value. An
    // attribute with any other value would be counted in the name index but not in the schema.
    EXPECT_EQ(names->size(), r.attributes.size());
    // An assertion, since the next line reads through the optional.
    ASSERT_NE(s->icon, std::nullopt);
    EXPECT_TRUE(s->icon->starts_with("<svg") && s->icon->find("viewBox=\"0 0 24 24\"") != std::string::npos);
  }
}

// Expected action lists, written in the sorted order that the registry returns. Create 5, Read 10,
// Update 20 and Interact 30 come first, and Report 850 sits just before Delete 900.
const std::vector<std::string> kNone;
const std::vector<std::string> kCrud = {"Create", "Read", "Update", "Interact", "Delete"};
const std::vector<std::string> kCrudReport = {"Create", "Read", "Update", "Interact", "Report", "Delete"};

TEST(TypeRegistryEnabledDimensions, UsersSettingsAndIamMatchTheirTables) {
  // Columns follow the field order of TypeRow: type, dimension, name, input source, encrypted,
  // locally exposed attributes, label key, actions, attributes. Attribute order matters, because
  // attribute_name_at and attributes_from_values address attributes by position.
  expect_rows({
      {"User", "Users", "User", "LocalDB", true, {"Email"}, "Name", kNone,
       split("Name string*, Email string*, PhoneNumber string*, Password string*, LastLogin datetime*, ActorKind string, "
             "SponsorLocalUserID string, PersonaID string, _cloud_ref string")},
      {"WendropKidProfile", "Users", "WendropKidProfile", "LocalDB", false, {}, "Name", kNone,
       split("Name string*, Age integer*, PictureDataURL string, Theme string*, ThemeColor string*, CreatedAt datetime*, "
             "UpdatedAt datetime*")},
      {"SuperAdmin", "Users", "SuperAdmin", "LocalDB", true, {}, "Username", kNone,
       split("Username string*, FirstName string*, LastName string*, Email string*, Password string*, Vault array, "
             "ProfileData array")},
      {"Session", "Users", "Session", "LocalDB", false, {}, "SessionID", kNone,
       split("SessionID string*, SessionSecret string*, SessionAccessKey string*")},
      {"UserContext", "Users", "UserContext", "LocalDB", false, {}, "OwnerID", kNone,
       split("OwnerID string*, CanBeSynced boolean*, contextData array")},
      {"OrgSetting", "Settings", "OrgSetting", "LocalDB", true, {}, "SettingName", kNone,
       split("SettingName string, SettingValue string")},
      {"SystemSetting", "Settings", "SystemSetting", "LocalDB", false, {}, "SettingName", kNone,
       split("SettingName string, SettingValue string")},
      {"UserSetting", "Settings", "UserSetting", "LocalDB", true, {}, "SettingLabel", kNone,
       split("SettingName string, SettingLabel string, SettingDescription string, SettingParent string, "
             "SettingValue string, SettingInputType string, SettingChoices array")},
      {"UserSettingsGroup", "Settings", "UserSettingsGroup", "LocalDB", false, {}, "GroupLabel", kNone,
       split("GroupLabel string, GroupPath string")},
      {"IAMStructure", "IAM", "IAMStructure", "LocalDB", true, {}, "Name",
       {"CreateIAM", "UpdateIAM", "AddNode", "MoveNode", "ExportIAM", "DeleteNode"},
       split("Name string*, AddressingMode string*, RootAddress string*, IAMNodes object*, Elements object, "
             "NodeCount integer, IsTimeline boolean")},
      {"MissingNode", "IAM", "MissingNode", "LocalDB", false, {}, "Name", kNone, split("Name string*")},
  });
}

TEST(TypeRegistryEnabledDimensions, ApisAndContentMatchTheirTables) {
  // APIResponse and Sensor are the rows here whose input source is not LocalDB, and AudioFile is
  // the one whose display name differs from its type name.
  expect_rows({
      {"APIEndpoint", "APIs", "APIEndpoint", "LocalDB", false, {}, "URL", kNone,
       split("Vendor string, Version numeric, URL string, Method string, Inputs array, Outputs array, KeyMaps array")},
      {"APIRequest", "APIs", "APIRequest", "LocalDB", false, {}, "Payload", kNone,
       split("Payload string, CorrelationID string, EndpointKey string, Method string, RequestedAt string")},
      {"APIResponse", "APIs", "APIResponse", "API", false, {}, "Data", kNone,
       split("Data string, CorrelationID string, EndpointKey string, StatusCode numeric, DurationMs numeric, "
             "Outcome string, CompletedAt string")},
      {"Sensor", "APIs", "Sensor", "Sensor", false, {}, "SensorName", kNone,
       split("SensorName string, SensorSourceType string, SourceElementID string, SourceElementType string, "
             "ReadingElementType string, Config object")},
      {"APICredential", "APIs", "APICredential", "LocalDB", true, {}, "CredentialFor", kNone,
       split("CredentialFor string, Credentials array")},
      {"CloudCredential", "APIs", "CloudCredential", "LocalDB", true, {}, "email", kNone,
       split("email string*, password string*")},
      {"Image", "Content", "Image", "LocalDB", true, {}, "Label", {"Read", "CopyToClipboard", "Delete"},
       split("FileId string, SourceURL string, MimeType string*, Label string, Width integer, Height integer")},
      {"AudioFile", "Content", "Audio File", "LocalDB", false, {}, "FileName", kCrud,
       split("FileName string*, MimeType string*, AudioData binary*, SizeBytes integer*, DurationMilliseconds integer, "
             "ProjectID string, SessionID string, ModuleID string, CreatedAt datetime*")},
      {"Video", "Content", "Video", "LocalDB", false, {}, "Label", kCrud,
       split("FileId string, SourceURL string, MimeType string*, Label string, SizeBytes integer, "
             "DurationMilliseconds integer, Width integer, Height integer")},
  });
}

TEST(TypeRegistryEnabledDimensions, VeyrithAndOrlendelMatchTheirTables) {
  // The shared binding list of the types here that offer just these two actions; the others spell
  // out a list or use the kCrud ones.
  const std::vector<std::string> read_interact = {"Read", "Interact"};
  expect_rows({
      {"ACIMSection", "Veyrith", "ACIM Section", "LocalDB", false, {}, "Title", read_interact,
       split("SectionID string*, Book string*, Title string*, PlainText string*, SortOrder integer*")},
      {"ACIMReadingProgress", "Veyrith", "ACIM Reading Progress", "LocalDB", true, {}, "SectionID", kCrud,
       split("SectionID string*, Book string*, Completed boolean*, Bookmarked boolean*, LastOpenedAt integer*")},
      {"ACIMAnnotation", "Veyrith", "ACIM Annotation", "LocalDB", true, {}, "SelectedText", kCrud,
       split("SectionID string*, Book string*, Kind string*, Anchor string*, SelectedText string*, Note string, "
             "Color string, CreatedAt integer*, UpdatedAt integer*")},
      {"ORLStudyPath", "Orlendel", "Orlendel Study Path", "LocalDB", false, {}, "TitleKey", {"Read", "Interact", "Report"},
       split("PathID string*, TitleKey string*, SummaryKey string*, LevelKey string*, ResourceIDs array*, "
             "Featured boolean*, SortOrder integer*")},
      {"ORLResource", "Orlendel", "Orlendel Resource", "LocalDB", false, {}, "TitleKey", read_interact,
       split("ResourceID string*, TitleKey string*, SummaryKey string*, TeachingKey string*, ReflectionKey string*, "
             "PracticeKey string*, Format string*, TopicKey string*, EmotionTags array, LevelKey string*, "
             "EstimatedMinutes integer*, CollectionKeys array, Featured boolean*, SortOrder integer*")},
      {"ORLJournalEntry", "Orlendel", "Orlendel Journal Entry", "API", false, {}, "Title", read_interact,
       split("ExternalID string*, Slug string*, Title string*, Excerpt string*, Body string*, Permalink string*, "
             "FeaturedImageURL string, FeaturedImageAlt string, PublishedAt string*, ModifiedAt string*, "
             "EstimatedMinutes integer*")},
      {"ORLJourneyCohort", "Orlendel", "Seralune Cohort", "LocalDB", false, {}, "Title", read_interact,
       split("CohortID string*, Title string*, StartDate string*, EndDate string*, Status string*, SortOrder integer*")},
      {"ORLJourneyWeek", "Orlendel", "Seralune Week", "LocalDB", false, {}, "Focus", read_interact,
       split("CohortID string*, WeekNumber integer*, Focus string*, LessonNumbers array*, SectionIDs array*, "
             "MeetingEmbedURL string, ConnectionLinks array")},
      {"ORLJourneyComment", "Orlendel", "Seralune Comment", "API", false, {}, "AuthorName", kCrudReport,
       split("CommentID string*, CohortID string*, WeekNumber integer*, AuthorName string*, Body string*, "
             "CreatedAt integer*")},
      {"ORLJourneyJournalEntry", "Orlendel", "Seralune Journal Entry", "API", false, {}, "JournalEntryID", kCrudReport,
       split("JournalEntryID string*, CohortID string*, WeekNumber integer*, AuthorName string, Body string, "
             "Emotion string, AudioFileID string, IsPublic boolean*, CreatedAt integer*, UpdatedAt integer*")},
  });
}

TEST(TypeRegistryEnabledDimensions, CommunicationMatchesItsTable) {
  // The rows with exposed local attributes are the question and the option: each exposes the id of
  // its parent and its own order, in the order the definition lists them.
  expect_rows({
      {"CommunicationSession", "Communication", "Communication Session", "LocalDB", false, {}, "SessionLabel", kNone,
       split("SessionLabel string*, ParentQuestionSetID string, SessionStatus string*, StartedAt datetime*, "
             "CompletedAt datetime, AnsweredBy string*, Answers array*")},
      {"CommunicationQuestionSet", "Communication", "Communication Question Set", "LocalDB", false, {},
       "QuestionSetTitle", kNone,
       split("QuestionSetKey string*, QuestionSetTitle string*, QuestionSetDescription string, "
             "RequiredCompletion string*, Questions array*, QuestionStructureIAM object*, SubmissionElementType string*")},
      {"CommunicationQuestion", "Communication", "Communication Question", "LocalDB", false,
       {"ParentQuestionSetID", "QuestionOrder"}, "QuestionText", kNone,
       split("ParentQuestionSetID string, QuestionKey string*, QuestionText string*, QuestionContext string, "
             "QuestionPlaceholder string, QuestionHelpText string, QuestionType string*, InputType string, "
             "InputMode string, MinimumValue string, MaximumValue string, StepValue string, MinimumLabel string, "
             "MaximumLabel string, TemporalGranularity string, DisplayUnit string, AcceptPattern string, "
             "DefaultValue object, QuestionOrder integer*, CreatedBy string*, ResponseRequired boolean*, "
             "HasOptions boolean*, ShowNext boolean*, ShowBack boolean*")},
      {"CommunicationQuestionOption", "Communication", "Communication Question Option", "LocalDB", false,
       {"ParentQuestionID", "OptionOrder"}, "OptionText", kNone,
       split("ParentQuestionID string*, OptionText string*, OptionValue string*, OptionOrder integer*")},
      {"CommunicationAnswerSet", "Communication", "Communication Answer Set", "LocalDB", false, {},
       "ParentQuestionSetID", kNone,
       split("Answers array*, AnswerStructureIAM object*, ParentQuestionSetID string*, AnsweredBy string*, "
             "StartedAt datetime*, CompletedAt datetime*, AnswerSetStatus string*")},
      {"CommunicationAnswer", "Communication", "Communication Answer", "LocalDB", false, {}, "AnswerDisplayValue",
       kNone,
       split("ParentAnswerSetID string*, ParentQuestionSetID string*, TargetQuestionID string*, QuestionKey string*, "
             "AnswerValue string, AnswerData object, AnswerDisplayValue string, AnsweredBy string*, "
             "AnsweredAt datetime*, IsSkipped boolean*")},
  });
}

// Indexes count positions in `attributes`, as listed in the tables above: for the week, 1 is
// WeekNumber, 3 is LessonNumbers and 5 is MeetingEmbedURL.
TEST(TypeRegistryEnabledDimensions, JourneyDefaultsAreKeptAsJsonValues) {
  const ElementTypeSchema* week = type_schema("ORLJourneyWeek");
  ASSERT_NE(week, nullptr);
  EXPECT_EQ(week->attributes[1].default_value, 1);
  EXPECT_EQ(week->attributes[3].default_value, "[]");  // the quoted text, not an array
  // An empty text is a default of its own and is not the same as the null further down.
  EXPECT_EQ(week->attributes[5].default_value, "");
  const ElementTypeSchema* entry = type_schema("ORLJourneyJournalEntry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->attributes[3].default_value, "Journey participant");
  // A real JSON false, so the YAML boolean kept its type instead of turning into text.
  EXPECT_EQ(entry->attributes[7].default_value, false);
  EXPECT_EQ(entry->attributes[0].default_value, nullptr);
  EXPECT_EQ(entry->attributes[0].description, "Stable local journal entry identifier.");

  // The format example shows the default forms: None stays text, an empty value is null, a
  // quoted [] is text.
  const ElementTypeSchema* example = type_schema("ExampleElementType");
  ASSERT_NE(example, nullptr);
  EXPECT_EQ(example->attributes[1].default_value, "None");
  EXPECT_EQ(example->attributes[2].default_value, nullptr);
  EXPECT_EQ(example->attributes[3].default_value, "[]");
  EXPECT_EQ(example->attributes[4].default_value, 1.5);
  // Both flags differ from the struct's defaults, true and false, so this shows that they are read
  // from the definition.
  EXPECT_FALSE(example->input_source_locked);
  EXPECT_TRUE(example->time_attachable);
  EXPECT_EQ(example->exposed_attributes_cloud, (std::vector<std::string>{"ExampleText", "ExampleNumber"}));
  EXPECT_EQ(action_ids(*example), (std::vector<std::string>{"Action1", "Action2", "Action3"}));
}

TEST(BuiltinDefinitionFiles, AreTheTwentySixFilesInTableOrder) {
  // File name and number of types, in the order in which the files are read. The order is part of
  // the contract, because a later declaration of a type name replaces an earlier one. Two of the
  // files declare no types.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"ElementActions.YAML", 0}, {"Veyrith.YAML", 3},    {"Nimbrel.YAML", 10},     {"AIs.YAML", 7},
      {"APIs.YAML", 6},           {"Tavik.yaml", 7},      {"Wendrop.YAML", 4},      {"Quessel.YAML", 5},
      {"Clipboard.YAML", 5},      {"Code.YAML", 1},       {"Communication.YAML", 6}, {"Harrowmere.YAML", 9},
      {"Containers.YAML", 3},     {"Content.yaml", 3},    {"Economy.YAML", 26},     {"EMS.YAML", 1},
      {"Example.YAML", 1},        {"IAM.YAML", 2},        {"Orlendel.YAML", 7},     {"Marrowind.YAML", 2},
      {"ORGsINCs.YAML", 1},       {"Settings.YAML", 4},   {"Vessimar.YAML", 34},    {"Users.YAML", 5},
      {"Time.YAML", 7},           {"Triggers.YAML", 0}};
  const auto files = builtin_dimension_files();
  // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(files.size(), expected.size());

  // Types are counted by asking the finished registry for each one's dimension, not by parsing the
  // files again, so this also proves that every schema has a dimension.
  std::map<std::string, std::size_t> per_dimension;
  for (const auto& [type, schema] : element_type_schemas()) {
    auto dim = type_dimension(type);
    ASSERT_TRUE(dim.has_value()) << type;
    ++per_dimension[*dim];
  }
  std::size_t with_bom = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(files[i].name, expected[i].first);
    // The same cut at the last dot that the registry uses for its dimension names, so
    // "Content.yaml" is looked up as "Content".
    const std::string stem = expected[i].first.substr(0, expected[i].first.rfind('.'));
    // operator[] adds a zero for a dimension without types, which is just what the two files with
    // a count of 0 expect. These extra zeros do not alter the sum taken later.
    EXPECT_EQ(per_dimension[stem], expected[i].second);
    // The UTF-8 byte-order mark.
    const bool bom = files[i].text.starts_with("\xEF\xBB\xBF");
    with_bom += bom ? 1 : 0;
    // The files with a byte-order mark use CR LF line ends throughout, the others LF.
    std::size_t lf = 0, crlf = 0;
    // Each step starts one byte past the last line feed, and the check for `at > 0` keeps a line
    // feed at the very start from reading before the text. A mixed text such as "a\r\nb\n" gives
    // lf 2 and crlf 1, which equals neither 2 nor 0 and so fails either way.
    for (std::size_t at = 0; (at = files[i].text.find('\n', at)) != std::string_view::npos; ++at) {
      ++lf;
      if (at > 0 && files[i].text[at - 1] == '\r') ++crlf;
    }
    // Without this a text with no line ends would pass the next check with 0 equal to 0.
    EXPECT_GT(lf, 0u);
    EXPECT_EQ(crlf, bom ? lf : 0u);
  }
  EXPECT_EQ(with_bom, 18u);

  // 159 types, each declared by one file only: each parsed declaration is one registry entry.
  EXPECT_EQ(element_type_schemas().size(), 159u);
  std::size_t declared = 0;
  for (const auto& [dim, count] : per_dimension) declared += count;
  EXPECT_EQ(declared, 159u);

  const auto& schemas = element_type_schemas();
  // std::string compares by byte value, so this is the ascending byte order that the header
  // promises to code walking the table.
  EXPECT_TRUE(std::is_sorted(schemas.begin(), schemas.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  // Type names with a hyphen are kept as written.
  EXPECT_TRUE(schemas.contains("FIAT-USD") && schemas.contains("FIAT-SAR") && schemas.contains("CRYPTO-BTC") &&
              schemas.contains("CRYPTO-SOL"));
  for (const auto& [type, schema] : schemas) {
    // An assertion, because the icon is dereferenced next. It applies to all the built-in types,
    // not just to those in the row tables.
    ASSERT_TRUE(schema.icon.has_value()) << type;
    EXPECT_NE(schema.icon->find("stroke=\"currentColor\""), std::string::npos) << type;
  }
}

TEST(BuiltinDefinitionFiles, OtherTablesThatNeighboursRelyOn) {
  // Copies the span into a vector so that it can be compared. A failed lookup gives an empty list,
  // which then differs from the non-empty lists expected below.
  auto names = [](std::string_view type) {
    auto n = type_attribute_names(type);
    return n ? std::vector<std::string>(n->begin(), n->end()) : std::vector<std::string>{};
  };
  EXPECT_EQ(names("COLOR"), (std::vector<std::string>{"HEX", "RGB", "CMYK", "MaterialDesignName", "Wavelength"}));
  EXPECT_EQ(type_schema("COLOR")->label_key, "MaterialDesignName");
  EXPECT_EQ(names("Timeline"),
            (std::vector<std::string>{"Label", "TimelineID", "Alias", "ParentTimelineID", "BranchMoment", "Status"}));
  // These are the seven types that the file table counts for the Time dimension.
  for (std::string_view t : {"Moment", "Event", "Birthday", "Frame", "Alarm", "Timer", "Timeline"}) {
    EXPECT_EQ(type_dimension(t), "Time") << t;
  }
  EXPECT_EQ(type_dimension("VessimarEdition"), "Vessimar");
  EXPECT_EQ(type_dimension("VessimarTemplate"), "Vessimar");
  EXPECT_EQ(type_input_source("VessimarTemplate"), "LocalDB");
  EXPECT_FALSE(type_requires_encryption("VessimarEdition"));
  // The dimension comes from the file that declares the type, not from the look of its name.
  EXPECT_EQ(type_dimension("APIProvider"), "ORGsINCs");
}

TEST(TypeRegistryLookups, AddressAttributesByPositionAndName) {
  auto at = attribute_name_at("SystemSetting", 1);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, "SettingValue");

  // SystemSetting has two attributes, so 2 is the first index past the end.
  auto past = attribute_name_at("SystemSetting", 2);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error(), CoreError::validation("ElementType 'SystemSetting' has no attribute at index 2"));

  auto obj = attributes_from_values("SystemSetting", {"Theme", "dark"});
  ASSERT_TRUE(obj.has_value());
  // By default nlohmann::json keeps object keys sorted, so dump does not show declaration order in
  // general; for these two names both orders are the same.
  EXPECT_EQ(obj->dump(), R"({"SettingName":"Theme","SettingValue":"dark"})");

  // One value too many is refused outright; no object is built from the first two.
  auto count = attributes_from_values("SystemSetting", {"Theme", "dark", "x"});
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(fmt_core_error(count.error()),
            "Validation error: ElementType 'SystemSetting' expects 2 attributes from YAML, received 3 values");
}

TEST(TypeRegistryLookups, TypeNamesAreComparedExactly) {
  // Near misses of "User" in letter case and trailing blank, plus the empty name: nothing is
  // trimmed or folded before the lookup.
  for (std::string_view t : {"user", "User ", "USER", ""}) {
    SCOPED_TRACE(std::string(t));
    auto names = type_attribute_names(t);
    ASSERT_FALSE(names.has_value());
    EXPECT_EQ(names.error(),
              CoreError::validation(fmt::format("ElementType '{}' not found in loaded YAML schemas", t)));
    // The unknown type is reported before the index or the number of values is looked at, so all
    // three lookups give the same error, even for index 0 and an empty list.
    EXPECT_EQ(attribute_name_at(t, 0).error(), names.error());
    EXPECT_EQ(attributes_from_values(t, {}).error(), names.error());
    // Lookups that do not return a Result answer for an unknown type with a fixed value: not
    // encrypted, LocalDB, locked, no dimension and a null schema.
    EXPECT_FALSE(type_requires_encryption(t));
    EXPECT_EQ(type_input_source(t), "LocalDB");
    EXPECT_TRUE(type_input_source_locked(t));
    EXPECT_FALSE(type_dimension(t).has_value());
    EXPECT_EQ(type_schema(t), nullptr);
  }
  auto names = type_attribute_names("UserSetting");
  ASSERT_TRUE(names.has_value());
  // Names keep the order of the definition and are not sorted, as positions depend on it.
  EXPECT_EQ(std::vector<std::string>(names->begin(), names->end()),
            (std::vector<std::string>{"SettingName", "SettingLabel", "SettingDescription", "SettingParent",
                                      "SettingValue", "SettingInputType", "SettingChoices"}));
}

TEST(TypeRegistryLookups, EncryptionComesFromTheFlagOrAnEncryptPiece) {
  for (std::string_view t : {"SuperAdmin", "OrgSetting", "APICredential", "User", "UserSetting", "IAMStructure"}) {
    EXPECT_TRUE(type_requires_encryption(t)) << t;
  }
  for (std::string_view t : {"APIEndpoint", "SystemSetting", "Session", "ORLJourneyWeek"}) {
    EXPECT_FALSE(type_requires_encryption(t)) << t;
  }
  EXPECT_EQ(type_dimension("ACIMSection"), "Veyrith");
  EXPECT_EQ(type_dimension("CommunicationQuestion"), "Communication");
}

TEST(NormalizeInputSource, MapsAnyCaseAndBlanksToTheFiveSpellings) {
  // Surrounding blanks and letter case are ignored. "Local DB" ends at LocalDB only through the
  // fallback, as "ftp" does, because the blank inside prevents a match.
  const auto cases = {std::pair{" cloudDB ", "CloudDB"}, std::pair{"API", "API"},       std::pair{"math", "Math"},
                      std::pair{"SENSOR", "Sensor"},     std::pair{"localdb", "LocalDB"}, std::pair{"ftp", "LocalDB"},
                      std::pair{"", "LocalDB"},          std::pair{"Local DB", "LocalDB"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_input_source(in), out) << in;
}

TEST(EmbeddedYamlFiles, SelectsByTrimmedLowerCaseStem) {
  auto names_of = [](const std::vector<DimensionFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.emplace_back(f.name);
    return out;
  };
  // An empty selection means all files, and so does the next one, whose entries are blank once
  // trimmed.
  EXPECT_EQ(embedded_yaml_files({}).size(), 26u);
  const std::vector<std::string> blanks = {" ", "", "\t"};
  EXPECT_EQ(embedded_yaml_files(blanks).size(), 26u);
  const std::vector<std::string> two = {"  users ", "VEYRITH"};
  // The result follows the order of the built-in table, not that of the request: Users was asked
  // for first and comes out last.
  EXPECT_EQ(names_of(embedded_yaml_files(two)), (std::vector<std::string>{"Veyrith.YAML", "Users.YAML"}));
  // A selection is compared with the name without its extension, so a full file name selects
  // nothing. As it is not blank, it does not count as "all" either.
  const std::vector<std::string> with_ext = {"Users.YAML"};
  EXPECT_TRUE(embedded_yaml_files(with_ext).empty());
  const std::vector<std::string> product = {"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", " orlendel "};
  EXPECT_EQ(names_of(embedded_yaml_files(product)),
            (std::vector<std::string>{"Veyrith.YAML", "APIs.YAML", "Content.yaml", "IAM.YAML", "Orlendel.YAML",
                                      "Settings.YAML", "Users.YAML"}));
}

// --- Registries built from inline definition texts -------------------------------------------

TypeRegistry registry_of(std::initializer_list<std::pair<std::string, std::string>> files) {
  // The texts die when this returns. That is fine, since the registry copies names and values out
  // of them.
  std::vector<YamlSchemaText> texts;
  for (const auto& [name, text] : files) texts.push_back({name, text});
  return TypeRegistry::from_texts(texts);
}

TEST(TypeRegistryFromTexts, AppliesTheKeyRulesAndDefaults) {
  // Plain covers the attribute forms, NoSchema a type without TypeSchema, Listed a definition that
  // is mere text, and Odd has values of the wrong form under otherwise valid keys.
  const TypeRegistry r = registry_of({{"Demo.yml", R"(
ROOT:
  ElementTypes:
    Plain:
      InputSource: " cloudDB "
      InputSourceLocked: false
      TimeAttachable: true
      ExposedAttributesLocal: [" A ", "", 5, B]
      ExposedAttributesCloud: not-a-list
      TypeSchema:
        LabelKey: A
        Attributes:
          - A: {AttributeType: integer, AttributeRequired: true, AttributeDescription: First}
          - B:
              AttributeDefaultValue: None
            C:
              AttributeDefaultValue: "[]"
          - D: not a mapping
          - E:
              AttributeDefaultValue:
          - F: {AttributeType: 7, AttributeRequired: "yes", AttributeDefaultValue: [1, .inf]}
    NoSchema:
      Name: Shown
      SaveSchema: "json, encrypt:credentials"
      Encryption: false
    Listed: just text
    Odd:
      Name: 12
      InputSource: 3
      InputSourceLocked: "no"
      SaveSchema: "json, encrypt"
      TypeSchema: [not, a, mapping]
)"}});
  const ElementTypeSchema* p = r.type_schema("Plain");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Plain");
  EXPECT_EQ(p->input_source, "CloudDB");
  EXPECT_FALSE(p->input_source_locked);
  EXPECT_TRUE(p->time_attachable);
  // " A " is trimmed, the empty text is dropped, and 5 is skipped because it is a number.
  EXPECT_EQ(p->exposed_attributes_local, (std::vector<std::string>{"A", "B"}));
  // A single text is not taken as a list of one.
  EXPECT_TRUE(p->exposed_attributes_cloud.empty());
  EXPECT_EQ(p->label_key, "A");
  ASSERT_EQ(p->attributes.size(), 5u);  // D's value is no mapping
  EXPECT_EQ(p->attributes[0], (AttributeDefinition{"A", "integer", "First", true, nullptr}));
  // B and C come from one sequence item and still count as two attributes. The unquoted None stays
  // text, because YAML's null is written otherwise.
  EXPECT_EQ(p->attributes[1], (AttributeDefinition{"B", "string", std::nullopt, false, "None"}));
  EXPECT_EQ(p->attributes[2], (AttributeDefinition{"C", "string", std::nullopt, false, "[]"}));
  EXPECT_EQ(p->attributes[3], (AttributeDefinition{"E", "string", std::nullopt, false, nullptr}));
  // Three fallbacks in one: the number 7 is no type name, so "string" holds; the quoted "yes" is
  // no boolean, so required stays false; and infinity has no JSON form, so it becomes null inside
  // the list.
  EXPECT_EQ(p->attributes[4], (AttributeDefinition{"F", "string", std::nullopt, false, nlohmann::json::parse("[1,null]")}));
  auto names = r.type_attribute_names("Plain");
  ASSERT_TRUE(names.has_value());
  // D is present here although it has no AttributeDefinition. Index 3 therefore means D in the
  // name index but E in `attributes`, and the two must not be mixed.
  EXPECT_EQ(std::vector<std::string>(names->begin(), names->end()),
            (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  EXPECT_EQ(r.attribute_name_at("Plain", 3), "D");
  EXPECT_EQ(r.type_input_source("Plain"), "CloudDB");
  EXPECT_FALSE(r.type_input_source_locked("Plain"));

  // No TypeSchema: in the registry without attributes, not in the name index.
  const ElementTypeSchema* n = r.type_schema("NoSchema");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "Shown");
  EXPECT_TRUE(n->attributes.empty());
  EXPECT_FALSE(n->label_key.has_value());
  // The type exists, yet the name lookup reports it as not found, because only types with at least
  // one attribute name are indexed.
  EXPECT_EQ(r.type_attribute_names("NoSchema").error(),
            CoreError::validation("ElementType 'NoSchema' not found in loaded YAML schemas"));
  EXPECT_TRUE(r.type_requires_encryption("NoSchema"));  // Encryption false does not cancel the piece
  EXPECT_EQ(r.type_dimension("NoSchema"), "Demo");

  // A definition that is no mapping gives only a dimension.
  EXPECT_EQ(r.type_schema("Listed"), nullptr);
  // The dimension table is filled without looking at the definition's form.
  EXPECT_EQ(r.type_dimension("Listed"), "Demo");
  EXPECT_FALSE(r.type_requires_encryption("Listed"));

  // Values of the wrong form fall back to the defaults.
  const ElementTypeSchema* o = r.type_schema("Odd");
  ASSERT_NE(o, nullptr);
  // The number 12 is not text, so the type's own name is used; in the same way the 3 and the
  // quoted "no" leave the input source and the lock at their defaults.
  EXPECT_EQ(o->name, "Odd");
  EXPECT_EQ(o->input_source, "LocalDB");
  EXPECT_TRUE(o->input_source_locked);
  // SaveSchema is read on its own, so a TypeSchema of the wrong form does not affect encryption.
  EXPECT_TRUE(r.type_requires_encryption("Odd"));
  EXPECT_FALSE(o->label_key.has_value());
}

TEST(TypeRegistryFromTexts, ReadsEncryptPiecesOnlyWhenTheyAreLongEnough) {
  // Bare has exactly the seven letters needed and Short has six. Spaced has blanks on both sides
  // of its piece, and Inside holds the word but not at the start of a piece.
  const TypeRegistry r = registry_of({{"Enc.YAML", R"(
E:
  ElementTypes:
    Bare: {SaveSchema: "encrypt"}
    Spaced: {SaveSchema: "json ,  encrypt:ElementRoot  "}
    Short: {SaveSchema: "encryp,json"}
    Inside: {SaveSchema: "json,noencrypt"}
    Flag: {Encryption: true}
    TextFlag: {Encryption: "true"}
)"}});
  EXPECT_TRUE(r.type_requires_encryption("Bare"));
  EXPECT_TRUE(r.type_requires_encryption("Spaced"));
  EXPECT_FALSE(r.type_requires_encryption("Short"));
  EXPECT_FALSE(r.type_requires_encryption("Inside"));
  EXPECT_TRUE(r.type_requires_encryption("Flag"));
  // The quoted "true" is text, not a boolean, and there is no SaveSchema to fall back on.
  EXPECT_FALSE(r.type_requires_encryption("TextFlag"));
}

TEST(TypeRegistryFromTexts, FilesThatDoNotParseOrHoldNoMappingContributeNothing) {
  // Broken leaves a flow mapping open, so it does not parse, and List has a sequence at its root.
  // In Mixed, A is text, B holds a sequence where a mapping is needed, and the key 7 under C is
  // not text, so just Kept remains.
  const TypeRegistry r = registry_of({
      {"Broken.YAML", "R:\n  ElementTypes:\n    Lost: {\n"},
      {"List.YAML", "- R: {ElementTypes: {AlsoLost: {}}}\n"},
      {"Mixed.YAML", "A: text\nB:\n  ElementTypes: [x]\nC:\n  ElementTypes:\n    Kept: {}\n    7: {}\n"},
      {"NoDot", "R:\n  ElementTypes:\n    Dotless: {}\n"},
  });
  // Kept and Dotless: a bad file or entry does not stop the good ones after it from being read.
  EXPECT_EQ(r.schemas().size(), 2u);
  EXPECT_EQ(r.type_dimension("Kept"), "Mixed");
  // A file name without a dot serves as the dimension name unchanged.
  EXPECT_EQ(r.type_dimension("Dotless"), "NoDot");
  EXPECT_FALSE(r.type_dimension("Lost").has_value());
  EXPECT_FALSE(r.type_dimension("AlsoLost").has_value());
}

// --- The definitions folder ---------------------------------------------------------------------

class DefinitionsFolder : public ::testing::Test {
 protected:
  // The process id and the test name go into the path so that test runs side by side do not share
  // a folder; anything left from an earlier run is removed first. The definitions folder lies one
  // level below root_, which lets a test place files outside it that TearDown still removes.
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            fmt::format("types-defs-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    folder_ = root_ / "yaml";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::filesystem::path& p, std::string_view text) {
    // Binary mode keeps bytes and line ends as given. The temporary stream closes at the end of
    // the statement, so the file is complete before it is read.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::filesystem::path root_, folder_;
};

TEST_F(DefinitionsFolder, ReplacesSameNamedFilesAndAddsTheOthers) {
  // This has exactly the name of a built-in file and replaces it. The next one differs in letter
  // case and counts as another file, so the test needs a file system that tells the two apart.
  write(folder_ / "Users.YAML", "USERS: {ElementTypes: {Replaced: {}}}\n");
  write(folder_ / "users.yaml", "U: {ElementTypes: {LowerCase: {}}}\n");
  write(folder_ / "Extra.Yml", "X: {ElementTypes: {Extra: {}}}\n");
  // Left out because of its extension; the letter case of an extension does not matter, as
  // Extra.Yml shows.
  write(folder_ / "notes.txt", "X: {ElementTypes: {NotYaml: {}}}\n");
  // The bytes FF and FE cannot occur in UTF-8, so this file is skipped.
  write(folder_ / "Bad.yaml", "X: \xFF\xFE\n");
  write(root_ / "Outside.yaml", "O: {ElementTypes: {Outside: {}}}\n");
  // A link whose target lies outside the folder is not loaded, while the link below, whose target
  // is inside, is loaded under its own name.
  std::filesystem::create_symlink(root_ / "Outside.yaml", folder_ / "Escape.yaml");
  std::filesystem::create_symlink(folder_ / "Extra.Yml", folder_ / "Alias.yaml");
  // A folder is skipped even when its name ends like a definition file.
  std::filesystem::create_directory(folder_ / "Dir.yaml");

  const auto texts = load_yaml_schemas_from(folder_);
  // Keyed by name for the checks below; operator[] gives an empty text for a missing name, so the
  // comparison fails instead of throwing.
  std::map<std::string, std::string> by_name;
  for (const auto& t : texts) by_name[t.name] = t.text;
  EXPECT_EQ(texts.size(), 26u + 3u);  // users.yaml, Extra.Yml, Alias.yaml
  // Index 23 is where Users.YAML stands in the built-in table, counting from 0. Keeping the place
  // matters, because file order decides between two declarations of one type.
  EXPECT_EQ(texts[23].name, "Users.YAML");  // replaced in its place
  EXPECT_EQ(by_name["Users.YAML"], "USERS: {ElementTypes: {Replaced: {}}}\n");
  EXPECT_TRUE(by_name.contains("users.yaml"));
  EXPECT_TRUE(by_name.contains("Extra.Yml"));
  EXPECT_TRUE(by_name.contains("Alias.yaml"));
  EXPECT_FALSE(by_name.contains("notes.txt"));
  EXPECT_FALSE(by_name.contains("Bad.yaml"));
  EXPECT_FALSE(by_name.contains("Escape.yaml"));
  EXPECT_FALSE(by_name.contains("Dir.yaml"));

  const TypeRegistry r = TypeRegistry::from_texts(texts);
  // Replacement is by whole file: the built-in types of Users.YAML are gone, not merged with the
  // new ones.
  EXPECT_EQ(r.type_schema("User"), nullptr);
  EXPECT_EQ(r.type_dimension("Replaced"), "Users");
  // Dimension names keep the letter case of the file, so "users" and "Users" are two dimensions.
  EXPECT_EQ(r.type_dimension("LowerCase"), "users");
  // Built-in files with no counterpart in the folder stay in use.
  EXPECT_NE(r.type_schema("ACIMSection"), nullptr);
}

TEST_F(DefinitionsFolder, AMissingFolderAddsNothing) {
  // A folder that does not exist is treated like no folder at all: no error, just the 26 built-in
  // files.
  EXPECT_EQ(load_yaml_schemas_from(root_ / "absent").size(), 26u);
  EXPECT_EQ(load_yaml_schemas_from(std::nullopt).size(), 26u);
}

}  // namespace
}  // namespace fellgrove
