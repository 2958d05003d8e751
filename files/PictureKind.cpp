/*
 * Maps file names to picture kinds through one table of extensions. Each lookup goes through the
 * name's extension, compared without regard to case, and the kind and save filter then come from
 * the same row.
 */
#include "files/PictureKind.h"

#include <filesystem>
#include <unistd.h>

#include "base/IniFile.h"
#include "files/PictureError.h"

namespace kv {
namespace {

struct KindRow {
  const char* extension;
  TPictureKind kind;
  const char* saveFilter;
};

// Both JPEG extensions share one save filter, and ExtensionOfKind returns the first matching row,
// so pkJpeg gives ".jpg".
constexpr KindRow kKindTable[] = {
    {".jpg", pkJpeg, "JPEG (*.jpg)|*.jpg"},
    {".jpeg", pkJpeg, "JPEG (*.jpg)|*.jpg"},
    {".bmp", pkBmp, "Bitmap (*.bmp)|*.bmp"},
    {".png", pkPng, "PNG (*.png)|*.png"},
};

std::string ExtensionOf(std::string_view name) {
  // The extension keeps its dot, so "A.JPG" gives ".JPG", and a name without a dot gives an empty
  // string, which matches no row.
  return std::filesystem::path(std::string(name)).extension().string();
}

const KindRow* RowOf(std::string_view name) {
  const std::string extension = ExtensionOf(name);
  for (const auto& row : kKindTable)
    if (EqualsIgnoreCase(extension, row.extension)) return &row;
  return nullptr;
}

}  // namespace

TPictureKind PictureKindOf(std::string_view name) {
  const KindRow* row = RowOf(name);
  return row ? row->kind : pkNone;
}

bool IsPictureFile(std::string_view name) { return RowOf(name) != nullptr; }

bool IsFilterFile(std::string_view name) { return EqualsIgnoreCase(ExtensionOf(name), ".kvf"); }

std::string ExtensionOfKind(TPictureKind kind) {
  for (const auto& row : kKindTable)
    if (row.kind == kind) return row.extension;
  return "";
}

std::string SaveFilterOf(std::string_view name) {
  const KindRow* row = RowOf(name);
  return row ? row->saveFilter : "";
}

const char* KindName(TPictureKind kind) {
  switch (kind) {
    case pkJpeg: return "JPEG";
    case pkBmp: return "BMP";
    case pkPng: return "PNG";
    default: return "";
  }
}

void CheckPictureSize(long long width, long long height) {
  constexpr long long kMaxPixels = 1'000'000'000;
  if (width <= 0 || height <= 0)
    throw PictureError("Ungültige Bildgröße " + std::to_string(width) + " x " + std::to_string(height));
  const long long pixels = width * height;
  const long long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  // When sysconf fails, memory stays 0 and only the gigapixel limit applies.
  const long long memory = pages > 0 && pageSize > 0 ? pages * pageSize : 0;
  // The memory test counts three bytes per pixel; 40000 × 30000 is refused on pixel count alone.
  if (pixels > kMaxPixels || (memory > 0 && pixels * 3 > memory))
    throw PictureError("Das Bild ist zu groß (" + std::to_string(width) + " x " + std::to_string(height) +
                       " Pixel) und kann nicht geladen werden");
}

}  // namespace kv
