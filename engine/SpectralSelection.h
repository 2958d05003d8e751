#pragma once
// Spectral selection: changes lightness, saturation and hue of one hue range, with a smooth
// weight over hue held in a table.
#include <array>

namespace kv {

struct SpectralParams {
  float hue = 180;    // HSL degrees
  int width = 36;     // HSL degrees
  int shift = 0;      // HSL degrees
  float sat = 1, light = 1;
  bool invert = false;
  bool showSelection = false;
};

class SpectralSelection {
 public:
  static constexpr int kTableSize = 10001;
  using WeightTable = std::array<float, kTableSize>;

  // Fills `table` (the engine's HueWeightTable) and derives the per-pixel constants.
  SpectralSelection(const SpectralParams& params, WeightTable& table);

  float Weight(float hueTurns) const;
  void Apply(float& r, float& g, float& b) const;

  double Centre() const { return centre_; }
  double HalfWidth() const { return halfWidth_; }
  double Shift() const { return shift_; }

 private:
  const WeightTable& table_;
  double centre_ = 0, halfWidth_ = 0, shift_ = 0;
  float lightChange_ = 0, satChange_ = 0;
  bool show_ = false;
};

// The hue of the hue/chroma model, in turns, of the HSL colour (hue, 1, 0.5).
double HueTurnsOfHslHue(double hue);

}  // namespace kv
