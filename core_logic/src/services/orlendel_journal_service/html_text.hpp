#pragma once
// Rendered HTML of partner posts turned into the plain text the journal stores and shows:
// script and style blocks removed, block tags turned into line breaks, every other tag dropped,
// character references decoded (one pass, so "&amp;lt;" stays "&lt;"), words on a line joined
// by single spaces and runs of blank lines reduced to one, none at either end. Pure functions;
// safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::journal {

std::string html_to_plain_text(std::string_view html);

// Every block from "<tag_name" (a plain search, letter case ignored) to the first
// "</tag_name>" after it removed; an unclosed block cuts the text off where it starts.
// `tag_name` is lower case.
std::string remove_tag_blocks(std::string_view text, std::string_view tag_name);

std::string decode_html_entities(std::string_view text);

// The words of a text: its maximal runs of characters without the Unicode White_Space property.
std::vector<std::string_view> words_of(std::string_view text);
// The words joined by single spaces.
std::string join_words(std::string_view text);

}  // namespace fellgrove::journal
