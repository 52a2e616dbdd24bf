#pragma once
// How the window tells its page that it draws without the compositor (no graphics device): a
// script, run before the page's own, that marks the root element with
// data-compositor="off". Backdrop blurs are not drawn then, so the page gives the panels that
// are see-through behind one an opaque colour; otherwise the text behind them would show.

#include <string>

namespace solvenar {

inline constexpr const char* kUncompositedMarkAttribute = "data-compositor";

// The script that sets the mark; empty when the page is drawn with the compositor.
std::string page_drawing_script(bool composited);

}  // namespace solvenar
