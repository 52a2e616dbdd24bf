/*
 * Runs the boot plan step by step and reduces the run to one logged result. `run_boot_sequence`
 * creates the emitters and the plan, and `run_boot_steps` prepares the shared inputs once and
 * picks each step's work by its id. A step's error ends the run at once, whereas a failed event
 * send is only looked up after the steps have ended and then decides the result. Failures to cache
 * a setting stay inside the elements step, where they are printed and mark the type as failed.
 */
#include "boot/boot_sequence.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "boot/element_type_icons.hpp"
#include "boot/endpoint_elements.hpp"
#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "storage/storage_state.hpp"
#include "services/settings_service/system_settings.hpp"
#include "support/text.hpp"
#include "support/time.hpp"

namespace fellgrove {

namespace {

// These ids do double duty: they select the work in `run_boot_steps` and go out as `step_id` in
// the element events. A plan step with any other id does no work and just reports started and
// completed.
constexpr std::string_view kDimensionsStep = "dimensions";
constexpr std::string_view kElementsStep = "elements";

// The run's fixed company: its emitters and hooks.
struct BootRun {
  // Both are references, so the emitters and hooks must outlive the run.
  BootEmitters& emitters;
  const BootHooks& hooks;

  // An unset hook is skipped, so a run without a pause hook goes through with no delays.
  void pause(std::chrono::milliseconds length) const {
    if (hooks.pause) hooks.pause(length);
  }
  void print(std::string_view line) const {
    if (hooks.print_line) hooks.print_line(line);
  }

  // Element events of one step, 60 ms apart, none after the last.
  void emit_elements(const std::vector<BootElementEvent>& events) const {
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Pausing before every event but the first gives n - 1 pauses: three events wait 120 ms in
      // all. The pauses continue even when events are being dropped, since the emitter returns
      // nothing.
      if (i > 0) pause(kElementPause);
      emitters.emit_boot_element(events[i]);
    }
  }
};

BootElementEvent element_event(std::string_view step_id, std::string_view element_type, std::string_view name,
                               std::string icon, bool failed) {
  return {std::string(step_id), std::string(element_type), std::string(name), std::string(name), std::move(icon),
          failed ? BootElementStatus::Failed : BootElementStatus::Loaded};
}

// Each enabled dimension once, by its file stem in ASCII-lower-case order.
void run_dimensions_step(const BootRun& run, const std::vector<std::string>& enabled_files,
                         const IconRegistry& icons) {
  std::vector<std::string> stems;
  for (const auto& file : enabled_files) stems.push_back(file_stem_string(file));
  // Comparing lower-case copies puts "alpha" before "Zeta", where plain byte order would put the
  // capital first. The sort is stable, so stems differing only in case keep the order of the
  // enabled files.
  std::stable_sort(stems.begin(), stems.end(), [](const std::string& a, const std::string& b) {
    return text::ascii_lowercase(a) < text::ascii_lowercase(b);
  });
  stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
  std::vector<BootElementEvent> events;
  for (const auto& stem : stems) {
    const auto icon = icons.dimension_icons.find(stem);
    // The icon is looked up by the exact stem, case included, and falls back to "layers".
    // Dimension events are always reported as loaded.
    events.push_back(element_event(kDimensionsStep, "Dimension", stem,
                                   icon == icons.dimension_icons.end() ? "layers" : icon->second, false));
  }
  run.emit_elements(events);
}

// The setting's name for messages: its name when readable, else its metadata, else its id.
std::string setting_display_name(const Element& element, const std::optional<SystemSettingPair>& pair) {
  if (pair) return pair->first;
  return element.element_meta_data.value_or(element.element_id);
}

std::expected<void, std::string> run_elements_step(const BootRun& run, StorageState* store_handle,
                                                   const ProductBootContract& contract,
                                                   const std::vector<Element>& system_settings,
                                                   const IconRegistry& icons) {
  // Without a store the step succeeds without sending element events, and the caller still reports
  // it as completed.
  if (store_handle == nullptr) return {};
  StorageState& store = *store_handle;
  if (contains_ignore_case(contract.required_dimensions, "APIs")) {
    Status ensured = run.hooks.ensure_endpoints ? run.hooks.ensure_endpoints(store) : Status{};
    if (!ensured) {
      return std::unexpected(
          fmt::format("Failed to ensure embedded API endpoint Elements: {}", fmt_core_error(ensured.error())));
    }
  }

  // Collects one result per type, not per element, and becomes the event list at the end of the
  // step.
  TypeOutcomes outcomes;
  run.print("Initializing Elements - System Settings (memory cache)...");
  std::vector<SystemSettingPair> pairs;
  for (const Element& setting : system_settings) {
    // The list is const, so the fresh revision is written to a copy, and the copy is what gets
    // cached.
    Element copy = setting;
    const auto pair = system_setting_name_value(copy);
    // Collected before the caching attempt, so a setting that fails to cache still takes part in
    // the structure seeded below.
    if (pair) pairs.push_back(*pair);
    // Folds two possible failures, creating the revision and caching the element, into one status,
    // so both are reported the same way and the loop goes on to the next setting.
    Status cached = [&]() -> Status {
      auto revision = new_revision();
      if (!revision) return fail(std::move(revision.error()));
      copy.element_revision = std::move(*revision);
      return store.cache_element(copy);
    }();
    if (cached) {
      note_type_outcome(outcomes, "SystemSetting", false);
    } else {
      run.print(fmt::format("Failed to persist System Setting {}: {}", setting_display_name(copy, pair),
                            fmt_core_error(cached.error())));
      note_type_outcome(outcomes, "SystemSetting", true);
    }
  }
  // With no readable setting there is nothing to seed, and this block then records no
  // "IAMStructure" result at all.
  if (!pairs.empty()) {
    ElementStoreAccess& access = store;
    if (auto structure = seed_system_settings_structure(access, pairs)) {
      note_type_outcome(outcomes, "IAMStructure", false);
    } else {
      run.print(fmt::format("Failed to cache System Settings IAM structure in memory: {}",
                            fmt_core_error(structure.error())));
      note_type_outcome(outcomes, "IAMStructure", true);
    }
  }

  run.print("Initializing Elements - Loading persisted local elements...");
  auto loaded = store.load_persisted_elements();
  // Unlike the caching failures above, this ends the step. It returns before the events are built,
  // so the results gathered so far are not sent.
  if (!loaded) {
    return std::unexpected(
        fmt::format("Failed to load local elements from storage: {}", fmt_core_error(loaded.error())));
  }
  // Loaded elements can add types but cannot clear a failure: if caching a "SystemSetting" failed,
  // loading one here leaves the type failed.
  for (const Element& element : *loaded) note_type_outcome(outcomes, element.element_type, false);
  // The hook is optional and its result is deliberately discarded, so indexing cannot fail the
  // boot.
  if (run.hooks.index_loaded_elements) (void)run.hooks.index_loaded_elements(store);

  std::vector<BootElementEvent> events;
  // One event per type: three readable settings, one of which fails to cache, a successful seed
  // and 200 loaded elements of one other type give three events, with only "SystemSetting" failed.
  for (const auto& [type, failed] : outcomes) {
    events.push_back(element_event(kElementsStep, type, type, element_type_icon(type, icons.element_type_icons),
                                   failed));
  }
  run.emit_elements(events);
  return {};
}

}  // namespace

BootHooks default_boot_hooks(const BootConfig& boot_config,
                             std::shared_ptr<const api::ApiEndpointRegistry> endpoints) {
  BootHooks hooks;
  hooks.boot_config = boot_config;
  hooks.pause = [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); };
  hooks.print_line = [](std::string_view line) {
    // A `string_view` need not end in a null, so the line is written by length. The flush makes it
    // appear at once even when stdout is buffered.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  hooks.ensure_endpoints = endpoint_elements_step(std::move(endpoints));
  return hooks;
}

// Copies the fixed step table and takes a share of the store and contract. Either may be null: the
// steps then run with a default contract, or without the elements work.
BootPlan boot_steps(std::shared_ptr<StorageState> store, std::shared_ptr<const ProductBootContract> contract) {
  return {std::vector<BootStep>(std::begin(kBootSteps), std::end(kBootSteps)), std::move(store),
          std::move(contract)};
}

void note_type_outcome(TypeOutcomes& outcomes, std::string_view element_type, bool failed) {
  // `try_emplace` leaves an existing entry alone and the flag is only ever raised, so the results
  // false, true, false for one type end as failed.
  auto [entry, inserted] = outcomes.try_emplace(std::string(element_type), false);
  if (failed) entry->second = true;
}

std::expected<void, std::string> run_boot_steps(const BootPlan& plan, BootEmitters& emitters,
                                                const BootHooks& hooks) {
  const BootRun run{emitters, hooks};
  const ProductBootContract no_contract;
  // The fallback is a named local because the reference must stay valid for the whole function; a
  // given contract is bound without copying.
  const ProductBootContract& contract = plan.contract ? *plan.contract : no_contract;

  const BootConfig& config = hooks.boot_config;
  // Worked out once before the first event, so that both steps use the same files and icons.
  const std::vector<std::string> enabled_files = enabled_dimension_files(contract);
  const IconRegistry icons = load_element_type_icons(enabled_files);
  const std::vector<Element> system_settings = default_system_settings(config, contract.system_setting_overrides);
  const auto user_data_folder = configured_user_data_folder(config);
  run.print(fmt::format("Boot config loaded: keep_in_background={}, start_fullscreen={}, user_data_folder={}",
                        config.keep_in_background, config.start_fullscreen,
                        user_data_folder ? user_data_folder->string() : "(default documents directory)"));

  const std::uint64_t total = plan.steps.size();
  for (std::uint64_t i = 0; i < total; ++i) {
    const BootStep& step = plan.steps[i];
    // Positions are sent from 1, so in a plan of two steps i = 0 goes out as 1 of 2.
    BootStepEvent event{std::string(step.id), std::string(step.label), BootStepStatus::Started, i + 1, total};
    emitters.emit_boot_step(event);
    run.pause(kStepStartedPause);
    if (step.id == kDimensionsStep) {
      run_dimensions_step(run, enabled_files, icons);
    } else if (step.id == kElementsStep) {
      // Returns before the completed event, so the failing step is last seen as started and later
      // steps do not run.
      if (auto done = run_elements_step(run, plan.store.get(), contract, system_settings, icons); !done) return done;
    }
    // Reuses the started event, so the pair differs in status alone.
    event.status = BootStepStatus::Completed;
    emitters.emit_boot_step(event);
    run.pause(kStepCompletedPause);
  }
  return {};
}

std::expected<void, std::string> run_boot_sequence(BootEventSink& sink, std::shared_ptr<StorageState> store,
                                                   LogState& log,
                                                   std::shared_ptr<const ProductBootContract> contract,
                                                   const BootHooks& hooks) {
  // Created anew for each run, so an earlier run's emit failure cannot silence this one.
  BootEmitters emitters(sink, log);
  // A steady clock keeps the duration right if the system time is changed during boot. The pauses
  // count towards it.
  const auto start = std::chrono::steady_clock::now();
  std::expected<void, std::string> outcome;
  {
    // The plan lives only in this block, so its shares of the store and contract are released
    // before the result is logged.
    const BootPlan plan = boot_steps(std::move(store), std::move(contract));
    outcome = run_boot_steps(plan, emitters, hooks);
  }
  const std::string elapsed = timefmt::format_duration_ms(std::chrono::steady_clock::now() - start);
  // Checked before the steps' own outcome: a run whose work all succeeded still fails if an event
  // could not be sent, and if both failed, the emit error is the one reported.
  if (auto emit_error = emitters.emit_error()) {
    std::string message = fmt::format("Boot sequence failed in {} due to emit error: {}", elapsed, *emit_error);
    append_log(log, LogLevel::Error, message);
    return std::unexpected(std::move(message));
  }
  if (outcome) {
    append_log(log, LogLevel::Info, fmt::format("Boot sequence completed successfully in {}", elapsed));
    return {};
  }
  std::string message = fmt::format("Boot sequence failed in {}: {}", elapsed, outcome.error());
  // Logged before the move, so the log and the caller get the same text.
  append_log(log, LogLevel::Error, message);
  return std::unexpected(std::move(message));
}

}  // namespace fellgrove
