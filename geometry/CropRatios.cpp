/*
 * Maps the crop tool's ratio-box index to a ratio and proposes a first centred rectangle, reads
 * and writes the "name#factor#format" camera entries, and computes the focal-length terms of the
 * perspective settings. CameraCropList holds the stored entries plus at most one temporary entry
 * for the loaded picture: SetStored fills it from the settings, PictureLoaded swaps the temporary
 * entry, StoreDefault makes an entry permanent, and StoredLines writes back only permanent ones.
 */
#include "geometry/CropRatios.h"

#include "base/FastRound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv {

namespace {
int RoundInt(double v) { return RoundToInt(v); }
}  // namespace

const std::vector<std::string>& CropRatioEntries() {
  static const std::vector<std::string> entries = {
      "      frei",
      "    wie Bild",
      "Breite : Höhe  =  4 : 3",
      "3 : 4",
      "3 : 2",
      "2 : 3",
      "1 : 1",
      "16 : 9",
      "benutzerdefiniert",
      "feste Größe",
      "Breite : Höhe = 1.41 : 1 (DIN)",
      "Breite : Höhe = 1 : 1.41 (DIN)",
  };
  return entries;
}

std::string CustomRatioText(int width, int height) {
  return "benutzerdef. = " + std::to_string(width) + ":" + std::to_string(height);
}

// Index 0, 9 and any index outside the list give 0, as does entry 1 for a zero picture height.
double CropRatioOf(int index, int pictureWidth, int pictureHeight, int customWidth, int customHeight) {
  switch (index) {
    case 1: return pictureHeight > 0 ? double(pictureWidth) / pictureHeight : 0;
    case 2: return 4.0 / 3;
    case 3: return 3.0 / 4;
    case 4: return 3.0 / 2;
    case 5: return 2.0 / 3;
    case 6: return 1;
    case 7: return 16.0 / 9;
    case 8: return double(std::max(customWidth, 1)) / std::max(customHeight, 1);
    case 10: return std::sqrt(2.0);
    case 11: return 1 / std::sqrt(2.0);
    default: return 0;
  }
}

float QuadRatioOf(int index, int pictureWidth, int pictureHeight, int customWidth, int customHeight) {
  if (index == kCropRatioFixed) return -1;
  const double r = CropRatioOf(index, pictureWidth, pictureHeight, customWidth, customHeight);
  // The entry is width : height, the quad wants height : width, so 16 : 9 gives 0.5625; a 0 ratio
  // stays 0 instead of being divided.
  return r > 0 ? static_cast<float>(1 / r) : 0.0f;
}

Rect LargestCentredRect(int width, int height, double ratio) {
  // The negated test also rejects a NaN ratio; a 4000 x 3000 picture with ratio 4/3 differs by 0
  // and keeps the whole picture.
  if (width <= 0 || height <= 0 || !(ratio > 0) || std::abs(double(width) / height - ratio) <= 0.01)
    return {0, 0, width, height};
  // Fits the full width first and falls back to the full height: 4000 x 3000 at 16/9 gives h =
  // 2250, so the rectangle is 0, 375 to 4000, 2625.
  int w = width, h = RoundInt(width / ratio);
  if (h > height) h = height, w = RoundInt(height * ratio);
  const int left = (width - w) / 2, top = (height - h) / 2;
  return {left, top, left + w, top + h};
}

std::optional<Rect> CentredFixedRect(int width, int height, int fixedWidth, int fixedHeight) {
  if (fixedWidth <= 0 || fixedHeight <= 0 || fixedWidth > width || fixedHeight > height) return std::nullopt;
  // At least one direction needs a margin above 2 pixels, so a fixed size equal or nearly equal to
  // the picture gives nullopt.
  if (!(width - fixedWidth > 2 || height - fixedHeight > 2)) return std::nullopt;
  const int left = (width - fixedWidth) / 2, top = (height - fixedHeight) / 2;
  return Rect{left, top, left + fixedWidth, top + fixedHeight};
}

std::optional<double> ParseDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string t;
  bool separator = false, digit = false;
  for (char c : text) {
    // Only digits and one separator pass, a comma becoming a point for stod: "1,50" becomes
    // "1.50". A second separator, sign or space rejects the text.
    if (c >= '0' && c <= '9') t += c, digit = true;
    else if ((c == ',' || c == '.') && !separator) t += '.', separator = true;
    else return std::nullopt;
  }
  // A lone "," or "." has no digit and is rejected here.
  if (!digit) return std::nullopt;
  return std::stod(t);
}

std::optional<CameraCrop> ParseCameraCrop(const std::string& text) {
  const size_t first = text.find('#');
  // The name is everything before the first '#', so it must be non-empty and cannot contain '#'; a
  // third '#' lands in the format part and fails its one-character check.
  if (first == std::string::npos || first == 0) return std::nullopt;
  const size_t second = text.find('#', first + 1);
  if (second == std::string::npos) return std::nullopt;
  const auto factor = ParseDecimal(text.substr(first + 1, second - first - 1));
  const std::string format = text.substr(second + 1);
  if (!factor || *factor <= 0 || format.size() != 1 || (format[0] != '0' && format[0] != '1')) return std::nullopt;
  return CameraCrop{text.substr(0, first), *factor, format[0] - '0', false};
}

std::string CropFactorText(double factor) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", factor);
  return buffer;
}

std::string CameraCropText(const CameraCrop& camera) {
  return camera.Name + "#" + CropFactorText(camera.CropFactor) + "#" + std::to_string(camera.Format);
}

double AspectFactor(int sensorFormat, double p) {
  // 1.3333333 stands for 4 : 3.
  const double s = sensorFormat == sf3to2 ? 1.5 : 1.3333333;
  if (!(p > 0)) return 1;
  // Example with s = 1.5 and p = 16/9: sqrt(1.444) / sqrt(1.316) gives about 1.048; a square
  // picture (p = 1) takes the other branch and gives about 1.275.
  if (s < p) return std::sqrt(1 / (s * s) + 1) / std::sqrt(1 / (p * p) + 1);
  return std::sqrt(1 / (s * s) + 1) / std::sqrt(1 / (s * s) + p * p / (s * s));
}

double Focal35(double focalLength, double cropFactor, double correction, double aspect) {
  return focalLength * cropFactor * correction * aspect;
}

double CorrectionFor(double focal35, double focalLength, double cropFactor, double aspect) {
  const double d = focalLength * cropFactor * aspect;
  if (!(d > 0)) return 1;
  // Rounded to three decimals with the current rounding mode; a zero or NaN divisor gives 1.
  return std::nearbyint(focal35 / d * 1000) / 1000;
}

int GuessSensorFormat(int width, int height) {
  const int l = std::max(width, height), s = std::min(width, height);
  if (s <= 0) return sf4to3;
  // 3000 x 2000 gives exactly 60; 4000 x 3000 gives 53.3, rounded to 53, so 4 : 3. Ratios from
  // about 1.4875 to 1.5125 count as 3 : 2.
  return RoundInt(double(l) / s * 40) == 60 ? sf3to2 : sf4to3;
}

void CameraCropList::SetStored(const std::vector<std::string>& lines) {
  items_.clear();
  // Malformed lines are dropped; duplicate names are kept.
  for (const std::string& line : lines)
    if (auto camera = ParseCameraCrop(line)) items_.push_back(*camera);
}

std::vector<std::string> CameraCropList::StoredLines() const {
  std::vector<std::string> lines;
  for (const CameraCrop& c : items_)
    if (!c.Temporary) lines.push_back(CameraCropText(c));
  return lines;
}

int CameraCropList::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Name == name) return static_cast<int>(i);
  return -1;
}

int CameraCropList::PictureLoaded(const std::string& model, int cropSource, const std::string& cropFactorText,
                                  int width, int height) {
  // The previous temporary entry goes even when the new picture has no usable crop source.
  std::erase_if(items_, [](const CameraCrop& c) { return c.Temporary; });
  if (cropSource < 1 || cropSource > 4 || model.empty()) return -1;
  if (const int i = IndexOf(model); i >= 0) return i;
  const auto factor = ParseDecimal(cropFactorText);
  // A missing or non-positive factor falls back to 1.
  items_.push_back({model, factor && *factor > 0 ? *factor : 1.0, GuessSensorFormat(width, height), true});
  return static_cast<int>(items_.size()) - 1;
}

void CameraCropList::StoreDefault(int index, double cropFactor, int format) {
  // An index outside the list is ignored, which covers -1 for "Kamera unbekannt".
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  CameraCrop& c = items_[static_cast<size_t>(index)];
  c.CropFactor = cropFactor;
  c.Format = format;
  c.Temporary = false;
}

}  // namespace kv
