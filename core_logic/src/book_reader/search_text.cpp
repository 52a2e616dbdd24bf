#include "book_reader/search_text.hpp"

#include <algorithm>
#include <cstring>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The position of the first byte from `pos` on that is not ASCII, or the size of `text`.
std::size_t first_non_ascii(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (pos + sizeof(std::uint64_t) <= text.size()) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + pos, sizeof(block));
    if (block & kHighBits) break;
    pos += sizeof(block);
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// Walks `text` word by word (words end at ASCII white space), appending its lowered form to
// `out`; `ascii_capital(offset)` hears of every ASCII capital and `changed_word(at, size, word)` of
// every other word whose lowered form differs, by where it stands in `out`. Runs of ASCII bytes,
// which is nearly all of English prose, are copied and lowered in place.
template <class AsciiCapital, class ChangedWord>
void lower_words(std::string_view text, std::string& out, AsciiCapital&& ascii_capital, ChangedWord&& changed_word) {
  out.reserve(out.size() + text.size());
  std::size_t pos = 0;  // at the start of a word or of the white space before one
  while (pos < text.size()) {
    const std::size_t other = first_non_ascii(text, pos);
    // The ASCII words before the word that holds the first other byte (all of them when none does).
    std::size_t word = other;
    if (other < text.size()) {
      while (word > pos && !is_ascii_space(static_cast<unsigned char>(text[word - 1]))) --word;
    }
    const std::size_t at = out.size();
    out.append(text.substr(pos, word - pos));
    for (std::size_t i = at; i < out.size(); ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') {
        out[i] = static_cast<char>(out[i] - 'A' + 'a');
        ascii_capital(i);
      }
    }
    if (word == text.size()) break;
    std::size_t end = other;
    while (end < text.size() && !is_ascii_space(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view original = text.substr(word, end - word);
    const std::size_t word_at = out.size();
    out += text::unicode_lowercase(original);
    if (std::string_view(out).substr(word_at) != original) changed_word(word_at, out.size() - word_at, original);
    pos = end;
  }
}

}  // namespace

std::string search_lowercase(std::string_view text) {
  std::string out;
  lower_words(text, out, [](std::size_t) {}, [](std::size_t, std::size_t, std::string_view) {});
  return out;
}

LoweredText::LoweredText(std::string_view text) {
  lower_words(
      text, lowered_, [&](std::size_t at) { capitals_.push_back(static_cast<std::uint32_t>(at)); },
      [&](std::size_t at, std::size_t size, std::string_view word) {
        words_.push_back(Word{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size), std::string(word)});
      });
  lowered_.shrink_to_fit();
  capitals_.shrink_to_fit();
  words_.shrink_to_fit();
}

std::string LoweredText::original(std::size_t begin, std::size_t end) const {
  std::string out = lowered_.substr(begin, end - begin);
  for (auto it = std::lower_bound(capitals_.begin(), capitals_.end(), begin); it != capitals_.end() && *it < end; ++it) {
    out[*it - begin] = static_cast<char>(out[*it - begin] - 'a' + 'A');
  }
  // Back to front, so the offsets of the words still to come stay as they were.
  const auto first = std::lower_bound(words_.begin(), words_.end(), begin,
                                      [](const Word& word, std::size_t at) { return word.at < at; });
  auto last = first;
  while (last != words_.end() && last->at < end) ++last;
  for (auto it = last; it != first;) {
    --it;
    out.replace(it->at - begin, it->lowered_size, it->original);
  }
  return out;
}

std::size_t LoweredText::held_bytes() const {
  std::size_t bytes = sizeof(*this) + lowered_.capacity() + capitals_.capacity() * sizeof(std::uint32_t) +
                      words_.capacity() * sizeof(Word);
  for (const Word& word : words_) bytes += word.original.capacity();
  return bytes;
}

std::vector<std::size_t> paragraph_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t split = text.find("\n\n"); split != std::string_view::npos; split = text.find("\n\n", split + 2)) {
    starts.push_back(split + 2);
  }
  return starts;
}

std::string_view paragraph_at(std::string_view text, std::span<const std::size_t> starts, std::size_t index) {
  const std::size_t end = index + 1 < starts.size() ? starts[index + 1] - 2 : text.size();
  return text.substr(starts[index], end - starts[index]);
}

std::size_t matching_paragraph(std::string_view lowered_text, std::span<const std::size_t> starts,
                               std::string_view needle, std::size_t first_match) {
  constexpr auto npos = std::string_view::npos;
  std::size_t match = first_match;
  std::size_t from = 0;  // no paragraph before this one holds the needle
  while (match != npos) {
    // The paragraph in which this occurrence starts.
    const std::size_t index =
        static_cast<std::size_t>(std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(from), starts.end(),
                                                  match) - starts.begin()) - 1;
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] - 2 : lowered_text.size();
    if (match + needle.size() <= end) return index;
    // It runs past this paragraph's end (or starts in the break), and so does every later
    // occurrence that starts here: look on from the next paragraph.
    if (index + 1 == starts.size()) break;
    from = index + 1;
    match = lowered_text.find(needle, starts[from]);
  }
  return npos;
}

std::string collapse_snippet(std::string_view paragraph) {
  std::string out;
  out.reserve(std::min(paragraph.size(), kSnippetMaxChars * 4 + 3));
  std::size_t chars = 0;
  bool pending_space = false;
  // Appends `count` characters held in `bytes`; false once the snippet is full and more follows.
  auto emit = [&](std::string_view bytes, std::size_t count) {
    if (pending_space) {
      if (chars == kSnippetMaxChars) return false;
      out.push_back(' ');
      ++chars;
      pending_space = false;
    }
    if (chars + count > kSnippetMaxChars) {
      out.append(bytes.substr(0, kSnippetMaxChars - chars));  // only ASCII runs hold more than one
      return false;
    }
    out.append(bytes);
    chars += count;
    return true;
  };
  std::size_t pos = 0;
  while (pos < paragraph.size()) {
    const std::size_t at = pos;
    const auto byte = static_cast<unsigned char>(paragraph[pos]);
    bool more = true;
    if (byte < 0x80) {
      // ASCII needs no decoding, and its white space is exactly the ASCII spaces and controls.
      if (is_ascii_space(byte)) {
        pending_space = !out.empty();
        ++pos;
        continue;
      }
      while (pos < paragraph.size() && static_cast<unsigned char>(paragraph[pos]) < 0x80 &&
             !is_ascii_space(static_cast<unsigned char>(paragraph[pos]))) {
        ++pos;
      }
      more = emit(paragraph.substr(at, pos - at), pos - at);
    } else if (text::is_white_space(utf8::next(paragraph, pos))) {
      pending_space = !out.empty();
      continue;
    } else {
      more = emit(paragraph.substr(at, pos - at), 1);
    }
    if (!more) return out + "...";
  }
  return out;
}

}  // namespace fellgrove
