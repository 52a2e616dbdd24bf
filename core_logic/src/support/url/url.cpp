/*
 * Turns text into a Url with a state machine, and puts a Url's parts back together as text.
 * Url::parse decodes and trims the input, then a Parser walks the code points and stores the parts
 * already percent-encoded, so href and the accessors join the stored strings without encoding
 * again. Whether a field is set carries meaning: port_ stays unset for a default port, and an
 * empty query or fragment differs from an absent one. Serialising and comparing origins both rely
 * on this normal form.
 */
#include "support/url/url.hpp"

#include "support/url/ascii_code_points.hpp"
#include "support/url/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace fellgrove::url {

namespace {

// Lies above 0x10FFFF, the last Unicode code point, so the end of input can go through the same
// switch as a character.
constexpr char32_t kEof = 0xFFFFFFFF;

// Steps of Parser::run, each named for the part it reads or the choice it makes. A file URL goes
// through File, FileSlash and FileHost and never reaches Authority or Port, so it gets neither
// credentials nor a port.
enum class State {
  SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
  RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port,
  File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

// Only `a` is lowered, so `b` must be given in lower case.
bool iequals_ascii(std::u32string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != static_cast<char32_t>(b[i])) return false;
  }
  return true;
}

// Dot segments are matched on the raw text before encoding, with "%2e" in either case standing for
// a dot, so "/a/%2E%2E/b" resolves to "/b".
bool is_single_dot(std::u32string_view s) { return s == U"." || iequals_ascii(s, "%2e"); }
bool is_double_dot(std::u32string_view s) {
  return s == U".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") ||
         iequals_ascii(s, "%2e%2e");
}

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// The drive letter must be the whole text or be followed by a delimiter: "C:/x" and "C|" count,
// "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

std::u32string decode_input(std::string_view input) {
  std::u32string out;
  out.reserve(input.size());
  std::size_t pos = 0;
  while (pos < input.size()) out += utf8::next(input, pos);
  // Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
  std::size_t start = 0;
  std::size_t end = out.size();
  while (start < end && out[start] <= 0x20) ++start;
  while (end > start && out[end - 1] <= 0x20) --end;
  std::u32string cleaned;
  cleaned.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    if (out[i] != '\t' && out[i] != '\n' && out[i] != '\r') cleaned += out[i];
  }
  return cleaned;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Good for one run: run() moves url_ out at the end. The class stands outside the unnamed
// namespace because the friend declaration in Url names fellgrove::url::Parser; moved inside, it
// would lose access to the private fields.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : in_(std::move(input)), base_(base) {}

  // Each turn handles one code point, then the loop steps p_ forward. A state that only decides
  // where to go does --p_, so the next state reads the same character again; at the end of input
  // this step back keeps the loop alive for another turn with kEof. At position 0 the unsigned
  // index wraps, and the loop's ++p_ brings it back to 0. The errors are short reasons that
  // Url::parse puts into its message.
  std::expected<Url, std::string_view> run() {
    State state = State::SchemeStart;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    std::u32string buffer;
    for (p_ = 0;; ++p_) {
      char32_t c = at(p_);
      switch (state) {
        case State::SchemeStart:
          if (is_ascii_alpha(c)) {
            buffer += ascii_lower(c);
            state = State::Scheme;
          } else {
            state = State::NoScheme;
            --p_;
          }
          break;

        case State::Scheme:
          if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer += ascii_lower(c);
          } else if (c == ':') {
            url_.scheme_ = to_utf8(buffer);
            buffer.clear();
            if (url_.scheme_ == "file") {
              state = State::File;
            } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
              state = State::SpecialRelativeOrAuthority;
            } else if (special()) {
              state = State::SpecialAuthoritySlashes;
            } else if (at(p_ + 1) == '/') {
              state = State::PathOrAuthority;
              ++p_;
            } else {
              // OpaquePath writes through this optional, so it must be set before that state
              // starts; Query and Fragment need the same of theirs.
              url_.opaque_path_ = std::string();
              state = State::OpaquePath;
            }
          } else {
            buffer.clear();
            state = State::NoScheme;
            // The text had no scheme after all, as in "a/b", so the scan starts over: -1 becomes 0
            // after the loop's ++p_.
            p_ = static_cast<std::size_t>(-1);
          }
          break;

        case State::NoScheme:
          // An opaque path has no segments to resolve against, so such a base accepts nothing but
          // a fragment: "#x" against "data:a" works, "x" does not.
          if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
            return std::unexpected("missing-scheme-non-relative-URL");
          }
          if (base_->opaque_path_ && c == '#') {
            url_.scheme_ = base_->scheme_;
            url_.opaque_path_ = base_->opaque_path_;
            url_.query_ = base_->query_;
            url_.fragment_ = std::string();
            state = State::Fragment;
          } else if (base_->scheme_ != "file") {
            state = State::Relative;
            --p_;
          } else {
            state = State::File;
            --p_;
          }
          break;

        case State::SpecialRelativeOrAuthority:
          if (c == '/' && at(p_ + 1) == '/') {
            state = State::SpecialAuthorityIgnoreSlashes;
            ++p_;
          } else {
            state = State::Relative;
            --p_;
          }
          break;

        case State::PathOrAuthority:
          if (c == '/') {
            state = State::Authority;
          } else {
            state = State::Path;
            --p_;
          }
          break;

        case State::Relative:
          url_.scheme_ = base_->scheme_;
          if (c == '/' || (special() && c == '\\')) {
            state = State::RelativeSlash;
          } else {
            // The base is copied first and then cut back by what the input replaces. At the end of
            // input nothing is cut, so an empty reference gives the base without its fragment.
            url_.username_ = base_->username_;
            url_.password_ = base_->password_;
            url_.host_ = base_->host_;
            url_.port_ = base_->port_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (c == '?') {
              url_.query_ = std::string();
              state = State::Query;
            } else if (c == '#') {
              url_.fragment_ = std::string();
              state = State::Fragment;
            } else if (c != kEof) {
              url_.query_.reset();
              shorten_path();
              state = State::Path;
              --p_;
            }
          }
          break;

        case State::RelativeSlash:
          if (special() && (c == '/' || c == '\\')) {
            state = State::SpecialAuthorityIgnoreSlashes;
          } else if (c == '/') {
            state = State::Authority;
          } else {
            // path_ stays empty here, so "/x" replaces the base's whole path but keeps its host,
            // port and credentials.
            url_.username_ = base_->username_;
            url_.password_ = base_->password_;
            url_.host_ = base_->host_;
            url_.port_ = base_->port_;
            state = State::Path;
            --p_;
          }
          break;

        case State::SpecialAuthoritySlashes:
          state = State::SpecialAuthorityIgnoreSlashes;
          if (c == '/' && at(p_ + 1) == '/') {
            ++p_;
          } else {
            --p_;
          }
          break;

        case State::SpecialAuthorityIgnoreSlashes:
          if (c != '/' && c != '\\') {
            state = State::Authority;
            --p_;
          }
          break;

        case State::Authority:
          if (c == '@') {
            if (at_sign_seen) buffer = U"%40" + buffer;
            at_sign_seen = true;
            for (char32_t code_point : buffer) {
              if (code_point == ':' && !password_token_seen) {
                password_token_seen = true;
                continue;
              }
              append_percent_encoded(password_token_seen ? url_.password_ : url_.username_,
                                     code_point, EncodeSet::Userinfo);
            }
            buffer.clear();
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
            if (at_sign_seen && buffer.empty()) return std::unexpected("host-missing");
            p_ -= buffer.size() + 1;
            buffer.clear();
            state = State::Host;
          } else {
            buffer += c;
          }
          break;

        case State::Host:
          // A colon between brackets belongs to an IPv6 address, as in "[::1]:80", and must not
          // start the port.
          if (c == ':' && !inside_brackets) {
            if (buffer.empty()) return std::unexpected("host-missing");
            auto host = parse_host(to_utf8(buffer), !special());
            if (!host) return std::unexpected(host.error());
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::Port;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
            --p_;
            if (special() && buffer.empty()) return std::unexpected("host-missing");
            auto host = parse_host(to_utf8(buffer), !special());
            if (!host) return std::unexpected(host.error());
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          } else {
            if (c == '[') inside_brackets = true;
            if (c == ']') inside_brackets = false;
            buffer += c;
          }
          break;

        case State::Port:
          if (is_ascii_digit(c)) {
            buffer += c;
          } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
            if (!buffer.empty()) {
              std::uint32_t port = 0;
              for (char32_t d : buffer) {
                port = port * 10 + static_cast<std::uint32_t>(d - '0');
                // Checked after each digit, so `port` is at most 65535 before the next step and
                // the multiplication cannot overflow. Leading zeros add nothing: "00080" is 80.
                if (port > 65535) return std::unexpected("port-out-of-range");
              }
              auto fallback = default_port(url_.scheme_);
              if (fallback && *fallback == port) {
                url_.port_.reset();
              } else {
                url_.port_ = static_cast<std::uint16_t>(port);
              }
              buffer.clear();
            }
            state = State::PathStart;
            --p_;
          } else {
            return std::unexpected("port-invalid");
          }
          break;

        case State::File:
          url_.scheme_ = "file";
          url_.host_ = Host{};
          if (c == '/' || c == '\\') {
            state = State::FileSlash;
          } else if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (c == '?') {
              url_.query_ = std::string();
              state = State::Query;
            } else if (c == '#') {
              url_.fragment_ = std::string();
              state = State::Fragment;
            } else if (c != kEof) {
              url_.query_.reset();
              if (!starts_with_windows_drive_letter(rest())) {
                shorten_path();
              } else {
                url_.path_.clear();
              }
              state = State::Path;
              --p_;
            }
          } else {
            state = State::Path;
            --p_;
          }
          break;

        case State::FileSlash:
          if (c == '/' || c == '\\') {
            state = State::FileHost;
          } else {
            if (base_ != nullptr && base_->scheme_ == "file") {
              url_.host_ = base_->host_;
              if (!starts_with_windows_drive_letter(rest()) && !base_->path_.empty() &&
                  is_normalized_windows_drive_letter(base_->path_.front())) {
                url_.path_.push_back(base_->path_.front());
              }
            }
            state = State::Path;
            --p_;
          }
          break;

        case State::FileHost:
          if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
            --p_;
            if (is_windows_drive_letter(buffer)) {
              // The drive letter stays in the buffer and becomes the first path segment.
              state = State::Path;
            } else if (buffer.empty()) {
              url_.host_ = Host{};
              state = State::PathStart;
            } else {
              auto host = parse_host(to_utf8(buffer), !special());
              if (!host) return std::unexpected(host.error());
              if (host->serialized == "localhost") host = Host{};
              url_.host_ = std::move(*host);
              buffer.clear();
              state = State::PathStart;
            }
          } else {
            buffer += c;
          }
          break;

        case State::PathStart:
          if (special()) {
            state = State::Path;
            if (c != '/' && c != '\\') --p_;
          } else if (c == '?') {
            url_.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            state = State::Path;
            if (c != '/') --p_;
          }
          break;

        case State::Path:
          if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
            bool slash = c == '/' || (special() && c == '\\');
            // ".." drops a segment and "." adds none, but at the end of the path each leaves an
            // empty segment to keep the trailing slash: "/a/b/.." and "/a/." both give "/a/".
            if (is_double_dot(buffer)) {
              shorten_path();
              if (!slash) url_.path_.emplace_back();
            } else if (is_single_dot(buffer) && !slash) {
              url_.path_.emplace_back();
            } else if (!is_single_dot(buffer)) {
              if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer)) {
                buffer[1] = ':';
              }
              url_.path_.push_back(encode_path_segment(buffer));
            }
            buffer.clear();
            if (c == '?') {
              url_.query_ = std::string();
              state = State::Query;
            } else if (c == '#') {
              url_.fragment_ = std::string();
              state = State::Fragment;
            }
          } else {
            buffer += c;
          }
          break;

        case State::OpaquePath:
          if (c == '?') {
            url_.query_ = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::Fragment;
          } else if (c == ' ' && (at(p_ + 1) == '?' || at(p_ + 1) == '#')) {
            // A blank just before the query or fragment would be lost when the serialisation is
            // parsed again without them.
            *url_.opaque_path_ += "%20";
          } else if (c != kEof) {
            append_percent_encoded(*url_.opaque_path_, c, EncodeSet::C0Control);
          }
          break;

        case State::Query:
          if (c == '#' || c == kEof) {
            // The scheme decides the set: "'" is escaped in an http query but not in a "foo:" one.
            EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
            for (char32_t code_point : buffer) append_percent_encoded(*url_.query_, code_point, set);
            buffer.clear();
            if (c == '#') {
              url_.fragment_ = std::string();
              state = State::Fragment;
            }
          } else {
            buffer += c;
          }
          break;

        case State::Fragment:
          if (c != kEof) append_percent_encoded(*url_.fragment_, c, EncodeSet::Fragment);
          break;
      }
      // Tested after the switch: a state that stepped back has moved p_ off the end and gets its
      // extra turn, while one that did not ends the parse here.
      if (p_ == in_.size()) break;
    }
    return std::move(url_);
  }

 private:
  char32_t at(std::size_t i) const { return i < in_.size() ? in_[i] : kEof; }
  std::u32string_view rest() const {
    return p_ < in_.size() ? std::u32string_view(in_).substr(p_) : std::u32string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme_); }

  void shorten_path() {
    if (url_.scheme_ == "file" && url_.path_.size() == 1 &&
        is_normalized_windows_drive_letter(url_.path_.front())) {
      return;
    }
    if (!url_.path_.empty()) url_.path_.pop_back();
  }

  static std::string encode_path_segment(std::u32string_view segment) {
    std::string out;
    for (char32_t c : segment) append_percent_encoded(out, c, EncodeSet::Path);
    return out;
  }

  std::u32string in_;
  // Borrowed: the base must outlive run(), which copies fields from it.
  const Url* base_;
  std::size_t p_ = 0;
  Url url_;
};

Result<Url> Url::parse(std::string_view input, const Url* base) {
  Parser parser(decode_input(input), base);
  auto url = parser.run();
  if (!url) return fail(CoreError::validation(fmt::format("Invalid URL: {}", url.error())));
  return std::move(*url);
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
  auto parsed_base = parse(base);
  // The base must be valid by itself; its error is returned before `input` is looked at.
  if (!parsed_base) return fail(parsed_base.error());
  return parse(input, &*parsed_base);
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return host_->serialized;
  return host_->serialized + ":" + std::to_string(*port_);
}

std::uint16_t Url::port_or_default() const {
  if (port_) return *port_;
  return default_port(scheme_).value_or(0);
}

std::string Url::pathname() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::search() const { return (query_ && !query_->empty()) ? "?" + *query_ : std::string(); }
std::string Url::hash() const {
  return (fragment_ && !fragment_->empty()) ? "#" + *fragment_ : std::string();
}

std::string Url::href_without_fragment() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_.front().empty()) {
    out += "/.";
  }
  out += pathname();
  // A set but empty query keeps its "?" here, whereas search() gives nothing for it.
  if (query_) out += "?" + *query_;
  return out;
}

std::string Url::href() const {
  std::string out = href_without_fragment();
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || scheme_ == "file") return "null";
  return scheme_ + "://" + host();
}

bool Url::same_origin(const Url& other) const {
  // Opaque origins are never the same as anything.
  if (!is_special() || scheme_ == "file") return false;
  // The other URL needs no test for an opaque origin: with an equal scheme it is special and not
  // "file" too.
  return scheme_ == other.scheme_ && hostname() == other.hostname() &&
         port_or_default() == other.port_or_default();
}

void Url::append_query(std::string_view encoded) {
  // A query that is set but empty is overwritten, so "?" followed by "a=b" becomes "?a=b", not
  // "?&a=b".
  if (query_ && !query_->empty()) {
    *query_ += '&';
    *query_ += encoded;
  } else {
    query_ = std::string(encoded);
  }
}

}  // namespace fellgrove::url
