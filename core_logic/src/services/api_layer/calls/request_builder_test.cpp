/*
 * Checks input resolving and request building at two levels. Some tests call the functions
 * directly and compare values, URLs and exact error texts. The RequestBytes tests go through
 * sent_bytes, which resolves, builds and sends to a loopback server, so they compare what arrives
 * there, including what the HTTP client adds. Definitions for that second group hold only a path,
 * because the helper puts the server's address in front.
 */
#include "services/api_layer/calls/request_builder.hpp"

#include <gtest/gtest.h>

#include "support/api_call_support.hpp"
#include "support/loopback_http_server.hpp"

namespace fellgrove::api {
namespace {

using namespace test;
using fellgrove::testing::LoopbackHttpServer;
using fellgrove::testing::RecordedRequest;
using fellgrove::testing::ScriptedResponse;
using L = InputLocation;

// A request that was built gives "built", so a test that expects an error fails with a readable
// difference instead of reading an error that is not there.
std::string error_of(const Result<http::Request>& request) {
  return request ? std::string("built") : fmt_core_error(request.error());
}

// Builds the request, sends it to a loopback server and returns what arrived there.
RecordedRequest sent_bytes(const ApiEndpointDefinition& def, const ApiInputValues& values) {
  // The server answers with a default response whatever arrives; the tests look only at the
  // recorded request.
  LoopbackHttpServer server([](const RecordedRequest&) { return ScriptedResponse{}; });
  ApiEndpointDefinition local = def;
  local.url = server.base_url() + def.url;
  auto resolved = resolve_api_inputs("test/endpoint", local, values);
  EXPECT_TRUE(resolved.has_value());
  auto request = build_api_request(local, *resolved);
  EXPECT_TRUE(request.has_value()) << error_of(request);
  auto client = http::HttpClient::create();
  // get() waits for the reply, so the exchange is over before the server's record is read.
  auto response = client->send(std::move(*request)).get();
  EXPECT_TRUE(response.has_value()) << response.error().message;
  auto requests = server.requests();
  EXPECT_EQ(requests.size(), 1u);
  // An empty record stands in when nothing arrived, so front() is not called on an empty list and
  // the count check above reports the failure.
  return requests.empty() ? RecordedRequest{} : requests.front();
}

TEST(ResolveInputs, CallerValueThenDefaultThenRequiredFailure) {
  // Input a is required and also has a default, b is optional with neither, and c is required
  // without a default: one input for each way resolving can go.
  auto def = definition("GET", "https://h/x", {input("a", L::Query, true, "10"), input("b", L::Query),
                                               input("c", L::Query, true)});
  // "C" differs from the declared "c" only in letter case, and "zz" is not declared at all;
  // neither may reach the result.
  ApiInputValues values{{"a", TextValue{""}}, {"c", JsonValue{5}}, {"C", TextValue{"x"}}, {"zz", TextValue{"x"}}};
  auto resolved = resolve_api_inputs("test/endpoint", def, values);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->size(), 2u);  // b has neither value nor default; undeclared names dropped
  EXPECT_EQ(std::get<TextValue>(resolved->at("a")).text, "");  // an empty text beats the default
  // Resolving copies the values, so the caller's map keeps its four entries.
  EXPECT_EQ(values.size(), 4u);

  // The default is looked at before the required flag, so leaving out a required input that has a
  // default is no error.
  auto defaulted = resolve_api_inputs("test/endpoint", def, {{"c", TextValue{"1"}}});
  EXPECT_EQ(std::get<TextValue>(defaulted->at("a")).text, "10");

  // Only "C" is given. Input a takes its default and b is skipped, so c is the first input to
  // fail.
  auto missing = resolve_api_inputs("test/endpoint", def, {{"C", TextValue{"1"}}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(fmt_core_error(missing.error()), "Validation error: Missing required input 'c' for endpoint 'test/endpoint'");
}

TEST(InputToText, StringsBareOtherJsonCompactFilesRefused) {
  EXPECT_EQ(*api_input_value_to_text(TextValue{"t"}), "t");
  EXPECT_EQ(*api_input_value_to_text(JsonValue{"abc"}), "abc");
  EXPECT_EQ(*api_input_value_to_text(JsonValue{42}), "42");
  EXPECT_EQ(*api_input_value_to_text(JsonValue{nullptr}), "null");
  EXPECT_EQ(*api_input_value_to_text(JsonValue{nlohmann::json::array({1, 2})}), "[1,2]");
  // nlohmann reads a list of pairs that each start with a string as an object. Its members are
  // kept sorted, so "a" is written before "b" although it was given second.
  EXPECT_EQ(*api_input_value_to_text(JsonValue{{{"b", 1}, {"a", true}}}), R"({"a":true,"b":1})");
  EXPECT_EQ(api_input_value_to_text(FileValue{"x", "f", std::nullopt}).error().message,
            "File input values can only be used with multipart inputs");
}

// The bytes partner sites receive for a path value: every byte but letters, digits and "-._~"
// escaped, sub-delimiters and bytes that are no UTF-8 included.
TEST(PathValues, SegmentBytesStayAsPartnerSitesReceiveThem) {
  struct Case {
    std::string_view value;
    std::string_view segment;
  };
  // The NUL case passes its length explicitly, because a plain literal would end at that byte. The
  // empty value encodes to an empty segment: the encoder refuses nothing, and the refusal belongs
  // to the path check in build_api_request.
  const Case cases[] = {
      {"post-42_a.b~c", "post-42_a.b~c"},
      {"it's (1)*!", "it%27s%20%281%29%2A%21"},
      {"a/b?c#d&e=f+g", "a%2Fb%3Fc%23d%26e%3Df%2Bg"},
      {"100%", "100%25"},
      {"ü", "%C3%BC"},
      {std::string_view("\xff\x00", 2), "%FF%00"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_path_segment(c.value), c.segment) << c.value;
}

TEST(PathValues, AreEncodedAsOneSegmentExceptALeadingBaseAddress) {
  // The template starts with the base_url placeholder, which is what lets that one value keep its
  // colon and slashes.
  auto def = definition("GET", "{base_url}/files/{id}/{name}",
                        {input("base_url", L::Path), input("id", L::Path), input("name", L::Path)});
  // The map goes straight to build_api_request, so it plays the part of already resolved values.
  auto request = build_api_request(def, {{"base_url", TextValue{"https://api.example.com/v1"}},
                                         {"id", TextValue{"../admin?x=1#f"}},
                                         {"name", TextValue{"a b/ü~-._"}}});
  ASSERT_TRUE(request.has_value()) << error_of(request);
  // The slash in "../admin" became %2F, so the dots stay part of a longer segment and do not climb
  // out of /files. The query and fragment signs are escaped too and start neither part.
  EXPECT_EQ(request->url()->href(), "https://api.example.com/v1/files/..%2Fadmin%3Fx%3D1%23f/a%20b%2F%C3%BC~-._");

  // With no value nothing is replaced. The escaped braces in the result come from URL parsing, not
  // from encode_path_segment.
  auto optional = build_api_request(definition("GET", "https://h/d/{droplet_id}", {input("droplet_id", L::Path)}), {});
  ASSERT_TRUE(optional.has_value());
  EXPECT_EQ(optional->url()->href(), "https://h/d/%7Bdroplet_id%7D");  // the placeholder stays
}

TEST(PathValues, BlankDotAndDotDotAreRefusedNamingTheInput) {
  auto def = definition("DELETE", "https://h/groups/{group_id}", {input("group_id", L::Path, true)});
  // The first two values are refused as blank, the last two by exact comparison.
  for (auto bad : {"", "  ", ".", ".."}) {
    auto request = build_api_request(def, {{"group_id", TextValue{bad}}});
    EXPECT_EQ(error_of(request),
              "Validation error: Invalid value for path input 'group_id': a path segment must not be empty, "
              "'.' or '..'")
        << '"' << bad << '"';
  }
  // Three dots are an ordinary segment, since only "." and ".." are special.
  EXPECT_TRUE(build_api_request(def, {{"group_id", TextValue{"..."}}}).has_value());
  // Conversion to text runs before the path check, so a file gives the file message and not the
  // one about segments.
  EXPECT_EQ(error_of(build_api_request(def, {{"group_id", FileValue{}}})),
            "Validation error: File input values can only be used with multipart inputs");
}

TEST(BuildRequest, MethodIsUpperCasedAndOnlyTheFiveAreKnown) {
  auto post = build_api_request(definition("post", "https://h/", {}), {});
  ASSERT_TRUE(post.has_value());
  EXPECT_EQ(post->method(), http::Method::Post);
  // The name is upper-cased before the lookup, so the error shows 'HEAD' for "head".
  EXPECT_EQ(error_of(build_api_request(definition("head", "https://h/", {}), {})),
            "Validation error: Unsupported HTTP method: 'HEAD'");
}

// Building succeeds even though the URL has no scheme. The parse error is kept in the request,
// where assembly_error() exposes it.
TEST(BuildRequest, AnUnparsableUrlTravelsInTheRequest) {
  auto request = build_api_request(definition("GET", "no scheme here", {}), {});
  ASSERT_TRUE(request.has_value());
  ASSERT_TRUE(request->assembly_error().has_value());
  EXPECT_EQ(request->assembly_error()->message, "Invalid URL: missing-scheme-non-relative-URL");
}

TEST(BuildRequest, BodyErrorsNameTheInput) {
  struct Case {
    ApiEndpointDefinition def;
    ApiInputValues values;
    std::string error;
  };
  // The fourth row is used again by its index after the loop, so a row inserted before it would
  // change that check. In the bad JSON row, column 8 is the closing brace right after the trailing
  // comma. The row with a Body and a Multipart input shows that two accumulating kinds still
  // conflict with each other.
  const std::vector<Case> cases = {
      {definition("POST", "https://h/", {input("f", L::Body)}), {{"f", FileValue{}}},
       "Validation error: Input 'f' is a file and cannot be used as a JSON body field"},
      {definition("POST", "https://h/", {input("body", L::JsonBody)}), {{"body", FileValue{}}},
       "Validation error: Input 'body' is a file and cannot be used as a JSON request body"},
      {definition("POST", "https://h/", {input("body", L::JsonBody)}), {{"body", TextValue{R"({"a":1,})"}}},
       "Validation error: Input 'body' must contain valid JSON: parse error at "
       "line 1, column 8: syntax error while parsing object key - unexpected '}'; expected string literal"},
      {definition("POST", "https://h/", {input("a", L::JsonBody), input("b", L::JsonBody)}),
       {{"a", TextValue{"1"}}, {"b", TextValue{"2"}}},
       "Validation error: API endpoint defines multiple request body sources"},
      {definition("POST", "https://h/", {input("a", L::TextBody), input("b", L::TextBody)}),
       {{"a", TextValue{"1"}}, {"b", TextValue{"2"}}},
       "Validation error: API endpoint defines multiple request body sources"},
      {definition("POST", "https://h/", {input("a", L::Body), input("b", L::Multipart)}),
       {{"a", TextValue{"1"}}, {"b", TextValue{"2"}}},
       "Validation error: API endpoint defines multiple request body sources"},
      {definition("POST", "https://h/", {input("t", L::TextBody)}), {{"t", FileValue{}}},
       "Validation error: File input values can only be used with multipart inputs"},
      {definition("POST", "https://h/", {input("h", L::Header)}), {{"h", FileValue{}}},
       "Validation error: File input values can only be used with multipart inputs"},
      {definition("POST", "https://h/", {input("audio", L::Multipart)}),
       {{"audio", FileValue{"x", "a.webm", "audio webm"}}},
       "Validation error: Invalid multipart content type for 'audio': invalid media type: expected type/subtype"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(build_api_request(c.def, c.values)), c.error);
  }
  // Two json_body inputs build when only one has a value.
  EXPECT_TRUE(build_api_request(cases[3].def, {{"b", TextValue{"2"}}}).has_value());
}

// The inputs are declared as password, login, count but arrive sorted by key. "missing" has no
// value, so it leaves no member, not even a null, and count arrives as a number because it was
// given as JSON.
TEST(RequestBytes, BodyMembersFormOneSortedJsonObject) {
  auto def = definition("POST", "/member/login", {input("password", L::Body), input("login", L::Body),
                                                   input("count", L::Body), input("missing", L::Body)});
  auto sent = sent_bytes(def, {{"login", TextValue{"ann"}}, {"password", TextValue{"p w"}}, {"count", JsonValue{3}}});
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, R"({"count":3,"login":"ann","password":"p w"})");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Content-Length"), std::to_string(sent.body.size()));
}

// The Content-Type value comes from the definition's default, as the caller gives only the body.
TEST(RequestBytes, JsonBodyIsSentNormalisedAndKeepsADeclaredContentType) {
  auto def = definition("POST", "/alert", {input("Content-Type", L::Header, false, "application/vnd.alert+json"),
                                            input("body", L::JsonBody, true)});
  // The line break and the spaces disappear, and "a" moves before "b", because the text is parsed
  // and written out anew.
  auto sent = sent_bytes(def, {{"body", TextValue{"  { \"b\" : [1, 2],\n \"a\" : \"x\" }  "}}});
  EXPECT_EQ(sent.body, R"({"a":"x","b":[1,2]})");
  // The count shows that the JSON body's usual type was not added beside the declared one; reading
  // the header alone might miss a second.
  EXPECT_EQ(sent.header_count("Content-Type"), 1u);
  EXPECT_EQ(sent.header("Content-Type"), "application/vnd.alert+json");
}

// Unlike a JSON body, a text body brings no content type of its own: the first request has the
// declared one and the second has none.
TEST(RequestBytes, TextBodyCarriesOnlyTheDeclaredContentType) {
  auto def = definition("POST", "/calls", {input("Content-Type", L::Header, false, "application/sdp"),
                                            input("body", L::TextBody, true)});
  auto sent = sent_bytes(def, {{"body", TextValue{"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n"}}});
  // A text body is not rewritten, so its CR LF line ends arrive unchanged.
  EXPECT_EQ(sent.body, "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n");
  EXPECT_EQ(sent.header("Content-Type"), "application/sdp");

  auto bare = sent_bytes(definition("POST", "/calls", {input("body", L::TextBody)}), {{"body", TextValue{"x"}}});
  EXPECT_FALSE(bare.header("Content-Type").has_value());
}

TEST(RequestBytes, QueryPairsAreFormUrlencodedAfterTheWrittenQuery) {
  auto def = definition("GET", "/feed?alt=json", {input("q", L::Query), input("empty", L::Query),
                                                   input("n", L::Query), input("page", L::Query, false, "1")});
  auto sent = sent_bytes(def, {{"q", TextValue{"a b&c=ü"}}, {"empty", TextValue{""}}, {"n", JsonValue{5}}});
  // The pairs follow the declared order, not the map's, which would put "empty" before "q". A
  // space becomes "+" here, whereas a path segment gets %20. An empty text still sends "empty=",
  // and page comes from its default.
  EXPECT_EQ(sent.target, "/feed?alt=json&q=a+b%26c%3D%C3%BC&empty=&n=5&page=1");
  EXPECT_TRUE(sent.body.empty());
}

// "Authorization" and "authorization" are two separate inputs, because the map compares names with
// letter case.
TEST(RequestBytes, HeaderInputsAreSentInOrderAndRepeatedNamesBothGo) {
  auto def = definition("GET", "/me", {input("Authorization", L::Header), input("authorization", L::Header),
                                        input("X-Orlendel-Authorization", L::Header, true),
                                        input("X-Json", L::Header), input("X-Empty", L::Header)});
  auto sent = sent_bytes(def, {{"Authorization", TextValue{"Bearer one"}}, {"authorization", TextValue{"Bearer two"}},
                               {"X-Orlendel-Authorization", TextValue{"Basic YTpi"}},
                               {"X-Json", JsonValue{{{"k", 1}}}}, {"X-Empty", TextValue{""}}});
  // Searching the raw bytes for one unbroken run checks order, spelling and repetition together.
  // The header with an empty text is still sent, as a name and a colon.
  EXPECT_NE(sent.raw.find("Authorization: Bearer one\r\nauthorization: Bearer two\r\nX-Orlendel-Authorization: "
                          "Basic YTpi\r\nX-Json: {\"k\":1}\r\nX-Empty:\r\n"),
            std::string::npos)
      << sent.raw;
}

// The declared order differs from the map's order, in which audioFile would come before body, so
// the test shows which of the two the parts follow.
TEST(RequestBytes, MultipartPartsKeepOrderNamesFileNamesAndContentTypes) {
  auto def = definition("POST", "/journals", {input("body", L::Multipart), input("audioFile", L::Multipart),
                                               input("blank", L::Multipart), input("isPublic", L::Multipart),
                                               input("expires_after[anchor]", L::Multipart)});
  // The audio bytes include a NUL and a byte that is not valid UTF-8, with the length given so
  // that the NUL does not end them. The "blank" file has an empty name and a content type of two
  // spaces.
  auto sent = sent_bytes(def, {{"body", TextValue{"Dear \"diary\""}},
                               {"audioFile", FileValue{std::string("\x00\x01\xff", 3), "note 1.webm", "audio/webm"}},
                               {"blank", FileValue{"b", "", "  "}},
                               {"isPublic", JsonValue{true}},
                               {"expires_after[anchor]", TextValue{"created_at"}}});
  auto content_type = sent.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(content_type.starts_with(prefix)) << content_type;
  // The boundary is read back from the header, since the test does not choose it.
  std::string b = content_type.substr(prefix.size());
  // Text parts carry no Content-Type line. The blank file keeps an empty filename, which still
  // marks it as a file, but loses its blank type. The last delimiter has two extra dashes that
  // close the form.
  std::string expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"body\"\r\n\r\nDear \"diary\"\r\n" +
      "--" + b + "\r\nContent-Disposition: form-data; name=\"audioFile\"; filename=\"note 1.webm\"\r\n" +
      "Content-Type: audio/webm\r\n\r\n" + std::string("\x00\x01\xff", 3) + "\r\n" +
      "--" + b + "\r\nContent-Disposition: form-data; name=\"blank\"; filename=\"\"\r\n\r\nb\r\n" +
      "--" + b + "\r\nContent-Disposition: form-data; name=\"isPublic\"\r\n\r\ntrue\r\n" +
      "--" + b + "\r\nContent-Disposition: form-data; name=\"expires_after[anchor]\"\r\n\r\ncreated_at\r\n" +
      "--" + b + "--\r\n";
  EXPECT_EQ(sent.body, expected);
  // The length covers the whole form, delimiters included, not just the values.
  EXPECT_EQ(sent.header("Content-Length"), std::to_string(expected.size()));
}

}  // namespace
}  // namespace fellgrove::api
