/*
 * Computes the view's zoom steps and builds the status-bar and caption texts from plain numbers,
 * paths and the EXIF report, without touching widgets. ZoomLarger and ZoomSmaller walk powers of
 * √2 with the tolerance kSame, so a factor reached by repeated float steps still counts as its
 * level. SizeStatusText calls AspectTag to add a named ratio when one matches.
 */
#include "controller/ViewTexts.h"

#include <cmath>

namespace kv {

namespace {
constexpr float kSqrt2 = 1.41421356f;
// Factors that differ by less than this are one zoom level (float steps of √2 never meet exactly).
constexpr float kSame = 1e-4f;
}  // namespace

std::optional<float> ZoomLarger(float faktor) {
  // The negated test also turns away NaN. Factors at or within kSame of 1 get no step.
  if (!(faktor > 1.0f + kSame)) return std::nullopt;
  float level = 1.0f;
  while (level * kSqrt2 < faktor * (1.0f - kSame)) level *= kSqrt2;
  return level;
}

std::optional<float> ZoomSmaller(float faktor, float fit) {
  // A fit of 0 or less skips this limit.
  if (fit > 0 && faktor / fit >= 8.0f - kSame) return std::nullopt;
  float level = 32.0f;
  if (!(level > faktor * (1.0f + kSame))) return std::nullopt;
  while (level / kSqrt2 > faktor * (1.0f + kSame)) level /= kSqrt2;
  return std::max(level, 1.0f);
}

float FixedZoomFaktor(int level) {
  if (level <= 0) return 1.0f;
  // Levels above 6 clamp to √2^6 = 8. Level 2 gives 2.
  return std::pow(kSqrt2, static_cast<float>(std::min(level, kFixedZoomLevels - 1)));
}

std::string AspectTag(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  struct Row { int k; const char* landscape; const char* portrait; };
  static constexpr Row kTags[] = {
      {53, "4:3", "3:4"},   {60, "3:2", "2:3"},       {80, "2:1", "1:2"},       {40, "1:1", "1:1"},
      {50, "5:4", "4:5"},   {67, "5:3", "3:5"},       {100, "5:2", "2:5"},      {71, "16:9", "9:16"},
      {55, "18:13", "13:18"}, {65, "golden", "golden"}, {57, "DIN", "DIN"},
  };
  const int longer = std::max(width, height), shorter = std::min(width, height);
  // For 6000 x 4000: 1.5 × 40 = 60, which is the 3:2 row. A square gives 40, which is 1:1.
  const long k = std::lrint(static_cast<double>(longer) / shorter * 40.0);
  for (const Row& row : kTags)
    if (row.k == k) return std::string("(") + (width >= height ? row.landscape : row.portrait) + ")";
  return {};
}

std::string SizeStatusText(int width, int height, double zoomPercent) {
  std::string text = " " + std::to_string(width) + " x " + std::to_string(height);
  const std::string tag = AspectTag(width, height);
  if (!tag.empty()) text += " " + tag;
  return text + "  " + std::to_string(std::lrint(zoomPercent)) + "%";
}

std::string WindowCaption(const std::filesystem::path& file, bool hasFile) {
  std::string caption = " Kelvano:   ";
  if (file.empty()) return caption;
  // The folder tag is the name of the file's parent directory.
  if (hasFile) caption += "[" + file.parent_path().filename().string() + "]";
  return caption + "  " + file.filename().string();
}

std::vector<std::string> ExifStatusFields(const TExifReport& r) {
  std::vector<std::string> fields;
  for (const std::string* text : {&r.CameraModel, &r.ExposureText, &r.ApertureText, &r.FocalLengthText,
                                  &r.FocalLength35Text, &r.IsoText, &r.ExposureBiasText, &r.FlashText, &r.DateText})
    if (!text->empty()) fields.push_back(*text);
  return fields;
}

}  // namespace kv
