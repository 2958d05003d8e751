/*
 * Proposes aperture, black point and contrast from the summed input histogram, and colour
 * corrections from measured spots. AutoTone finds a top t and a bottom b by decaying cumulative
 * searches over 256 bins. Variant 1 first estimates a contrast amount from the histogram's valley
 * and peak, remaps the bins through ContrastGains and searches the remapped copy. The top then
 * gives the aperture through the gradation, and the bottom gives the black point. The balance
 * functions turn measured RGB into per-channel units of 2^1.5 in linear value.
 */
#include "engine/AutoTone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

using Bins = std::array<double, 256>;

long Round(double v) { return std::lrint(v); }

// Counts down from 255 - f with a decaying accumulator; the first value whose accumulated count
// reaches `count`, or -1. Near the top it is pushed further out by its distance to 255 - 2f.
int TopSearch(const Bins& h, double count, int f, double decay) {
  double acc = 0;
  int v = 255 - f;
  for (; v >= 0; --v) {
    // The accumulator is rounded to whole counts before each new bin is added, so counts far from
    // the current value fade out.
    acc = static_cast<double>(Round(acc * decay)) + h[size_t(v)];
    if (acc >= count) break;
  }
  // With f = 4 the limit is 247: a found v of 250 becomes 253. If the count is never reached, v
  // stays −1.
  if (255 - 2 * f < v) v = v + (v - (255 - 2 * f));
  return v;
}

int BottomSearch(const Bins& h, double count, double decay) {
  double acc = 0;
  for (int u = 0; u <= 255; ++u) {
    acc = static_cast<double>(Round(acc * decay)) + h[size_t(u)];
    if (acc >= count) return u;
  }
  // 256 means the count was never reached, so any top value is rejected.
  return 256;
}

double Sum(const Bins& h, int from, int to) {
  double s = 0;
  for (int i = std::max(from, 0); i <= std::min(to, 255); ++i) s += h[size_t(i)];
  return s;
}

// The contrast amount of variant 1 from the valley and the peak of the histogram; empty when
// the histogram has no range.
bool EstimateContrast(const Bins& h, double topCount, double bottomCount, int f, double decay,
                      double bottomDecay, double& c) {
  const int v = TopSearch(h, topCount, f, decay);
  const int u = BottomSearch(h, bottomCount, bottomDecay);
  if (u >= v) return false;
  const double sum = Sum(h, u, v);
  if (sum <= 0) return false;
  const int span = v - u;
  const int n = static_cast<int>(Round(0.3 * span));
  double r = std::numeric_limits<double>::max();
  for (int start = u; start <= v - n + 1; ++start) r = std::min(r, Sum(h, start, start + n - 1));
  if (r == std::numeric_limits<double>::max()) r = 0;
  // The valley is the emptiest window of 30 % of the span, clamped to 1.8 %–18 % of the counts. A
  // valley at 1.8 % gives a factor of 1 in c, and one at 18 % gives 0.
  r = std::clamp(r, static_cast<double>(Round(0.018 * sum)), static_cast<double>(Round(0.18 * sum)));
  const int n2 = static_cast<int>(Round(0.25 * span));
  const int end = v - static_cast<int>(Round(0.09 * span));
  double p = 0;
  // The peak is the fullest window of 25 % of the span, searched from 18 % above u to 9 % below v.
  // Its share from 42.5 % to 70 % maps to a factor from 1 to 0.
  for (int start = static_cast<int>(Round(0.18 * span)) + u; start + n2 - 1 <= end; ++start)
    p = std::max(p, Sum(h, start, start + n2 - 1));
  p = std::clamp(p, static_cast<double>(Round(0.425 * sum)), static_cast<double>(Round(0.7 * sum)));
  c = (1.0 - (r - 0.018 * sum) / (0.162 * sum)) * (1.0 - (p - 0.425 * sum) / (0.275 * sum));
  // c = 1 gives 0.10 and c = 0.5 gives 0.06.
  c = static_cast<double>(Round(8.0 * c)) / 100.0 + 0.02;
  return true;
}

}  // namespace

AutoToneProposal AutoTone(const THistograms& histograms, const Gradation& gradation, int variant) {
  AutoToneProposal result;
  // Index 256 is taken as the total count; with no counts, nothing is proposed.
  const double n = histograms.InSum[256];
  if (n <= 0) return result;
  Bins h{};
  for (size_t i = 0; i < 256; ++i) h[i] = histograms.InSum[i];
  // For a total of 1,000,000 the thresholds are 1200 at the top and 2700 at the bottom.
  double topCount = static_cast<double>(Round(0.0004 * 3 * n));
  const double bottomCount = static_cast<double>(Round(0.0009 * 3 * n));
  const bool even = variant % 2 == 0;
  int f = 0;
  double decay = 0.9, bottomDecay = 0.84;
  if (even) {
    const double s = Sum(h, 250, 255);
    // A 1 % share in bins 250..255 gives ⁴√60 ≈ 2.78, rounded to 3, so f = 7. 0.7056 is 0.84².
    f = static_cast<int>(Round(std::sqrt(std::sqrt(s / n * 6000.0)))) + 4;
    decay = std::pow(0.9, 0.1 * f + 1.0);
    bottomDecay = 0.7056;
  }
  int t = 0, b = 0, it = 0;
  double c = 0;
  while (true) {
    Bins wk = h;
    c = 0;
    if (!even) {
      if (!EstimateContrast(h, topCount, bottomCount, f, decay, bottomDecay, c)) return result;
      const auto gains = ContrastGains(histograms.InSum, c);
      wk.fill(0);
      for (int v = 0; v <= 255; ++v)
        // The remapped bin can round to 256 when the top weights are tiny: those are the
        // brightest pixels, so they count into the top bin.
        wk[size_t(std::min<long>(Round(v * static_cast<double>(gains[size_t(v)])), 255))] += h[size_t(v)];
    }
    // Variant 2 keeps c at 0, so it never proposes luma mode.
    result.lumaMode = c >= 0.025;
    t = TopSearch(wk, topCount, f, decay);
    b = BottomSearch(wk, bottomCount, bottomDecay);
    if (b >= t) return result;
    const double sum = Sum(wk, b, t - f);
    const int q = (t - f - b) / 4;
    const double top = Sum(wk, t - f - q + 1, t - f);
    topCount = static_cast<double>(Round(1.414 * topCount));
    ++it;
    // Variant 1 has f = 0, so it makes at most two rounds. Otherwise the loop stops once the top
    // quarter below t − f holds more than 2.5 % of the counts between b and t − f.
    if (it > f / 3 + 1) break;
    if (!(top <= static_cast<double>(Round(0.025 * sum)))) break;
  }
  t = std::min(t + 2, 255);
  const double a = gradation.ToLinearPlain(t / 255.0);
  double ap = 0;
  if (a > 0) {
    // A linear value of 0.25 gives 2 / 1.5 = 1.33, truncated to 1.3.
    ap = std::log(1.0 / a) / std::log(2.0) / 1.5;
    ap = std::trunc(10.0 * ap) / 10.0;
    ap = std::min(ap, 3.0);
  }
  const double k = gradation.FromLinear(gradation.ToLinear(4.0 / 255.0) / std::pow(2.0, 1.5 * ap));
  result.proposed = true;
  result.aperture = ap;
  // The bottom is reduced by the byte value that 4/255 keeps after the linear value is divided by
  // 2^(1.5 ap). The result is clamped to 0..128.
  result.black = static_cast<int>(std::clamp<long>(b - Round(255.0 * k), 0, 128));
  result.contrast = even ? 0.0 : c;
  return result;
}

namespace {
double StopsBetween(const Gradation& grad, double target, double measured) {
  return std::log(grad.ToLinear(target) / grad.ToLinear(measured)) / std::log(2.0) / 1.5;
}
}  // namespace

std::array<double, 3> NeutralBalance(const Gradation& gradation, double r, double g, double b) {
  // Values below 1 count as 1.
  r = std::max(r, 1.0);
  g = std::max(g, 1.0);
  b = std::max(b, 1.0);
  const double m = (r + g + b) / 3.0 / 255.0;
  return {StopsBetween(gradation, m, r / 255.0), StopsBetween(gradation, m, g / 255.0),
          StopsBetween(gradation, m, b / 255.0)};
}

std::array<double, 3> SkinBalance(const Gradation& gradation, double r, double g, double b) {
  // The reference skin tone in bytes: 193, 149, 129.
  const double reference[3] = {193 / 255.0, 149 / 255.0, 129 / 255.0};
  const double measured[3] = {r, g, b};
  std::array<double, 3> c{};
  for (size_t i = 0; i < 3; ++i)
    c[i] = StopsBetween(gradation, reference[i], std::max(measured[i], 1.0) / 255.0);
  const double mean = (c[0] + c[1] + c[2]) / 3.0;
  for (double& v : c) v -= mean;  // only the colour changes, not the brightness
  return c;
}

}  // namespace kv
