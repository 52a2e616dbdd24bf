#include "services/settings_service/setting_payload_reader.hpp"

#include <nlohmann/json.hpp>

#include "support/json_text.hpp"

namespace fellgrove {

namespace {

using Json = nlohmann::json;

// Where an open container sits: the envelope, the payload under "it", the choices array of one
// of those two, or anywhere else (read past).
enum class Role { Envelope, Payload, Choices, Other };

class PayloadHandler final : public nlohmann::json_sax<Json> {
 public:
  explicit PayloadHandler(const std::array<std::string, 7>& names) : names_(names) {}

  std::optional<SettingPayloadFields> result() && {
    if (!top_is_object_) return std::nullopt;
    if (!saw_it_) return std::move(fields_[0]);
    if (!it_is_object_) return std::nullopt;
    return std::move(fields_[1]);
  }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t) override { return scalar(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool string(string_t& value) override { return scalar(&value); }

  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }

  bool start_object(std::size_t) override {
    Role role = Role::Other;
    if (frames_.empty()) {
      top_is_object_ = true;
      role = Role::Envelope;
    } else if (member_of_envelope() && key_ == "it") {
      begin_payload(true);
      role = Role::Payload;
    } else {
      member_is_not_text();
    }
    return push(role);
  }

  bool start_array(std::size_t) override {
    Role role = Role::Other;
    if (frames_.empty()) {
      top_is_object_ = false;
    } else if (member_of_envelope() && key_ == "it") {
      begin_payload(false);
    } else if (const auto index = named_member(); index && *index == 6) {
      choices_target_ = current_fields();
      choices_target_->choices.emplace();
      role = Role::Choices;
    } else {
      member_is_not_text();
    }
    return push(role);
  }

  bool end_object() override { return pop(); }
  bool end_array() override { return pop(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool push(Role role) {
    frames_.push_back(role);
    return frames_.size() <= json::kOutsideJsonMaxDepth;
  }
  bool pop() {
    frames_.pop_back();
    return true;
  }

  bool member_of_envelope() const { return frames_.back() == Role::Envelope; }

  // The fields that a member of the innermost open object fills, when that object is the
  // envelope or the payload.
  SettingPayloadFields* current_fields() {
    if (frames_.empty()) return nullptr;
    if (frames_.back() == Role::Envelope) return &fields_[0];
    if (frames_.back() == Role::Payload) return &fields_[1];
    return nullptr;
  }

  // The attribute index of the member now read, when it belongs to the envelope or the payload.
  std::optional<std::size_t> named_member() {
    if (current_fields() == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (key_ == names_[i]) return i;
    }
    return std::nullopt;
  }

  void begin_payload(bool is_object) {
    saw_it_ = true;
    it_is_object_ = is_object;
    fields_[1] = SettingPayloadFields{};
  }

  // The member now read holds neither a text nor (for the choices) an array.
  void member_is_not_text() {
    const auto index = named_member();
    if (!index) return;
    SettingPayloadFields& fields = *current_fields();
    if (*index < fields.texts.size()) {
      fields.texts[*index].reset();
    } else {
      fields.choices.reset();
    }
  }

  bool scalar(string_t* text) {
    if (frames_.empty()) {
      top_is_object_ = false;
      return true;
    }
    if (frames_.back() == Role::Choices) {
      if (text != nullptr) choices_target_->choices->push_back(std::move(*text));
      return true;
    }
    if (member_of_envelope() && key_ == "it") {
      begin_payload(false);
      return true;
    }
    if (const auto index = named_member(); text != nullptr && index && *index < 6) {
      current_fields()->texts[*index] = std::move(*text);
    } else {
      member_is_not_text();
    }
    return true;
  }

  const std::array<std::string, 7>& names_;
  std::vector<Role> frames_;
  std::string key_;
  bool top_is_object_ = false;
  bool saw_it_ = false;
  bool it_is_object_ = false;
  // [0]: members of the envelope itself; [1]: members of the payload under "it".
  std::array<SettingPayloadFields, 2> fields_;
  SettingPayloadFields* choices_target_ = nullptr;
};

}  // namespace

std::optional<SettingPayloadFields> read_setting_payload(std::string_view envelope_text,
                                                         const std::array<std::string, 7>& names) {
  // As the full reader: JSON allows no NUL byte, and nlohmann's reader would stop at one.
  if (envelope_text.find('\0') != std::string_view::npos) return std::nullopt;
  PayloadHandler handler(names);
  try {
    if (!Json::sax_parse(envelope_text.begin(), envelope_text.end(), &handler)) return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return std::move(handler).result();
}

}  // namespace fellgrove
