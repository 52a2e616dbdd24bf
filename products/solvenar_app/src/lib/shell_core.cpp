/*
 * Joins the permission table, the dispatcher and the managed states behind one entry for page
 * calls. setup() gives the dispatcher its states and starts the upkeep on the same store, so it
 * comes before the first call. handle_call wraps the settle callback in a Responder; each refusal
 * and the URL command settle it on the spot, and otherwise it travels with the call into the
 * dispatcher.
 */
#include "lib/shell_core.hpp"

#include "commands/command_call.hpp"
#include "lib/command_registry.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

ShellCore::ShellCore(AppContext context, ShellHandle* shell, SetupServices services, SessionCheck session_check)
    : context_(std::move(context)),
      shell_(shell),
      services_(std::move(services)),
      dispatcher_(command_registry(), runtime_, shell, std::move(session_check)) {}

std::expected<void, std::string> ShellCore::setup(std::string product_name) {
  auto states = setup_hook(shell_, std::move(product_name), services_, &log_, runtime_.workers().get_executor(),
                           &product_folder_);
  if (!states) return std::unexpected(std::move(states.error()));
  // Looked up before the next line moves the registry pointer away. The weak pointer keeps the
  // upkeep from holding the store alive by itself.
  std::weak_ptr<fellgrove::StorageState> store = (*states)->find<fellgrove::StorageState>(state_key::storage);
  dispatcher_.set_states(std::move(*states));
  call_record_upkeep_.emplace(runtime_.blocking().get_executor(), std::move(store), log_);
  return {};
}

void ShellCore::record_clean_stop() {
  const StateRegistry* states = dispatcher_.states();
  // Null until setup() has succeeded; there is then no store to tell.
  if (states == nullptr) return;
  if (auto store = states->find<fellgrove::StorageState>(state_key::storage)) store->record_clean_stop();
}

std::string url_scope_refusal_text(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

void ShellCore::handle_call(const std::string& name, nlohmann::json args, bool local, std::string_view window_label,
                            Responder::Settle settle, std::optional<asio::any_io_executor> executor) {
  auto responder = std::make_shared<Responder>(name, std::move(settle));
  // A missing permission table refuses every call, which also makes the dereference in the URL
  // branch below valid.
  if (context_.permissions == nullptr || !context_.permissions->check(name, local, window_label)) {
    responder->settle({false, acl_refusal_text(name)});
    return;
  }
  if (name == kOpenUrlCommand) {
    const nlohmann::json* url = args.is_object() && args.contains("url") ? &args["url"] : nullptr;
    if (url == nullptr || !url->is_string()) {
      responder->settle({false, missing_arg_text(name, "url")});
      return;
    }
    const std::string address = url->get<std::string>();
    if (!url_in_opener_scope(*context_.permissions, address)) {
      responder->settle({false, url_scope_refusal_text(address)});
      return;
    }
    // With a null shell nothing is opened, but the default Status counts as success and the page
    // gets `null`.
    auto opened = shell_ != nullptr ? shell_->open_url(address) : fellgrove::Status{};
    responder->settle(opened ? Reply{true, "null"}
                             : Reply{false, fellgrove::fmt_core_error(fellgrove::CoreError::internal(
                                                "Unable to open " + address + ": " + opened.error().message))});
    return;
  }
  // False means the name is unknown and the reply is still owed here, so the responder is shared
  // with the call, not moved into it.
  if (!dispatcher_.invoke_handler({name, std::move(args), responder, std::move(executor)})) {
    responder->settle({false, not_found_text(name)});
  }
}

}  // namespace solvenar
