/*
 * Turns the host part of a URL into its serialised form, or into a short failure name. parse_host
 * chooses the route: brackets lead to IPv6, opaque hosts are checked and percent-encoded, and the
 * rest is percent-decoded, mapped to ASCII and only then tested for being an IPv4 address. That
 * order matters, because escapes and non-ASCII digits can turn into an address during decoding and
 * mapping. The parsers produce numbers and the serialisers write them back, so different spellings
 * of one address end up as the same text. The one piece of shared state is the IDNA instance,
 * created on first use.
 */
#include "support/url/host.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "support/url/ascii_code_points.hpp"
#include "support/url/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace fellgrove::url {

namespace {

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Stricter than the host list above: it adds the remaining C0 controls, DEL and "%". A "%" still
// present after decoding is refused in a domain, whereas the check for opaque hosts lets it pass.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_ascii_hex(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that is_ascii_hex has accepted; anything else would give a meaningless
// number.
int hex_digit(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

// Returns at least one part, so callers may use back() without a check: "" gives one empty part,
// and "a." gives "a" and an empty one. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// One IPv4 part: decimal, "0x" hex or leading-zero octal. Values beyond 32 bits saturate (they
// fail the range checks all the same).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // Reached by a bare "0x", which counts as zero. A lone "0" is too short for either prefix and is
  // read as decimal.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char ch : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(static_cast<unsigned char>(ch))) {
      digit = hex_digit(static_cast<unsigned char>(ch));
    } else if (ch >= '0' && ch <= '9' && (ch - '0') < radix) {
      digit = ch - '0';
    }
    // A digit too large for the radix is an error and does not fall back to decimal: "08" is
    // refused.
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The cap is 2^40 - 1. It keeps the next multiplication far from 64-bit overflow, yet still
    // exceeds the largest limit in parse_ipv4, 2^32, so a capped value is refused there.
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;
  }
  return value;
}

// Decides whether a host must be an IPv4 address, judging by the last part alone and ignoring one
// trailing dot. A yes is binding: "example.09" ends in digits, so parse_host passes it to
// parse_ipv4 and fails with its error instead of keeping it as a domain.
bool ends_in_a_number(std::string_view text) {
  auto parts = split_dots(text);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && ch >= '0' && ch <= '9';
    if (all_digits) return true;
  }
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char ch : last.substr(2)) {
      if (!is_ascii_hex(static_cast<unsigned char>(ch))) return false;
    }
    return true;
  }
  return false;
}

// The instance is opened once, in a thread-safe static initialiser, and kept for the life of the
// process. A failed opening is remembered too: each later call then returns null.
const UIDNA* uts46() {
  // Non-transitional, with the Bidi and ContextJ checks; STD3 rules and DNS lengths off, as
  // browsers map hosts.
  static const UIDNA* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_FAILURE(status) ? nullptr : idna;
  }();
  return instance;
}

// The errors that the checks left off above still report; they do not make a host invalid.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::expected<std::string, HostError> idna_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::unexpected(HostError("IDNA is unavailable"));
  // A first guess at the size. If it is too small, ICU reports the length it needs and the second
  // attempt uses that.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Must be reset for each attempt, because ICU functions return at once when handed a failing
    // status, and the overflow from the first attempt is one.
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                            out.data(), static_cast<int32_t>(out.size()), &info,
                                            &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::unexpected(HostError("domain-to-ASCII"));
    // ICU reports problems with the name itself in info.errors while the status still says
    // success, so both have to be checked.
    if ((static_cast<std::uint32_t>(info.errors) & ~kIgnoredIdnaErrors) != 0) {
      return std::unexpected(HostError("domain-to-ASCII"));
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::unexpected(HostError("domain-to-ASCII"));
}

bool is_ascii_text(std::string_view text) {
  return std::ranges::none_of(text, [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

}  // namespace

std::expected<std::string, HostError> domain_to_ascii(std::string_view domain) {
  std::string ascii;
  if (!is_ascii_text(domain)) {
    auto mapped = idna_to_ascii(domain);
    if (!mapped) return std::unexpected(mapped.error());
    ascii = std::move(*mapped);
  } else {
    // An ASCII domain is its lower case whatever ToASCII would say of it, "xn--" labels that
    // decode to nothing valid included: browsers have always let such hosts through.
    ascii.reserve(domain.size());
    for (char ch : domain) ascii += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  // Mapping can leave nothing, for instance when the domain consists only of ignored characters
  // such as soft hyphens.
  if (ascii.empty()) return std::unexpected(HostError("domain-to-ASCII"));
  // Checked after mapping, since IDNA can produce forbidden ASCII from other characters: the
  // fullwidth solidus U+FF0F becomes "/".
  for (char ch : ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) {
      return std::unexpected(HostError("domain-invalid-code-point"));
    }
  }
  return ascii;
}

// Accepts one to four parts, where the last one fills all bytes the others leave. "192.168.257"
// has three parts, so the last may be up to 65535; 257 fills the low two bytes and the result is
// 192.168.1.1.
std::expected<std::uint32_t, HostError> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  // One trailing dot is allowed. Other empty parts stay in the list and fail as non-numeric.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(HostError("IPv4-too-many-parts"));
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(HostError("IPv4-non-numeric-part"));
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(HostError("IPv4-out-of-range-part"));
  }
  // The last part covers 5 - n bytes: with four parts the limit is 2^8, with one part 2^32.
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected(HostError("IPv4-out-of-range-part"));
  std::uint64_t address = numbers.back();
  // The earlier parts go to the top bytes. They can't overlap the last part, which the limit keeps
  // below them.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// Takes the text between the brackets, already decoded. `piece_index` is the next of the eight
// pieces to fill, and `compress` remembers the index just after "::". Pieces after "::" are first
// stored directly behind it and moved to the end once their number is known.
std::expected<std::array<std::uint16_t, 8>, HostError> parse_ipv6(std::u32string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reading past the end yields a value above U+10FFFF, which no decoded character equals, so
  // looking ahead needs no bounds checks.
  auto c = [&](std::size_t at) -> char32_t { return at < input.size() ? input[at] : 0xFFFFFFFF; };
  constexpr char32_t kEof = 0xFFFFFFFF;
  auto fail = [](const char* why) { return std::unexpected(HostError(why)); };

  if (c(p) == ':') {
    if (c(p + 1) != ':') return fail("IPv6-invalid-compression");
    p += 2;
    // "::" itself takes up one piece, which stays zero; it therefore stands for at least one zero
    // piece.
    ++piece_index;
    compress = piece_index;
  }
  while (c(p) != kEof) {
    if (piece_index == 8) return fail("IPv6-too-many-pieces");
    if (c(p) == ':') {
      if (compress) return fail("IPv6-multiple-compression");
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && c(p) != kEof && is_ascii_hex(c(p))) {
      value = value * 0x10 + static_cast<std::uint32_t>(hex_digit(c(p)));
      ++p;
      ++length;
    }
    if (c(p) == '.') {
      if (length == 0) return fail("IPv4-in-IPv6-invalid-code-point");
      // The digits just read as hex were the first decimal part of an IPv4 tail, so go back and
      // read them again as decimal.
      p -= length;
      // The tail fills two pieces, so at most six may come before it.
      if (piece_index > 6) return fail("IPv4-in-IPv6-too-many-pieces");
      int numbers_seen = 0;
      while (c(p) != kEof) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (c(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("IPv4-in-IPv6-invalid-code-point");
          }
        }
        if (c(p) == kEof || !is_ascii_digit(c(p))) return fail("IPv4-in-IPv6-invalid-code-point");
        while (c(p) != kEof && is_ascii_digit(c(p))) {
          auto number = static_cast<std::uint32_t>(c(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A leading zero is refused here, while parse_ipv4 reads one as octal.
            return fail("IPv4-in-IPv6-invalid-code-point");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail("IPv4-in-IPv6-out-of-range-part");
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail("IPv4-in-IPv6-too-few-parts");
      break;
    }
    if (c(p) == ':') {
      ++p;
      // A single colon must be followed by something; "1:" is refused, while "1::" goes on to the
      // compression branch.
      if (c(p) == kEof) return fail("IPv6-invalid-code-point");
    } else if (c(p) != kEof) {
      return fail("IPv6-invalid-code-point");
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, swapping zeros into their old
    // places. For "::1" the 1 sits at index 1 with compress = 1, so there is one swap, with index
    // 7.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail("IPv6-too-few-pieces");
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i > 0) out += '.';
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  // Starting at 1 keeps a single zero piece from being compressed, and the strict comparison below
  // lets the first of equally long runs win.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // In the middle, the piece before has already written one colon, so one more completes "::";
      // at the start both are needed.
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (piece >> shift) & 0xF;
      // Skips leading zeros but writes the last digit regardless, so a zero piece outside the
      // compressed run reads "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  return out;
}

std::expected<Host, HostError> parse_host(std::string_view input, bool is_opaque) {
  // Brackets are tested before `is_opaque`, so IPv6 hosts are handled alike for both kinds of
  // scheme. "[]" fails in parse_ipv6 with too few pieces.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::unexpected(HostError("IPv6-unclosed"));
    auto inner = utf8::decode(input.substr(1, input.size() - 2));
    if (!inner) return std::unexpected(HostError("IPv6-invalid-code-point"));
    auto address = parse_ipv6(*inner);
    if (!address) return std::unexpected(address.error());
    std::string bracketed(1, '[');
    bracketed.append(serialize_ipv6(*address));
    bracketed.push_back(']');
    return Host{HostKind::Ipv6, std::move(bracketed)};
  }
  if (is_opaque) {
    std::size_t pos = 0;
    // The whole host is checked before encoding begins; utf8::next moves `pos` forward, so it is
    // reset for the second pass.
    while (pos < input.size()) {
      if (is_forbidden_host_code_point(utf8::next(input, pos))) {
        return std::unexpected(HostError("host-invalid-code-point"));
      }
    }
    std::string out;
    pos = 0;
    while (pos < input.size()) append_percent_encoded(out, utf8::next(input, pos), EncodeSet::C0Control);
    return Host{input.empty() ? HostKind::Empty : HostKind::Opaque, std::move(out)};
  }
  // Percent-decoded bytes that are not UTF-8 become U+FFFD, which IDNA then refuses.
  std::string decoded = percent_decode(input);
  std::string domain;
  if (utf8::is_valid(decoded)) {
    domain = std::move(decoded);
  } else {
    std::size_t pos = 0;
    while (pos < decoded.size()) utf8::append(domain, utf8::next(decoded, pos));
  }
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::unexpected(ascii.error());
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    return Host{HostKind::Ipv4, serialize_ipv4(*address)};
  }
  return Host{HostKind::Domain, std::move(*ascii)};
}

}  // namespace fellgrove::url
