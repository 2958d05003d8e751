#include "engine/Gradation.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {
const double kLn10 = std::log(10.0);
}

void Gradation::Set(float gradation, float lightsDamp) {
  // Above this the curve's powers of ten leave the range of double; a file's value is held here.
  constexpr float kMaxGradation = 100.0f;
  gradation_ = gradation > 0.0f ? std::min(gradation, kMaxGradation) : 4.1f;
  damp_ = std::clamp(lightsDamp, 0.0f, 1.0f);
  const double g = gradation_;
  const double d = damp_;
  S_ = g * std::log(2.0) / kLn10;
  K_ = 1.0 / (std::pow(10.0, S_) - 1.0);
  A_ = std::pow(2.0, d) - 1.0;
  Dq_ = std::clamp(4.0 / 3.0 - d, 0.5, 1.0);
  Hc_ = std::log(1.0 / ((1.0 + A_) * K_) + 1.0) / kLn10;
}

double Gradation::Bend(double x) const { return (std::pow(10.0, Hc_ * x) - 1.0) * K_; }

double Gradation::ToLinear(double x) const {
  const double b = Bend(x);
  if (x >= 1.0) return b * (A_ + 1.0);
  const double c = b * A_;
  const double e = c * Dq_;
  if (e > 0.0) {
    const double c2 = c * (1.0 - Dq_) - 1.0;
    return (-c2 - std::sqrt(c2 * c2 - 4.0 * e * b)) / (2.0 * e);
  }
  return b / (1.0 - c);
}

double Gradation::FromLinear(double y) const {
  const double t = y >= 1.0 ? 1.0 : y * ((y - 1.0) * Dq_ + 1.0);
  return std::log(y / ((A_ * t + 1.0) * K_) + 1.0) / (kLn10 * Hc_);
}

double Gradation::ToLinearPlain(double x) const { return (std::pow(10.0, S_ * x) - 1.0) * K_; }

double Gradation::FromLinearPlain(double y) const { return std::log(y / K_ + 1.0) / (kLn10 * S_); }

double Gradation::HighlightBalance(double gain, double q, double balance, double threshold) const {
  const double t = threshold / 255.0;
  const double w = 12.0 / 255.0;
  const double c = FromLinearPlain(q);
  if (t - w >= c) return q;
  const double g = balance >= 0.0 ? 1.0 - gain * balance / 2.0 : 1.0 - balance * gain;
  double h = FromLinearPlain(std::max(g, 0.01));
  if (h - t < 0.01) h = t + 0.01;
  const double m = (1.0 - t) / (h - t);
  const double l = c < t + w ? (t - w) + (c - t + w) * (m + 1.0) / 2.0 : t + (c - t) * m;
  return ToLinearPlain(std::max(l, 0.0));
}

// Offsets from a file are held where the gain stays a finite number (2^(1.5 x 400)).
double ExposureGain(double offset) { return std::pow(2.0, 1.5 * std::clamp(offset, -400.0, 400.0)); }

float ContrastCurve(double x, double strength, double position, double width) {
  // At the position itself the curve leaves x as it is (its limit; 0/0 with a band of no
  // width), and a position at an end of the range leaves the far side unchanged (x/0 otherwise).
  if (x == position || !(width != 0)) return static_cast<float>(x);
  double g = std::atan((x - position) / width) * 0.6366197629629 * width;
  if (x < position) g = position > 0 ? g * x / position : 0.0;
  else g = position < 1 ? g * (1.0 - x) / (1.0 - position) : 0.0;
  return static_cast<float>(x + strength * g);
}

}  // namespace kv
