#include "shell/rendering/page_drawing.hpp"

#include <fmt/format.h>

namespace solvenar {

std::string page_drawing_script(bool composited) {
  if (composited) return {};
  // Marks the root as soon as it exists (a script at document start may run before it does).
  return fmt::format(R"JS((() => {{
  const mark = () => document.documentElement.setAttribute('{}', 'off');
  if (document.documentElement) return mark();
  new MutationObserver((_, watch) => {{
    if (!document.documentElement) return;
    watch.disconnect();
    mark();
  }}).observe(document, {{ childList: true }});
}})();)JS",
                     kUncompositedMarkAttribute);
}

}  // namespace solvenar
