/*
 * Turns EXIF tags into the German display texts of a TExifReport, with a decimal comma in every
 * number. Each Add helper reads a few tags and fills its fields, leaving a field at its default
 * when its tag is absent. The public name tables map numeric tag values to words. BuildExifReport
 * sets the camera model before AddFocalLengths, because that helper uses the model to choose the
 * crop source.
 */
#include "files/ExifReport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "files/Metadata.h"
#include "files/RelatedFields.h"

namespace kv {
namespace {

// Numbers in the report are shown as the German user interface shows them: decimal comma.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

const char* const kMonths[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                               "August", "September", "Oktober", "November", "Dezember"};

void AddDate(const Exiv2::ExifData& exif, TExifReport& r) {
  const auto text = ExifText(exif, "Exif.Photo.DateTimeOriginal");
  int y, mo, d, h, mi, s;
  // The tag text has the form year:month:day hour:minute:second; anything that does not yield six
  // numbers leaves both date fields unset.
  if (!text || std::sscanf(text->c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return;
  // A seconds value of 60 allows a leap second; the month check also keeps the kMonths index in
  // range.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return;
  char out[80];
  // Day, month name, four-digit year, two blanks, then hours:minutes; the seconds count only in
  // DateTaken.
  std::snprintf(out, sizeof out, "%02d. %s %04d  %02d:%02d", d, kMonths[mo - 1], y, h, mi);
  r.DateText = out;
  r.DateTaken = DaysFromLocalTime(y, mo, d, h, mi, s);
}

void AddFlash(const Exiv2::ExifData& exif, TExifReport& r) {
  const auto flash = ExifInteger(exif, "Exif.Photo.Flash");
  if (!flash) return;
  // Bit 0 says whether the flash fired, bits 3–4 hold the mode for FlashModeName, and bit 6 is
  // red-eye reduction; 0x19 gives fired with mode 3, "Auto".
  r.FlashText = std::string(*flash & 1 ? " Blitz: ja" : " Blitz: nein") + ", " + FlashModeName((*flash >> 3) & 3);
  if (*flash & 0x40) r.FlashText += ", r.Augenred.";
}

void AddWhiteBalance(const Exiv2::ExifData& exif, TExifReport& r) {
  const auto light = ExifInteger(exif, "Exif.Photo.LightSource");
  const auto balance = ExifInteger(exif, "Exif.Photo.WhiteBalance");
  // Comparing an optional with 0L is true only when the tag is present and zero, so a missing tag
  // falls through to the last branch, which then shows just " WA: ".
  if (light == 0L && balance == 0L) r.WhiteBalanceText = " WA: automatisch";
  else if (light == 0L && balance == 1L) r.WhiteBalanceText = " WA: manuell";
  else r.WhiteBalanceText = " WA: " + (light ? LightSourceName(*light) : std::string());
}

void AddFocalLengths(const Exiv2::ExifData& exif, TExifReport& r) {
  const auto focal = ExifReal(exif, "Exif.Photo.FocalLength");
  const auto focal35 = ExifInteger(exif, "Exif.Photo.FocalLengthIn35mmFilm");
  const auto zoom = ExifReal(exif, "Exif.Photo.DigitalZoomRatio");
  if (focal) r.FocalLengthText = "f=" + Fixed(*focal, 1) + "mm";
  if (focal35 && *focal35 != 0) r.FocalLength35Text = "(KB: " + std::to_string(*focal35) + "mm)";
  // A zoom of 0 or 1 means no digital zoom; a whole factor shows without decimals (2 gives " x2"),
  // any other with one (1,5).
  if (zoom && *zoom != 0 && *zoom != 1)
    r.DigitalZoomText = " x" + (*zoom != std::floor(*zoom) ? Fixed(*zoom, 1) : Fixed(*zoom, 0));
  const double zoomFactor = zoom && *zoom > 0 ? *zoom : 1.0;
  if (focal && *focal > 0 && focal35 && *focal35 > 0) {
    r.CropSource = 1;
    r.FocalLengthValue = Fixed(*focal, 1);
    // The 35 mm value is scaled by the digital zoom: 28 mm at zoom 2 gives "56", and with a 4.6 mm
    // real focal length the factor is 28 / 4.6 × 2, shown as "12,17".
    r.FocalLength35Value = std::to_string(std::lround(*focal35 * zoomFactor));
    r.CorrectionFactorText = Fixed(*focal35 / *focal * zoomFactor, 2);
  } else if (focal && *focal > 0) {
    r.CropSource = 2;
    r.FocalLengthValue = Fixed(*focal, 1);
    r.FocalLength35Value = std::to_string(std::lround(*focal));
  } else if (!r.CameraModel.empty()) {
    // CropSource stays 0 when neither focal length nor camera model is known, and the default
    // values "50" and "1,000" remain.
    r.CropSource = 3;
  }
}

}  // namespace

std::string FlashModeName(long mode) {
  static const char* const names[] = {"", "erzwungen", "unterdrückt", "Auto"};
  return mode >= 0 && mode < 4 ? names[mode] : "";
}

std::string MeteringModeName(long mode) {
  static const char* const names[] = {"Unbekannt", "Durchschnitt", "Mittenbetont", "Spotmessung",
                                      "Multi-Spot", "Mehrfeld", "Partial"};
  return mode >= 0 && mode < 7 ? names[mode] : "";
}

std::string LightSourceName(long source) {
  static const char* const names[] = {
      "Unbekannt", "Tageslicht", "Leuchtstofflampe", "Kunstlicht(Glühbirne)", "Blitz",
      "Unbekannt (5)", "Unbekannt (6)", "Unbekannt (7)", "Unknown (8)", "Unbewölkt", "Bewölkt",
      "Schatten", "Tageslicht Leuchtstoffampe", "Tag-Weiße Leuchtstofflampe",
      "Kalt-Weiße Leuchtstofflampe", "Weiße Leuchtstofflampe", "Unknown (16)", "Standardlicht A",
      "Standardlicht B", "Standardlicht C", "D55", "D65", "D75", "D50",
      "ISO Studiokunstlicht(Glühbirne)"};
  // Values 0 to 24 index the table directly; 255 is the only larger value that has a name.
  if (source >= 0 && source <= 24) return names[source];
  return source == 255 ? "andere Lichtquelle" : "";
}

std::string FormatExposureTime(const std::string& tagText) {
  const auto slash = tagText.find('/');
  if (slash == std::string::npos || slash == 0) return tagText;
  size_t end = slash + 1;
  while (end < tagText.size() && std::isdigit(static_cast<unsigned char>(tagText[end]))) ++end;
  const std::string numerator = tagText.substr(0, slash), denominator = tagText.substr(slash + 1, end - slash - 1);
  const auto allDigits = [](const std::string& s) {
    return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (!allDigits(numerator) || !allDigits(denominator) || numerator == "0") return tagText;
  const double n = std::stod(numerator), d = std::stod(denominator);
  if (d == 0) return tagText;
  // Times below one second show as 1/quotient and longer ones as the plain quotient: "10/2500"
  // gives "1/250", and "25/10" gives "2,5".
  const double quotient = n < d ? d / n : n / d;
  const std::string shown = quotient >= 10 ? Fixed(quotient, 0) : Fixed(quotient, 1);
  const auto blank = tagText.find(' ', end);
  return (n < d ? "1/" : "") + shown + (blank == std::string::npos ? "" : tagText.substr(blank));
}

TExifReport BuildExifReport(const Exiv2::ExifData& exif) {
  TExifReport r;
  if (exif.empty()) return r;
  if (auto model = ExifText(exif, "Exif.Image.Model")) {
    while (model->size() > 2 && model->back() == ' ') model->pop_back();
    r.CameraModel = *model;
  }
  AddFocalLengths(exif, r);
  if (auto f = ExifReal(exif, "Exif.Photo.FNumber")) r.ApertureText = "F/" + Fixed(*f, 1);
  if (auto t = ExifText(exif, "Exif.Photo.ExposureTime")) r.ExposureText = FormatExposureTime(*t) + " sec";
  if (auto iso = ExifInteger(exif, "Exif.Photo.ISOSpeedRatings")) r.IsoText = "ISO " + std::to_string(*iso);
  if (auto bias = ExifReal(exif, "Exif.Photo.ExposureBiasValue"))
    r.ExposureBiasText = "Korr: " + (*bias == 0 ? std::string("±0") : (*bias > 0 ? "+" : "") + Fixed(*bias, 1));
  AddFlash(exif, r);
  // A missing metering tag maps to -1, which gives an empty name and leaves just the leading
  // blank.
  r.MeteringModeText = " " + MeteringModeName(ExifInteger(exif, "Exif.Photo.MeteringMode").value_or(-1));
  AddWhiteBalance(exif, r);
  AddDate(exif, r);
  return r;
}

}  // namespace kv
