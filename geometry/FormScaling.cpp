/*
 * Resizes a picture so that its longer side becomes Length and, when not proportional, its shorter
 * side becomes Width, or only passes on a resolution. DivisorsFor turns the settings and the
 * current size into two divisors, and NewSize rounds the size they give. Apply checks that size
 * against a pixel cap and the physical memory before it resamples and scales the engine's centre.
 * WriteTo, ReadFrom and Clone carry the same five fields.
 */
#include "geometry/FormScaling.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Process.h"
#include "geometry/Resample.h"

namespace kv {

namespace {

struct Divisors {
  double c, d;  // of the longer side, extra of the shorter side
};

// c divides both sides and d divides the shorter side once more. Example: 4000 x 3000 with Length
// 2000 and Width 1200, not proportional, gives c = 2 and d = 3000 / 2 / 1200 = 1.25, so the
// shorter side becomes 3000 / 2.5 = 1200.
Divisors DivisorsFor(const TFormScaling& s, int width, int height) {
  if (s.Length < 1 || (!s.Proportional && s.Width < 1))
    throw FormChangeApplyError("Die Bildgröße-Änderung hat eine ungültige Seitenlänge (" + std::to_string(s.Length) +
                               " x " + std::to_string(s.Width) + " Pixel).");
  const double longSide = std::max(width, height), shortSide = std::min(width, height);
  const double c = longSide / s.Length;
  const double d = s.Proportional ? 1.0 : shortSide / c / s.Width;
  return {c, d};
}

// A resize from a damaged file must not ask for more memory than the machine has.
void CheckSize(int width, int height) {
  constexpr double kMaxPixels = 1e9;
  const double pixels = double(width) * double(height);
  // When sysconf fails, memory stays 0 and only the pixel cap applies; otherwise three bytes per
  // pixel are compared with the physical memory.
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  const double memory = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0;
  if (width < 1 || height < 1 || pixels > kMaxPixels || (memory > 0 && pixels * 3 > memory))
    throw FormChangeApplyError("Die Bildgröße-Änderung ergäbe ein Bild von " + std::to_string(width) + " x " +
                               std::to_string(height) + " Pixeln; das ist nicht möglich.");
}

}  // namespace

void TFormScaling::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  file.Write(section, "Length", std::to_string(Length));
  file.Write(section, "Width", std::to_string(Width));
  file.Write(section, "Proportional", BoolText(Proportional));
  file.Write(section, "OnlyDpi", BoolText(OnlyDpi));
  file.Write(section, "Dpi", std::to_string(Dpi));
}

void TFormScaling::ReadFrom(const ChangeKeys& keys) {
  Length = keys.Int("Length", 0);
  Width = keys.Int("Width", 0);
  Proportional = keys.NotFalse("Proportional", true);
  OnlyDpi = keys.IsTrue("OnlyDpi", false);
  Dpi = static_cast<uint16_t>(keys.Int("Dpi", 0, 0, 65535));
}

TFormScaling::Size TFormScaling::NewSize(int width, int height) const {
  const auto [c, d] = DivisorsFor(*this, width, height);
  const auto round = [](double v) { return std::nearbyint(v); };
  double w, h;
  // A square picture takes the else branch, so its height counts as the shorter side.
  if (width < height) {
    w = round(width / (c * d));
    h = round(height / c);
  } else {
    w = round(width / c);
    h = round(height / (c * d));
  }
  // The test is written negated so that a NaN from the divisions also fails.
  if (!(w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX))
    throw FormChangeApplyError("Die Bildgröße-Änderung ergibt kein gültiges Bild.");
  return {static_cast<int>(w), static_cast<int>(h)};
}

int TFormScaling::Apply(Bitmap& bitmap, TProcess& engine) {
  // The return value is the resolution to record, where 0 leaves it.
  if (OnlyDpi) return Dpi;
  const auto [c, d] = DivisorsFor(*this, bitmap.Width(), bitmap.Height());
  if (c == 1.0 && d == 1.0) return Dpi;
  const Size size = NewSize(bitmap.Width(), bitmap.Height());
  CheckSize(size.width, size.height);
  Resample(bitmap, d, c);
  engine.ScaleCentre(1.0 / c);
  return Dpi;
}

std::unique_ptr<TCustomFormChange> TFormScaling::Clone() const {
  auto copy = std::make_unique<TFormScaling>();
  copy->Length = Length;
  copy->Width = Width;
  copy->Proportional = Proportional;
  copy->OnlyDpi = OnlyDpi;
  copy->Dpi = Dpi;
  return copy;
}

}  // namespace kv
