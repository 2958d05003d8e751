#pragma once
// The image engine: turns a 24-bit picture and a filter set into the processed picture through
// table-driven tone and colour stages. Every consumer owns its own object.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Bitmap.h"
#include "engine/AlignmentRecord.h"
#include "engine/Frame.h"
#include "engine/Grain.h"
#include "engine/MaskFunctions.h"
#include "engine/Masks.h"
#include "engine/PictureInfo.h"
#include "engine/ProcessParams.h"
#include "engine/SpectralSelection.h"
#include "engine/Vignette.h"
#include "filter/FilterSet.h"

namespace kv {

// The stage argument cuts the pipeline short; each stage includes the ones below it.
enum ProcessStage : int {
  kStageIdentity = 0,
  kStageContrastGain = 1,   // contrast-adjustment gain and the tone-curve framework
  kStageBlackPoints = 2,
  kStageExposure = 3,       // brightening, colour correction, vignette, graduated filter
  kStageHighlightsMids = 4,
  kStageContrastCurve = 5,
  kStageMasks = 6,          // fill light and lights
  kStageClarity = 7,
  kStageSpectral = 8,
  kStageColour = 9,         // colour control, saturation, black-and-white and toning
  kStageHistograms = 10,    // everything, and the output histograms
};

// Eight blocks of 256 bins plus one spare entry.
struct THistograms {
  using Bins = std::array<uint32_t, 257>;
  Bins InSum{}, OutSum{}, InR{}, InG{}, InB{}, OutR{}, OutG{}, OutB{};
  bool operator==(const THistograms&) const = default;
};

// The contrast adjustment: a gain per input value that moves the histogram of `inSum` towards
// equalisation by the amount x (0 gives all 1).
std::array<float, 256> ContrastGains(const THistograms::Bins& inSum, double x);

class TProcess {
 public:
  static constexpr int kLevels = kVignetteLevels;
  static constexpr int kTableSize = 3 * kLevels * 256;

  TProcess();  // all parameters zero, caches reset

  TProcessParams& Params() { return params_; }
  const TProcessParams& Params() const { return params_; }
  const OpticalCentre& Centre() const { return centre_; }
  void SetOpticalCentre(const OpticalCentre& centre) { centre_ = centre; }
  const THistograms& Histograms() const { return histograms_; }
  // The current alignment: the panel edits it, an applied alignment change puts its own here.
  TEntzerrParameter& AlignmentRecord() { return alignment_; }
  const TEntzerrParameter& AlignmentRecord() const { return alignment_; }

  void ResetCaches();
  void LoadFromFilterSet(const TFilterSet& set);
  void LoadFromPartialFilterSet(const TFilterSet& set);
  // Copies parameters, optical centre and histograms, then scales the centre by f.
  void AssignFrom(const TProcess& other, double f);

  void SetCentre(int width, int height, int vertMode, bool resetDislocation);
  void ScaleCentre(double f);
  void TurnCentre(bool clockwise, int width, int height);
  // A crop moves the picture's origin; the optical centre stays on the same content.
  void ShiftCentre(int dx, int dy);
  // A mirror exchanges left and right (leftRight) or top and bottom of a width x height picture.
  void MirrorCentre(bool leftRight, int width, int height);

  void CountHistograms(const Bitmap& bitmap, bool input);
  // Runs the pipeline over `rect` of `bitmap` in place, up to `lastStage`. The output histograms
  // count `rect` alone, or are added to when `addToHistograms` is set (a picture processed in
  // bands counts as a whole).
  void Process(Bitmap& bitmap, Rect rect, int lastStage, bool addToHistograms = false);
  // Builds the masks the pipeline will need up to `lastStage` from the whole of `bitmap`, so that
  // a later Process of any part of a picture of that size blends by the same masks as a Process
  // of the whole picture would (the loupe renders parts).
  void PrepareMasks(const Bitmap& bitmap, int lastStage);
  // Whether the pipeline up to `lastStage` reads more of the picture than the pixel at hand
  // before its loop: masks, clarity planes, the aberration correction, or the input histograms
  // for the contrast adjustment. Without any, rows can be processed as they arrive.
  bool NeedsWholePictureFirst(int lastStage) const;
  // Root mean square of each channel (red, green, blue; byte scale) over the 5 x 5 block around
  // (x, y), processed up to `lastStage`; the bitmap is left unchanged.
  std::array<double, 3> ProbePixel(Bitmap& bitmap, int lastStage, int x, int y);

  // Stages that act on the whole picture outside the pixel loop. They keep their place in the
  // calling orders; each does nothing until it is built.
  void CorrectAberration(Bitmap& bitmap, Rect rect);
  void Smooth(Bitmap& bitmap);
  void Sharpen(Bitmap& bitmap);
  void AddGrain(Bitmap& bitmap, Rect rect);
  // Builds the grain tile that AddGrain on a picture of this size will use, ahead of it; it
  // touches nothing that Process does, so it may run beside it.
  void PrepareGrain(int width, int height);
  void DrawFrame(Bitmap& bitmap);

  // Finishing stages and views outside Process.cpp: Frame.cpp, Caption.cpp, Aberration.cpp.
  int FrameBorder(const Bitmap& bitmap) const;
  TFrameLayout FrameLayout(const Bitmap& bitmap) const;
  // The caption text or the watermark; throws FontTextError for a malformed TextFont and
  // std::runtime_error without a QGuiApplication.
  void DrawCaption(Bitmap& bitmap, const TPictureInfo& info) const;
  // The aberration view of `rect` for the red (or blue) correction; display and source share
  // coordinates.
  void ShowAberration(Bitmap& display, const Rect& rect, const Bitmap& source, bool red) const;
  // The cached grain tile and how often it was built (cache behaviour in tests).
  const GrainTile& GrainCache() const { return grain_; }
  int GrainBuilds() const { return grainBuilds_; }

  // Tables of the last Process, for read-outs and tests: [channel][level][value].
  float CurveValue(int channel, int level, int value) const {
    return tables_.curve[Index(channel, level, value)];
  }
  float ExposureValue(int channel, int level, int value) const {
    return tables_.exposure[Index(channel, level, value)];
  }
  float LumaValue(int level, int value) const { return tables_.luma[static_cast<size_t>(level * 256 + value)]; }
  const std::array<float, 256>& ContrastGainTable() const { return contrastGain_; }
  int LevelCount() const { return levels_; }

  // Builds the tables for stage `stage`; Process calls it first.
  void BuildTables(int stage);

  // The cached masks, for tests and the mask display.
  const Plane16& ShadowMask() const { return shadowMask_; }
  const Plane8& HaloMask() const { return haloMask_; }
  const Plane8& ClarityBase() const { return clarityBase_; }
  const Plane8& ClarityGainPlane() const { return clarityGain_; }
  // How often the masks were built since the object was created (cache behaviour in tests).
  int MaskBuilds() const { return maskBuilds_; }
  int ClarityBuilds() const { return clarityBuilds_; }

 private:
  static size_t Index(int c, int j, int i) { return static_cast<size_t>((c * kLevels + j) * 256 + i); }
  void BuildLevel(int stage, int level, const double black[3], double k, double o);
  void BuildContrastGainTable();
  struct MaskUse {
    bool clarityOn = false, fillOn = false, lightsOn = false, masksOn = false;
    float haloWeight = 0;
  };
  MaskUse MasksNeeded(int stage) const;
  // Builds the masks that `use` needs from `bitmap` over `rect` unless the cached ones cover it.
  void BuildMasks(const Bitmap& bitmap, const Rect& rect, const MaskUse& use);

  struct Tables {
    std::vector<float> curve, exposure, fill, fillColour, lights, lightsColour;  // [3][64][256]
    std::vector<float> luma;                                                   // [64][256]
  };

  TProcessParams params_;
  OpticalCentre centre_;
  THistograms histograms_;
  TEntzerrParameter alignment_;
  Tables tables_;
  int levels_ = 1;
  std::array<float, 256> contrastGain_{};
  double contrastGainKey_ = 0;
  SpectralSelection::WeightTable hueWeights_{};

  // Masks and their cache keys: valid for the same source picture only, so owners call
  // ResetCaches whenever the picture fed to Process changes.
  Plane16 shadowMask_;
  Plane8 haloMask_;
  MaskScratch maskScratch_;  // working planes of the mask builds, kept for the next one
  int maskResolution_ = 0, maskMode_ = 0;
  Rect maskRect_;
  Plane8 clarityBase_, clarityGain_;
  double clarityConstants_[2] = {0.5, 0.5};  // fixed: blur 120, texture multiplier 7
  double cachedClarityConstants_[2] = {0, 0};
  Rect clarityRect_;
  int maskBuilds_ = 0, clarityBuilds_ = 0;

  // The grain tile, keyed on its radius and scale.
  GrainTile grain_;
  int grainBuilds_ = 0;
};

}  // namespace kv
