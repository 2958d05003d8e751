#pragma once
// The camera gradation model: a byte value is a logarithmic encoding of light over G stops,
// optionally with damped highlights. Every exposure-like change (brightening, colour
// correction, black point, vignette, fill light) is a multiplication in the linear domain that
// ToLinear reaches. Doubles throughout: these run once per table entry, never per pixel.
namespace kv {

class Gradation {
 public:
  Gradation() { Set(4.1f, 0.5f); }

  // Stores the two values and derives the constants. A gradation of 0 or below has no model
  // (it would divide by 2^G - 1 = 0) and is taken as the reset value 4.1.
  void Set(float gradation, float lightsDamp);
  float GradationValue() const { return gradation_; }
  float LightsDamp() const { return damp_; }

  double ToLinear(double x) const;
  double FromLinear(double y) const;
  double ToLinearPlain(double x) const;
  double FromLinearPlain(double y) const;

  // Compresses (balance < 0) or spreads (balance > 0) the highlights above `threshold` (0..255)
  // of a linear value q of a channel with exposure gain `gain`.
  double HighlightBalance(double gain, double q, double balance, double threshold) const;

  bool operator==(const Gradation&) const = default;

 private:
  double Bend(double x) const;  // b(x) of the damped pair

  float gradation_ = 4.1f, damp_ = 0.5f;
  double S_ = 0, K_ = 0, A_ = 0, Dq_ = 0, Hc_ = 0;
};

// 2^(1.5 * offset): one unit of Aperture, of a colour slider or of the vignette is 1.5 stops.
double ExposureGain(double offset);

// Raises (strength > 0) or lowers contrast around `position` in a band of `width`; the identity
// at 0 and 1. Display values.
float ContrastCurve(double x, double strength, double position, double width);

}  // namespace kv
