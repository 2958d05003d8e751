#pragma once
// Saturation in its four modes and the colour control that keeps colour corrections from
// tinting near-white highlights.
#include <array>
#include <cstdint>

namespace kv {

// Per-sector saturation: set A (red, yellow-green, turquoise, blue-lilac) on the Cr/Cb axes,
// set B (orange, green, sky blue, magenta) on the axes turned by 45 degrees.
class TRainbowSaturation {
 public:
  TRainbowSaturation(float red, float yellowGreen, float turquoise, float blueLilac, float orange,
                     float green, float skyBlue, float magenta);
  void Apply(float& r, float& g, float& b) const;

  bool SetA() const { return setA_; }
  bool SetB() const { return setB_; }
  // red, yellow-green, turquoise, blue-lilac, orange, green, sky blue, magenta
  std::array<float, 8> Factors() const {
    return {red_, yellowGreen_, turquoise_, blueLilac_, orange_, green_, skyBlue_, magenta_};
  }

 private:
  float red_, yellowGreen_, turquoise_, blueLilac_;
  float orange_, green_, skyBlue_, magenta_;
  bool setA_, setB_;
};

// The saturation increase for a factor above 1: mode 0 multiplies the HSL saturation; mode 1
// ("balanciert") raises weak colours more than strong ones, spares skin hues and undoes half of
// the luma change.
void IncreaseSaturation(float& r, float& g, float& b, float factor, bool balanced);

struct ColourControl {
  float red = 0, green = 0, blue = 0;  // the colour corrections
  // Desaturates a pixel whose original bytes were near clipping in the channels the correction
  // lowered relative to the strongest one, so that white stays white.
  void Apply(uint8_t origR, uint8_t origG, uint8_t origB, float& r, float& g, float& b) const;
};

}  // namespace kv
