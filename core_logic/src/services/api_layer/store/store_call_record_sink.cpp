#include "services/api_layer/store/store_call_record_sink.hpp"

#include "element/attribute_envelope.hpp"

namespace fellgrove::api {

Element api_call_record_element(const ApiCallRecord& record) {
  const std::string blob =
      wrap_attributes_with_source(record.element_type, record.attributes, record.input_source, true);
  Element element;
  element.element_id = record.element_id;
  element.element_type = record.element_type;
  element.element_topic = record.element_topic;
  element.element_data_blob = Bytes(blob.begin(), blob.end());
  element.element_owner_id = record.element_owner_id;
  element.element_origin = record.element_origin;
  element.element_revision = record.element_revision;
  element.element_meta_data = record.element_meta_data;
  return element;
}

Status StoreApiCallRecordSink::insert_record(const ApiCallRecord& record) {
  return store_->insert_element(api_call_record_element(record));
}

}  // namespace fellgrove::api
