#pragma once
// The options for saving and opening, the names proposed for saved pictures, and the metadata
// mode of a save.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/PictureKind.h"

namespace kv {

struct TSaveParams {
  uint8_t SaveFormat = 0;  // 0 like the opened picture, 1 JPEG, 2 BMP, 3 PNG
  uint8_t JPEGCompression = 97;
  uint8_t JPEGCompressionWeb = 85;
  uint8_t PNGCompressionLevel = 3;
  int32_t JPEGWebMaxKB = 250;
  bool WebMaxSize = false;
  int32_t WebMaxX = 1200, WebMaxY = 1000;
  int32_t WebMaxSharpenIndex = 1;
  bool SaveFilter = true, LoadFilter = true, NoReset = false;
  bool SaveExif = true, SaveExifWeb = false;
  uint8_t SubstFiletime = 0;  // 0 time of saving, 1 original's modification time, 2 capture date
  bool WithoutProc = false;
};

// Sharpening applied after the web reduction.
struct SharpenRow {
  double Strength, Radius;
  int Threshold;
  const char* DialogText;
};
const SharpenRow& WebSharpenRow(int index);  // rows 0..2; others give row 0

// Each character that is not "-", "_", a digit or an ASCII letter becomes its transcription
// (ä -> ae, é -> e, ß -> ss, blank -> _) or "_". UTF-8 in and out.
std::string WebSafeName(std::string_view name);

// The name proposed for a save, without folder and extension: the name saved before when the
// change list carries one, otherwise name + "_kv"; for the web always the web-safe name + "_kvw".
std::string ProposedName(const std::filesystem::path& current, bool forWeb, const std::string& savedBefore = "");

// The target of a save without dialog: folder + proposed name + the extension by SaveFormat.
std::filesystem::path SaveTarget(const std::filesystem::path& folder, const std::filesystem::path& current,
                                 TPictureKind sourceKind, const TSaveParams& params);

// 0 write no metadata, 1 wanted but the source has none, 2 keep the source's.
int MetadataModeFor(bool keepOption, TPictureKind sourceKind, bool sourceHasMetadata);

}  // namespace kv
