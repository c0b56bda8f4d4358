#pragma once
// Renderers paint the text screen model somewhere. The headless one paints nothing.

#include "pc/text_screen.h"

namespace pc {

class Renderer {
 public:
  virtual ~Renderer() = default;
  // Paints what changed since the last call.
  virtual void Present(const TextScreen&) {}
  // Gives the terminal back as it was; called on every way out.
  virtual void Restore() {}
};

using HeadlessRenderer = Renderer;

}  // namespace pc
