/*
 * Writes and reads the JSON text that carries a wrapped master key with its nonce, salt and Argon2
 * costs. The writer hex-encodes the nonce and the wrapped key and stores the salt as text. The
 * reader decodes the two hex members but hands the salt back as stored, so a caller that needs its
 * bytes uses the salt decoder too. A failed read yields an empty result without a reason.
 */
#include "security/user_key_material.hpp"

#include <nlohmann/json.hpp>

#include "support/encoding.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

// Wrong types fall back instead of failing: a text, 1.5 or -1 gives `fallback`. An integer above
// 32 bits is cut to its low half, so 4294967297 gives 1.
std::uint32_t cost_or(const nlohmann::json& params, const char* name, std::uint32_t fallback) {
  if (!params.is_object()) return fallback;
  const auto it = params.find(name);
  if (it == params.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>() & 0xFFFFFFFFu);
  const std::int64_t value = it->get<std::int64_t>();
  if (value < 0) return fallback;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
}

// The pointer refers into `object`, so it holds only while that value lives unchanged.
const std::string* text_member(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

std::string user_key_material_json(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> nonce,
                                   std::span<const std::uint8_t> encrypted_master_key, const Argon2Costs& costs) {
  nlohmann::json material = nlohmann::json::object();
  material["algorithm"] = "argon2id";
  material["encrypted_master_key"] = encoding::hex_encode(encrypted_master_key);
  material["nonce"] = encoding::hex_encode(nonce);
  material["params"] = {{"m_cost", costs.m_cost}, {"p_cost", costs.p_cost}, {"t_cost", costs.t_cost}};
  material["salt"] = salt_text(salt);
  return json::canonical_json(material);
}

std::optional<UserKeyMaterial> parse_user_key_material(std::string_view text) {
  auto parsed = json::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& object = *parsed;
  const std::string* salt = text_member(object, "salt");
  const std::string* nonce = text_member(object, "nonce");
  const std::string* wrapped = text_member(object, "encrypted_master_key");
  if (salt == nullptr || nonce == nullptr || wrapped == nullptr) return std::nullopt;
  auto nonce_bytes = encoding::hex_decode(*nonce);
  auto wrapped_bytes = encoding::hex_decode(*wrapped);
  if (!nonce_bytes || !wrapped_bytes) return std::nullopt;
  if (!utf8::is_valid(*salt)) return std::nullopt;
  // The limits count characters, not bytes, hence the validity test first. A 16-byte salt has 22
  // characters.
  const std::size_t salt_chars = utf8::length(*salt);
  if (salt_chars < 4 || salt_chars > 64) return std::nullopt;

  UserKeyMaterial material;
  material.salt = *salt;
  material.nonce = std::move(*nonce_bytes);
  material.encrypted_master_key = std::move(*wrapped_bytes);
  const auto params_it = object.find("params");
  // Without "params" this is a null value, which is no object, so each cost takes its default.
  const nlohmann::json params = params_it == object.end() ? nlohmann::json() : *params_it;
  material.costs.m_cost = cost_or(params, "m_cost", kDefaultArgon2Costs.m_cost);
  material.costs.t_cost = cost_or(params, "t_cost", kDefaultArgon2Costs.t_cost);
  material.costs.p_cost = cost_or(params, "p_cost", kDefaultArgon2Costs.p_cost);
  return material;
}

std::string salt_text(std::span<const std::uint8_t> salt) { return encoding::base64_encode(salt, false); }

std::optional<std::vector<std::uint8_t>> decode_salt_text(std::string_view text) {
  // No byte count encodes to a length of 4n+1. Otherwise 22 characters gain two '=', and the outer
  // modulo keeps 24 from gaining four.
  if (text.find('=') != std::string_view::npos || text.size() % 4 == 1) return std::nullopt;
  std::string padded(text);
  padded.append((4 - padded.size() % 4) % 4, '=');
  return encoding::base64_decode(padded);
}

}  // namespace fellgrove
