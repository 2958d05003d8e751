#pragma once
// The view's arithmetic and texts, without widgets: the zoom steps, the aspect tag of the status
// bar, the window caption and the camera fields of the status bar.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/ExifReport.h"

namespace kv {

// "größer": the largest power of √2 (from 1) below the current factor, at least 1; none at 1.
std::optional<float> ZoomLarger(float faktor);
// "kleiner": the smallest 32 / √2^k above the current factor; none once faktor / fit reaches 8.
std::optional<float> ZoomSmaller(float faktor, float fit);
// The fixed levels of the "Ansicht" menu: 100 %, 71 %, 50 %, 35 %, 25 %, 18 %, 12,5 %.
inline constexpr int kFixedZoomLevels = 7;
float FixedZoomFaktor(int level);

// "(3:2)" for a 6000 x 4000 picture, "(2:3)" standing; empty when the ratio has no name.
std::string AspectTag(int width, int height);
// " 6000 x 4000 (3:2)  50%": the size panel of the status bar.
std::string SizeStatusText(int width, int height, double zoomPercent);

// " Kelvano:   [folder]  name.jpg"; a picture without a file has no folder tag.
std::string WindowCaption(const std::filesystem::path& file, bool hasFile);

// The camera fields of the status bar, in panel order; empty fields are left out.
std::vector<std::string> ExifStatusFields(const TExifReport& report);

}  // namespace kv
