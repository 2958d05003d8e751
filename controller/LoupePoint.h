#pragma once
// A point of the full-resolution picture as the loupe maps it from its view; shared by the view
// and the painting tools.

namespace kv {

struct LoupePoint {
  int x = 0, y = 0;
  bool operator==(const LoupePoint&) const = default;
};

}  // namespace kv
