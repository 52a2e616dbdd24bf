#include "commands/acim/reader_commands.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "book_reader/annotations.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/section_search.hpp"
#include "book_reader/study_catalogue.hpp"
#include "commands/acim/reader_replies.hpp"
#include "security/session_check.hpp"
#include "security/storage_state_access.hpp"
#include "services/settings_service/user_settings_service.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"
#include "support/time.hpp"

namespace solvenar {
namespace {

using fellgrove::ActiveSession;
using fellgrove::CoreError;
using fellgrove::fmt_core_error;
using nlohmann::json;
using nlohmann::ordered_json;

enum class Want { Text, OptionalText, Boolean, TextList };

std::string refusal(std::string_view command, std::string_view key, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

// Empty when the argument is acceptable; else the refusal text.
std::string check_arg(const json& args, std::string_view command, std::string_view key, Want want) {
  const json* v = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) v = &*it;
  }
  if (v == nullptr) {
    if (want == Want::OptionalText) return {};
    return refusal(command, key, fmt::format("command {} missing required key {}", command, key));
  }
  auto expected = [&](const json& item, std::string_view what) {
    return refusal(command, key, fmt::format("invalid type: {}, expected {}", describe_json_value(item), what));
  };
  switch (want) {
    case Want::OptionalText:
      if (v->is_null()) return {};
      [[fallthrough]];
    case Want::Text: return v->is_string() ? std::string() : expected(*v, "a string");
    case Want::Boolean: return v->is_boolean() ? std::string() : expected(*v, "a boolean");
    case Want::TextList:
      if (!v->is_array()) return expected(*v, "a sequence");
      for (const auto& item : *v) {
        if (!item.is_string()) return expected(item, "a string");
      }
      return {};
  }
  return {};
}

std::string check_args(const json& args, std::string_view command,
                       std::initializer_list<std::pair<std::string_view, Want>> wanted) {
  for (auto [key, want] : wanted) {
    if (std::string refused = check_arg(args, command, key, want); !refused.empty()) return refused;
  }
  return {};
}

const std::string& text_arg(const json& args, std::string_view key) {
  return args.find(key)->get_ref<const std::string&>();
}

using Body = std::function<std::expected<ordered_json, CoreError>(ActiveSession& session)>;

// Steps 2 to 7 of every reader command, once its arguments were taken.
ReaderReply run_timed(ReaderStates& states, std::string label, const std::string& token, const Body& body) {
  const auto start = std::chrono::steady_clock::now();
  std::expected<ordered_json, CoreError> result = [&]() -> std::expected<ordered_json, CoreError> {
    auto session = fellgrove::require_session(states.storage, states.security, token);
    if (!session) return std::unexpected(session.error());
    auto out = body(*session);
    session->master_key.wipe();
    return out;
  }();
  const std::string elapsed = fellgrove::timefmt::format_duration_ms(std::chrono::steady_clock::now() - start);
  if (!result) {
    std::string error = fmt_core_error(result.error());
    fellgrove::append_log(states.log, fellgrove::LogLevel::Error,
                          fmt::format("{} failed in {}: {}", label, elapsed, error));
    return std::unexpected(std::move(error));
  }
  fellgrove::append_log(states.log, fellgrove::LogLevel::Info, fmt::format("{} completed in {}", label, elapsed));
  return fellgrove::json::record_json(*result);
}

template <class T, class F>
std::expected<ordered_json, CoreError> reply(fellgrove::Result<T> result, F write) {
  if (!result) return std::unexpected(std::move(result.error()));
  return write(*result);
}

// Ids from outside go into the log line with their control characters escaped.
std::string logged(std::string_view text) { return fellgrove::text::escape_control_chars(text); }

}  // namespace

ReaderReply load_acim_catalog(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "load_acim_catalog";
  if (auto refused = check_args(args, kName, {{"sessionToken", Want::Text}}); !refused.empty()) {
    return std::unexpected(refused);
  }
  return run_timed(states, "Load Solvenar App ACIM catalog Elements", text_arg(args, "sessionToken"),
                   [&](ActiveSession& s) {
                     return reply(fellgrove::reader_load_catalog(states.storage, states.seed_records, s.user_id,
                                                                 s.master_key.span()),
                                  acim_catalog_view_json);
                   });
}

ReaderReply open_acim_section(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "open_acim_section";
  if (auto refused = check_args(args, kName, {{"sessionToken", Want::Text}, {"sectionId", Want::Text}});
      !refused.empty()) {
    return std::unexpected(refused);
  }
  const std::string& section_id = text_arg(args, "sectionId");
  return run_timed(
      states, fmt::format("Open Solvenar App ACIM section '{}'", logged(section_id)), text_arg(args, "sessionToken"),
      [&](ActiveSession& s) -> std::expected<ordered_json, CoreError> {
        auto opened = fellgrove::reader_open_section(states.storage, section_id, s.user_id, s.master_key.span());
        if (!opened) return std::unexpected(opened.error());
        if (states.user_settings == nullptr) {
          return std::unexpected(CoreError::internal("productUserSettingsState is not available"));
        }
        fellgrove::StorageStateAccess access(states.storage);
        auto written = fellgrove::set_user_setting(access, *states.user_settings, s.user_id, s.master_key.span(),
                                                   "LastACIMLocation", last_acim_location_value(*opened));
        if (!written) return std::unexpected(written.error());
        return acim_opened_section_view_json(*opened);
      });
}

ReaderReply set_acim_section_state(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "set_acim_section_state";
  if (auto refused = check_args(args, kName,
                                {{"sessionToken", Want::Text},
                                 {"sectionId", Want::Text},
                                 {"completed", Want::Boolean},
                                 {"bookmarked", Want::Boolean}});
      !refused.empty()) {
    return std::unexpected(refused);
  }
  const std::string& section_id = text_arg(args, "sectionId");
  const bool completed = args["completed"].get<bool>();
  const bool bookmarked = args["bookmarked"].get<bool>();
  return run_timed(states, fmt::format("Update Solvenar App ACIM section state '{}'", logged(section_id)),
                   text_arg(args, "sessionToken"), [&](ActiveSession& s) {
                     return reply(fellgrove::reader_set_section_state(states.storage, section_id, completed,
                                                                      bookmarked, s.user_id, s.master_key.span()),
                                  acim_section_state_view_json);
                   });
}

ReaderReply search_acim_sections(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "search_acim_sections";
  if (auto refused = check_args(args, kName,
                                {{"sessionToken", Want::Text}, {"query", Want::Text}, {"books", Want::TextList}});
      !refused.empty()) {
    return std::unexpected(refused);
  }
  const std::string& query = text_arg(args, "query");
  const auto books = args["books"].get<std::vector<std::string>>();
  return run_timed(states, "Search Solvenar App ACIM library", text_arg(args, "sessionToken"), [&](ActiveSession& s) {
    return reply(fellgrove::reader_search_sections(states.storage, states.seed_records, query, books, s.user_id,
                                                   s.master_key.span(), fellgrove::kSearchCommandLimit),
                 [](const auto& hits) { return acim_search_hits_json(hits); });
  });
}

ReaderReply list_acim_annotations(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "list_acim_annotations";
  if (auto refused = check_args(args, kName, {{"sessionToken", Want::Text}, {"sectionId", Want::OptionalText}});
      !refused.empty()) {
    return std::unexpected(refused);
  }
  std::optional<std::string> section_id;
  if (auto it = args.find("sectionId"); it != args.end() && it->is_string()) section_id = it->get<std::string>();
  return run_timed(states, "List Solvenar App ACIM annotations", text_arg(args, "sessionToken"),
                   [&](ActiveSession& s) {
                     std::optional<std::string_view> filter;
                     if (section_id) filter = *section_id;
                     return reply(fellgrove::reader_list_annotations(states.storage, filter, s.user_id,
                                                                     s.master_key.span()),
                                  [](const auto& views) { return acim_annotation_views_json(views); });
                   });
}

ReaderReply save_acim_annotation(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "save_acim_annotation";
  if (auto refused = check_args(args, kName, {{"sessionToken", Want::Text}}); !refused.empty()) {
    return std::unexpected(refused);
  }
  auto input = read_acim_annotation_input(args, kName);
  if (!input) return std::unexpected(input.error());
  return run_timed(states, "Save Solvenar App ACIM annotation", text_arg(args, "sessionToken"),
                   [&](ActiveSession& s) {
                     return reply(fellgrove::reader_save_annotation(states.storage, std::move(*input), s.user_id,
                                                                    s.master_key.span()),
                                  acim_annotation_view_json);
                   });
}

ReaderReply delete_acim_annotation(ReaderStates& states, const json& args) {
  constexpr std::string_view kName = "delete_acim_annotation";
  if (auto refused = check_args(args, kName, {{"sessionToken", Want::Text}, {"annotationId", Want::Text}});
      !refused.empty()) {
    return std::unexpected(refused);
  }
  const std::string& annotation_id = text_arg(args, "annotationId");
  return run_timed(states, "Delete Solvenar App ACIM annotation", text_arg(args, "sessionToken"),
                   [&](ActiveSession& s) -> std::expected<ordered_json, CoreError> {
                     auto deleted = fellgrove::reader_delete_annotation(states.storage, annotation_id, s.user_id);
                     if (!deleted) return std::unexpected(deleted.error());
                     return ordered_json();
                   });
}

ReaderReply load_solvenar_app_catalog(fellgrove::StorageState& storage,
                                      std::span<const fellgrove::SeedRecord> seed_records) {
  auto catalog = fellgrove::load_study_catalog(storage, seed_records);
  if (!catalog) return std::unexpected(fmt_core_error(catalog.error()));
  return fellgrove::json::record_json(study_catalog_json(*catalog));
}

}  // namespace solvenar
