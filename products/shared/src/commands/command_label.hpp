#pragma once
// A command's activity label as its row writes it: plain text with placeholders, "{key}" for an
// argument's value and "{key?yes|no}" for one of two texts as a boolean argument is true or false
// ("|no" may be left out: nothing for false). A "{" without a later "}" is plain text. Read by
// the call, which fills the label in, and by the registry, which checks every placeholder
// against the row's arguments, so the two never read a label differently. Pure functions.

#include <string_view>

namespace solvenar {

struct LabelPlaceholder {
  std::string_view key;
  bool choice = false;          // "{key?yes|no}"
  std::string_view if_true{};   // a choice's texts
  std::string_view if_false{};
};

// Calls `on_text(std::string_view)` for each run of plain text and
// `on_placeholder(const LabelPlaceholder&)` for each placeholder, in the label's order.
template <class OnText, class OnPlaceholder>
void read_command_label(std::string_view label, OnText&& on_text, OnPlaceholder&& on_placeholder) {
  while (!label.empty()) {
    const auto open = label.find('{');
    const auto close = open == std::string_view::npos ? open : label.find('}', open);
    if (close == std::string_view::npos) {
      on_text(label);
      return;
    }
    if (open > 0) on_text(label.substr(0, open));
    LabelPlaceholder placeholder{.key = label.substr(open + 1, close - open - 1)};
    if (const auto mark = placeholder.key.find('?'); mark != std::string_view::npos) {
      const std::string_view choices = placeholder.key.substr(mark + 1);
      const auto bar = choices.find('|');
      placeholder.key = placeholder.key.substr(0, mark);
      placeholder.choice = true;
      placeholder.if_true = choices.substr(0, bar);
      if (bar != std::string_view::npos) placeholder.if_false = choices.substr(bar + 1);
    }
    on_placeholder(placeholder);
    label.remove_prefix(close + 1);
  }
}

}  // namespace solvenar
