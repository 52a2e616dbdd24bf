#include "commands/membership/partner_calls.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "element/attribute_envelope.hpp"

namespace solvenar {

fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call) {
  if (auto client = call.state<fellgrove::wordpress::PartnerClient>(state_key::journal_http)) return **client;
  return fellgrove::fail(fellgrove::CoreError::internal("The partner site client is not available"));
}

fellgrove::Status StoreCallRecordSink::insert_record(const fellgrove::api::ApiCallRecord& record) {
  fellgrove::Element element = fellgrove::new_element_with_source(
      record.element_id, record.element_type, std::nullopt, record.attributes, record.input_source, true);
  element.element_topic = record.element_topic;
  element.element_owner_id = record.element_owner_id;
  element.element_origin = record.element_origin;
  element.element_revision = record.element_revision;
  element.element_meta_data = record.element_meta_data;
  return storage_.insert_element(element);
}

CommandResult finish_partner_command(asio::awaitable<CommandResult> body) {
  asio::io_context loop;
  auto result = asio::co_spawn(loop, std::move(body), asio::use_future);
  loop.run();
  try {
    return result.get();
  } catch (const std::exception& e) {
    return command_error(fellgrove::CoreError::internal(e.what()));
  }
}

}  // namespace solvenar
