#pragma once
// A small client of the stand-in for its own tests: signs in as a member with the
// "X-Orlendel-Authorization" header and answers status, headers and body, with the body read as
// JSON where it is JSON.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "community.hpp"
#include "partner_site.hpp"
#include "support/encoding.hpp"

namespace solvenar::partner_site::testing {

struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  // The body as JSON. A call that failed or a body that is not JSON fails the test with what came
  // instead and reads as an empty object, so the test's own checks fail cleanly after it.
  nlohmann::json json() const {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (status > 0 && !parsed.is_discarded()) return parsed;
    ADD_FAILURE() << "no JSON answer (status " << status << "): " << body.substr(0, 300);
    return nlohmann::json::object();
  }
  std::string code() const {
    auto j = json();
    return j.is_object() && j.contains("code") ? j["code"].get<std::string>() : std::string();
  }
};

class SiteClient {
 public:
  SiteClient(const PartnerSite& site, std::string login, std::string password)
      : client_("127.0.0.1", site.port()),
        auth_("Basic " + fellgrove::encoding::base64_encode(login + ":" + password)) {
    client_.set_url_encode(false);  // targets go out exactly as written
    // The program gives a partner request 30 s as a whole; a test's client waits as long, so a
    // busy machine is not mistaken for a refusal (the library's own read limit is 5 s).
    client_.set_connection_timeout(std::chrono::seconds(30));
    client_.set_read_timeout(std::chrono::seconds(30));
    client_.set_write_timeout(std::chrono::seconds(30));
  }

  SiteClient&& anonymous() && {
    auth_.clear();
    return std::move(*this);
  }

  Answer get(const std::string& target) { return answer(client_.Get(target.c_str(), headers())); }
  Answer post(const std::string& target, const nlohmann::json& body) {
    return answer(client_.Post(target.c_str(), headers(), body.dump(), "application/json"));
  }
  Answer post_text(const std::string& target, const std::string& body, const std::string& type) {
    return answer(client_.Post(target.c_str(), headers(), body, type.c_str()));
  }
  Answer put(const std::string& target, const nlohmann::json& body) {
    return answer(client_.Put(target.c_str(), headers(), body.dump(), "application/json"));
  }
  Answer del(const std::string& target) { return answer(client_.Delete(target.c_str(), headers())); }
  Answer post_form(const std::string& target, const httplib::MultipartFormDataItems& items) {
    return answer(client_.Post(target.c_str(), headers(), items));
  }

 private:
  httplib::Headers headers() const {
    if (auth_.empty()) return {};
    return {{"X-Orlendel-Authorization", auth_}};
  }
  static Answer answer(const httplib::Result& result) {
    if (!result) return Answer{.status = -1, .body = httplib::to_string(result.error()), .headers = {}};
    return Answer{.status = result->status, .body = result->body, .headers = result->headers};
  }

  httplib::Client client_;
  std::string auth_;
};

inline SiteClient student(const PartnerSite& site) { return SiteClient(site, kStudentLogin, kStudentPassword); }
inline SiteClient admin(const PartnerSite& site) { return SiteClient(site, kAdminLogin, kAdminPassword); }

inline const std::string kJourney = "/wp-json/orl/v1/app/journey";
inline const std::string kAdmin = "/wp-json/orl/v1/app/admin/journey";

}  // namespace solvenar::partner_site::testing
