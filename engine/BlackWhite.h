#pragma once
// Black-and-white conversion with a channel mix, and toning of its shadows and highlights.
namespace kv {

struct BlackWhiteParams {
  float mixRed = 0, mixGreen = 0, mixBlue = 0, mixStrength = 1;
  float toneBlackHue = 0, toneWhiteHue = 0, toneBlackSat = 0, toneWhiteSat = 0;
};

// The derived constants of a conversion, for the batch form in ColourRows.
struct BlackWhiteTerms {
  float wR = 0, wG = 0, wB = 0, norm = 0;
  float blackSat = 0, whiteSat = 0;
  float kB[3] = {1, 1, 1}, kW[3] = {1, 1, 1};
};

class BlackWhite {
 public:
  explicit BlackWhite(const BlackWhiteParams& p);
  // The conversion is on when the effective weights sum above 0 (mix row "Aus" switches it off).
  bool Active() const { return sum_ > 0.0f; }
  // The grey value of the mix, before toning.
  float Grey(float r, float g, float b) const { return (wR_ * r + wG_ * g + wB_ * b) * norm_; }
  void Apply(float& r, float& g, float& b) const;

  float WeightRed() const { return wR_; }
  float WeightGreen() const { return wG_; }
  float WeightBlue() const { return wB_; }
  BlackWhiteTerms Terms() const {
    return {wR_, wG_, wB_, norm_, blackSat_, whiteSat_, {kB_[0], kB_[1], kB_[2]}, {kW_[0], kW_[1], kW_[2]}};
  }

 private:
  float wR_ = 0, wG_ = 0, wB_ = 0, sum_ = 0, norm_ = 0;
  float blackSat_ = 0, whiteSat_ = 0;
  float kB_[3] = {1, 1, 1}, kW_[3] = {1, 1, 1};
};

}  // namespace kv
