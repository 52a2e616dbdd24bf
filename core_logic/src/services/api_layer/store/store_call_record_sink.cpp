#include "services/api_layer/store/store_call_record_sink.hpp"

#include "element/attribute_envelope.hpp"

namespace fellgrove::api {

Element api_call_record_element(const ApiCallRecord& record) {
  Element element = record.element;
  const std::string blob =
      wrap_attributes_with_source(element.element_type, record.attributes, record.input_source, true);
  element.element_data_blob = Bytes(blob.begin(), blob.end());
  return element;
}

Status StoreApiCallRecordSink::insert_record(const ApiCallRecord& record) {
  return store_->insert_element(api_call_record_element(record));
}

}  // namespace fellgrove::api
