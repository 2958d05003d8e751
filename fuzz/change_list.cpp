// A geometry change list read from a filter file and replayed on a small picture, as the
// batch and the editor do with a file that fits the picture.
#include <cstdint>
#include <string_view>

#include "base/IniFile.h"
#include "engine/Process.h"
#include "fuzz/GuiApp.h"
#include "filter/FilterSetOps.h"
#include "geometry/FormChange.h"
#include "geometry/FormChangeList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::EnsureGuiApp();
  const kv::IniFile ini = kv::IniFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  kv::TFormChangeList list;
  try {
    list.ReadFromFile(ini);
  } catch (const kv::FormChangeReadError&) {
    return 0;
  }
  (void)list.Describe(true);
  (void)list.FilterFileNotice();
  const int width = list.RelatedWidth > 0 && list.RelatedWidth <= 64 ? list.RelatedWidth : 24;
  const int height = list.RelatedHeight > 0 && list.RelatedHeight <= 64 ? list.RelatedHeight : 16;
  (void)list.FitsPicture(width, height);
  (void)list.CropMagnification(width, height);
  kv::Bitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, uint8_t(x * 9), uint8_t(y * 13), uint8_t(x + y));
  kv::TProcess engine;
  engine.SetCentre(width, height, 0, true);
  try {
    list.Apply(picture, engine, kv::TPictureInfo{}, false, false, kv::DefaultFilterSet());
  } catch (const kv::FormChangeApplyError&) {
  }
  kv::IniFile out;
  list.WriteToFile(out, width, height);
  return 0;
}
