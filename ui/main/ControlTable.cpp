/*
 * Holds the one table of slider and spin-edit rows, together with the small functions each row
 * points to. Those functions read and write its field of TProcessParams, and format its value
 * label. Templates over member pointers give every field the same `double` getter and setter
 * signature, so the rows can be plain aggregates. Fields that need more get hand-written
 * accessors: gradation and damping share one object, the text size sits inside a font text, and
 * the hue and the smoothing emphasis have their own rules. The binding reads a value through
 * `get`, places the control with PositionOf, and on a move writes back the result of ValueAt
 * through `put`.
 */
#include "ui/main/ControlTable.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "filter/FontText.h"

namespace kv::ui {

namespace {

using P = TProcessParams;

// Reads any arithmetic member through the member pointer given as a template argument and widens
// it to double, so one table column fits every field type.
template <auto Member>
double Get(const P& p) {
  return static_cast<double>(p.*Member);
}
template <auto Member>
void Put(P& p, double v) {
  using T = std::remove_cvref_t<decltype(p.*Member)>;
  // `if constexpr` discards the branch that does not fit the member's type, so each instantiation
  // compiles only one assignment.
  if constexpr (std::is_integral_v<T>) p.*Member = static_cast<T>(std::lrint(v));
  else p.*Member = static_cast<T>(v);
}
template <auto Member, size_t I>
double GetAt(const P& p) {
  return static_cast<double>((p.*Member)[I]);
}
template <auto Member, size_t I>
void PutAt(P& p, double v) {
  using T = std::remove_cvref_t<decltype((p.*Member)[I])>;
  (p.*Member)[I] = static_cast<T>(v);
}

// German locale, so the decimal separator is a comma: Fixed(1.5, 1) gives "1,5".
QString Fixed(double value, int decimals) { return QLocale(QLocale::German).toString(value, 'f', decimals); }

// Label formats of the table.
QString Integer(int pos) { return QString::number(pos); }
// Position 40 reads "40%".
QString Percent(int pos) { return QString::number(pos) + QStringLiteral("%"); }
// Position -90 reads "-90°".
QString Degrees(int pos) { return QString::number(pos) + QStringLiteral("°"); }
// The position is shown in tenths: 15 reads "1,5", 0 reads "0,0".
QString Tenths(int pos) { return Fixed(pos / 10.0, 1); }
// Only zero loses its decimal: 0 reads "0", while 5 still reads "0,5".
QString TenthsOrZero(int pos) { return pos == 0 ? QStringLiteral("0") : Tenths(pos); }
// Position 125 reads "1,25".
QString Hundredths(int pos) { return Fixed(pos / 100.0, 2); }

// Gradation and lights damping are kept in the same Grad object and set together.
double GradationGet(const P& p) { return p.Grad.GradationValue(); }
// Writes the new gradation and passes the current damping back in, so moving one slider keeps the
// other's value.
void GradationPut(P& p, double v) { p.Grad.Set(static_cast<float>(v), p.Grad.LightsDamp()); }
double DampGet(const P& p) { return p.Grad.LightsDamp(); }
// The mirror of GradationPut: the new damping with the current gradation.
void DampPut(P& p, double v) { p.Grad.Set(p.Grad.GradationValue(), static_cast<float>(v)); }

// The caption's size lives inside its font text; a font text that cannot be read shows the
// standard size and is rewritten with the next move.
double TextSizeGet(const P& p) {
  // FontFromText throws FontTextError on a text it cannot parse; the slider then shows 20 instead
  // of failing.
  try {
    return FontFromText(p.TextFont).size;
  } catch (const FontTextError&) {
    return 20;
  }
}
// Only the size part of the font text changes. Name, style and colour are parsed and written back
// unchanged.
void TextSizePut(P& p, double v) {
  FontSpec font;
  try {
    font = FontFromText(p.TextFont);
  } catch (const FontTextError&) {
    // When the stored text cannot be parsed, a fixed default font text is used instead, and only
    // its size is replaced below.
    font = FontFromText("Arial,20,0000,$00FFFF65");
  }
  // Rounded to a whole size: 26.6 gives 27.
  font.size = static_cast<int>(std::lrint(v));
  p.TextFont = FontToText(font);
}

// Hues wrap around the circle.
double HueGet(const P& p) {
  // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 below, while 400
  // becomes 40. The result lies in [0, 360).
  const double hue = std::fmod(static_cast<double>(p.SpHue), 360.0);
  return hue < 0 ? hue + 360 : hue;
}

// The gradient smoothing is off at −1: the slider then rests at 127 and moving it changes
// nothing until the check box switches the smoothing on.
double EmphasisGet(const P& p) { return p.SmoothEmphasis < 0 ? 127 : p.SmoothEmphasis; }
// Leaves the field at -1 while smoothing is off, so a slider move cannot switch it on by accident.
void EmphasisPut(P& p, double v) {
  if (p.SmoothEmphasis >= 0) p.SmoothEmphasis = static_cast<int32_t>(std::lrint(v));
}

// Short name so the rows stay readable; most rows convert linearly.
constexpr auto L = Conversion::Linear;
// Used with divisor -127 on the Mids row: value = 255/127 − position/127 = (255 − position)/127.
// Position 128 gives 1.0, 78 gives about 1.394, and 178 gives about 0.606. Its label shows
// position − 128, so the start reads 0.
constexpr double kMidsOffset = 255.0 / 127.0;

// Expands to the get and put function pointers of one scalar field, filling two columns of a row.
#define KV_F(member) &Get<&P::member>, &Put<&P::member>
// The same for element i of an array field.
#define KV_A(member, i) &GetAt<&P::member, i>, &PutAt<&P::member, i>

const std::array kRows = std::to_array<ControlRow>({
    // Exposure panel and gradation panel
    {"BlendenTrackBar", "LastAperture", Page::Exposure, "Aufhellen", -10, 30, 0, L, 0, 10, KV_F(Aperture), &TenthsOrZero},
    {"GradationTrackBar", "LastGradation", Page::Gradation, "Gradation", 20, 80, 50, L, 0, 10, &GradationGet, &GradationPut, &Tenths},
    {"GradationLichterTrackBar", "LastGradLightsDamp", Page::Gradation, "Lichter-Dämpfung", 0, 10, 0, L, 0, 10, &DampGet, &DampPut, &Tenths,
     false, true, "0 = linear, 1 = stark gedämpft"},
    // "Lichter..."
    {"BalanceTrackBar", "LastBalance", Page::Lights, "Kompression", -50, 50, 0, L, 0, 50, KV_F(Balance), &Integer,
     false, true, "komprimiert die Lichter; Regler verketten mit \"Shift\" am Aufhellen-Regler"},
    {"MittenTrackBar", "LastMids", Page::Lights, "Mitten", 78, 178, 128, L, kMidsOffset, -127, KV_F(Mids),
     +[](int pos) { return QString::number(pos - 128); }, false, true, "Rechts: Tiefen spreizen"},
    {"SchwarzGTrackBar", "LastBlackG", Page::Lights, "Schwarzpunkt", 0, 128, 0, L, 0, 1, KV_F(BlackG), &Integer},
    {"SchwarzRTrackbar", "LastBlackR", Page::Lights, "Schwarz Rot", 0, 128, 0, L, 0, 1, KV_F(BlackR), &Integer},
    {"SchwarzBTrackBar", "LastBlackB", Page::Lights, "Schwarz Blau", 0, 128, 0, L, 0, 1, KV_F(BlackB), &Integer},
    {"SchattenTrackBar2", "LastFillLight", Page::Lights, "Schatten", -10, 20, 0, L, 0, 10, KV_F(FillLight), &TenthsOrZero},
    {"LichterTrackBar2", "LastLightsExposure", Page::Lights, "Lichter", -20, 10, 0, L, 0, 10, KV_F(LightsExposure), &TenthsOrZero},
    // "Schatten / Lichter"
    {"SchattenTrackBar", "LastFillLight", Page::MaskDialog, "Schatten", -10, 20, 0, L, 0, 10, KV_F(FillLight), &Tenths},
    {"SchattenSchwelleTrackBar", "LastFillLevel", Page::MaskDialog, "Bereich", 20, 100, 70, L, 0, 100, KV_F(FillLevel), &Percent},
    {"MaskeTrackBar", "LastFillResolution", Page::MaskDialog, "Auflösung", 5, 200, 100, Conversion::MaskResolution, 0, 1,
     KV_F(FillResolution), +[](int pos) { return QString::number(std::lrint(5.0 * std::pow(40.0, (pos - 5) / 195.0))); },
     false, true, "stellt die Feinheit der Maske ein"},
    {"SchattenSaettTrackBar", "LastFillSaturation", Page::MaskDialog, "Sättigung", -100, 100, 0, L, 0, 100, KV_F(FillSaturation), &Percent},
    {"HaloTrackBar", "LastFillSuppHalos", Page::MaskDialog, "Anti-Halo", 0, 100, 0, L, 0, 100, KV_F(FillSuppHalos), &Hundredths},
    {"LichterTrackBar", "LastLightsExposure", Page::MaskDialog, "Lichter", -20, 10, 0, L, 0, 10, KV_F(LightsExposure), &Tenths},
    {"LichterSchwelleTrackBar", "LastLightsLevel", Page::MaskDialog, "Bereich", 0, 80, 70, L, 0, 100, KV_F(LightsLevel), &Percent},
    {"LichterSaettTrackBar", "LastLightsSaturation", Page::MaskDialog, "Sättigung", -100, 100, 0, L, 0, 100, KV_F(LightsSaturation), &Percent},
    // "Kontrast"
    {"lokKontTrackBar", "LastLocalContStrength", Page::Contrast, "Kontrast", -40, 80, 0, L, 0, 20, KV_F(LocalContStrength), &Hundredths,
     false, true, "Kontrast anheben in einem bestimmten Bereich des Histogramms"},
    {"lokKontPosTrackBar", "LastLocContPosition", Page::Contrast, "Position", 1, 255, 128, L, 0, 256, KV_F(LocContPosition), &Integer},
    {"lokKontBreiteTrackBar", "LastLocContWidth", Page::Contrast, "Breite", 2, 128, 128, L, 0, 256, KV_F(LocContWidth), &Integer},
    {"KontrastAusgleichTrackBar", "LastContAdjustment", Page::Contrast, "Ausgleich", 0, 25, 0, Conversion::Square, 0, 25,
     KV_F(ContAdjustment), +[](int pos) { return Fixed(std::pow(pos / 25.0, 2), 2); }, false, true,
     "Kontrast anheben  in Bereichen großer Häufigkeit"},
    {"KlarheitTrackBar", "LastClarityStrength", Page::Contrast, "Klarheit", 0, 100, 0, L, 0, 100, KV_F(ClarityStrength), &Hundredths,
     false, true, "Detailkontrast anheben"},
    // "Spektrum"
    {"spHueEdit", "LastSpHue", Page::Spectrum, "Farbton", 0, 359, 180, L, 0, 1, &HueGet, &Put<&P::SpHue>, &Integer, true, false},
    {"spWidthEdit", "LastSpWidth", Page::Spectrum, "Breite", 0, 200, 36, L, 0, 1, KV_F(SpWidth), &Integer, true},
    {"spTransEdit", "LastSpTrans", Page::Spectrum, "Verschiebung", -179, 180, 0, L, 0, 1, KV_F(SpTrans), &Integer, true},
    {"spSaettigungTrackBar", "LastSpSat", Page::Spectrum, "Sättigung", 0, 200, 100, L, 0, 100, KV_F(SpSat), &Percent},
    {"spHelligkeitTrackBar", "LastSpLight", Page::Spectrum, "Helligkeit", -100, 200, 100, L, 0, 100, KV_F(SpLight), &Percent},
    // "Farben"
    {"rTrackBar", "LastRed", Page::Colours, "Rot", -120, 120, 0, L, 0, 100, KV_F(Red), &Hundredths},
    {"gTrackBar", "LastGreen", Page::Colours, "Grün", -120, 120, 0, L, 0, 100, KV_F(Green), &Hundredths},
    {"bTrackBar", "LastBlue", Page::Colours, "Blau", -120, 120, 0, L, 0, 100, KV_F(Blue), &Hundredths},
    {"SaettigungTrackBar", "LastSaturation", Page::Colours, "Sättigung", -100, 100, 0, L, 1, 100, KV_A(Saturation, 0), &Percent},
    {"SatRTrackBar", "LastSaturationR", Page::Colours, "Rot", -200, 200, 0, L, 1, 100, KV_A(Saturation, 1), &Percent},
    {"SatYTrackbar", "LastSaturationY", Page::Colours, "Gelbgrün", -200, 200, 0, L, 1, 100, KV_A(Saturation, 2), &Percent},
    {"SatGTrackbar", "LastSaturationG", Page::Colours, "Türkis", -200, 200, 0, L, 1, 100, KV_A(Saturation, 3), &Percent},
    {"SatBTrackbar", "LastSaturationB", Page::Colours, "Blaulila", -200, 200, 0, L, 1, 100, KV_A(Saturation, 4), &Percent},
    {"SatOTrackbar", "LastSaturationO", Page::Colours, "Orange", -200, 200, 0, L, 1, 100, KV_A(Saturation, 5), &Percent},
    {"SatG2Trackbar", "LastSaturationG2", Page::Colours, "Grün", -200, 200, 0, L, 1, 100, KV_A(Saturation, 6), &Percent},
    {"SatSTrackbar", "LastSaturationS", Page::Colours, "Himmelblau", -200, 200, 0, L, 1, 100, KV_A(Saturation, 7), &Percent},
    {"SatMTrackbar", "LastSaturationM", Page::Colours, "Magenta", -200, 200, 0, L, 1, 100, KV_A(Saturation, 8), &Percent},
    // "S/W"
    {"SWrTrackBar", "LastMixRed", Page::BlackWhite, "Rot", -100, 200, 0, L, 0, 100, KV_F(MixRed), &Percent},
    {"SWgTrackBar", "LastMixGreen", Page::BlackWhite, "Grün", -100, 200, 0, L, 0, 100, KV_F(MixGreen), &Percent},
    {"SWbTrackBar", "LastMixBlue", Page::BlackWhite, "Blau", -100, 200, 0, L, 0, 100, KV_F(MixBlue), &Percent},
    {"SWStaerkeTrackBar", "LastMixStrength", Page::BlackWhite, "Stärke", 0, 200, 100, L, 0, 100, KV_F(MixStrength), &Hundredths},
    {"TonungStaerkeTrackBar", "LastToneStrength", Page::BlackWhite, "Tonung", 0, 200, 100, L, 0, 100, KV_F(ToneStrength), &Hundredths},
    {"TonungSatSchwTrackbar", "LastToneBlackSat", Page::BlackWhite, "Sätt. Schwarz", 0, 100, 0, L, 0, 100, KV_F(ToneBlackSat), &Percent},
    {"TonungSatWsTrackbar", "LastToneWhiteSat", Page::BlackWhite, "Sätt. Weiß", 0, 100, 0, L, 0, 100, KV_F(ToneWhiteSat), &Percent},
    // "Rahmen"
    {"RahmenBreite1TrackBar", "LastFrameWidth1", Page::Frame, "Breite 1", 0, 200, 0, L, 0, 1000, KV_A(FrameWidth, 0),
     +[](int pos) { return Tenths(pos) + QStringLiteral("%"); }},
    {"RahmenBreite2TrackBar", "LastFrameWidth2", Page::Frame, "Breite 2", 0, 200, 0, L, 0, 1000, KV_A(FrameWidth, 1),
     +[](int pos) { return Tenths(pos) + QStringLiteral("%"); }},
    {"RahmenBreite3TrackBar", "LastFrameWidth3", Page::Frame, "Breite 3", 0, 200, 0, L, 0, 1000, KV_A(FrameWidth, 2),
     +[](int pos) { return Tenths(pos) + QStringLiteral("%"); }},
    {"RahmenTransp1Trackbar", "LastFrameTransp1", Page::Frame, "Transparenz 1", 0, 100, 0, L, 0, 100, KV_A(FrameTransp, 0), &Percent},
    {"RahmenTransp2Trackbar", "LastFrameTransp2", Page::Frame, "Transparenz 2", 0, 100, 0, L, 0, 100, KV_A(FrameTransp, 1), &Percent},
    {"RahmenTransp3Trackbar", "LastFrameTransp3", Page::Frame, "Transparenz 3", 0, 100, 0, L, 0, 100, KV_A(FrameTransp, 2), &Percent},
    // "Text"
    {"TextSizeTrackbar", "LastTextFont", Page::Text, "Größe", 1, 100, 27, L, 0, 1, &TextSizeGet, &TextSizePut, &Integer, false, true,
     "Größe der Schrift (in Promille der längeren Seite) bzw. des Wasserzeichens (in Prozent der längeren Seite)"},
    {"TextOpacTrackbar", "LastTextOpac", Page::Text, "Deckkraft", 0, 100, 100, L, 0, 1, KV_F(TextOpac), &Percent},
    {"TextAngleTrackbar", "LastTextAngle", Page::Text, "Winkel", -90, 90, 2, L, 0, 1, KV_F(TextAngle), &Degrees},
    {"TextShadowTrackbar", "LastTextShadow", Page::Text, "Schatten", 0, 100, 5, L, 0, 1, KV_F(TextShadow), &Integer},
    {"TextShadowOpacTrackbar", "LastTextShOpac", Page::Text, "Schatten-Deckkraft", 0, 100, 70, L, 0, 1, KV_F(TextShOpac), &Percent},
    {"TextShadowDirTrackbar", "LastTextShDir", Page::Text, "Schatten-Richtung", -180, 180, 0, L, 0, 1, KV_F(TextShDir), &Degrees},
    {"TextShadowBlurTrackbar", "LastTextShBlur", Page::Text, "Schatten-Weichheit", 0, 40, 30, L, 0, 1, KV_F(TextShBlur), &Integer},
    // "Schärfen/CA" and "Schärfen / Glätten / CA"
    {"SchaerfeTrackBar2", "LastSharpStrength", Page::Sharpen, "Schärfen", 0, 50, 0, L, 0, 10, KV_F(SharpStrength),
     +[](int pos) { return QString::number(pos * 10) + QStringLiteral("%"); }, false, true,
     "Die Schärfung ist nur in der Lupe (100 %) zu sehen."},
    {"SchaerfeTrackBar", "LastSharpStrength", Page::SharpenDialog, "Stärke", 0, 50, 0, L, 0, 10, KV_F(SharpStrength),
     +[](int pos) { return QString::number(pos * 10) + QStringLiteral("%"); }},
    {"SchaerfeRadiusTrackBar", "LastSharpRadius", Page::SharpenDialog, "Radius", 4, 100, 6, L, 0, 10, KV_F(SharpRadius),
     +[](int pos) { return Tenths(pos) + QStringLiteral("px"); }},
    {"SchaerfeSchwelleTrackBar", "LastSharpThreshold", Page::SharpenDialog, "Schwelle", 0, 80, 20, L, 0, 1, KV_F(SharpThreshold), &Integer},
    {"GlaettenTrackBar", "LastSmoothStrength", Page::SharpenDialog, "Feine Störungen", 0, 10, 0, L, 0, 10, KV_F(SmoothStrength), &Tenths,
     false, true, "Glättet Flächen, schont die Kanten"},
    {"VerlaufTonwertTrackbar", "LastSmoothEmphasis", Page::SharpenDialog, "Tonwert", 0, 255, 127, L, 0, 1, &EmphasisGet, &EmphasisPut, &Integer},
    {"VerlaufSchwelleTrackbar", "LastSmoothLimit", Page::SharpenDialog, "Tonwertübergänge", 0, 40, 0, L, 0, 1, KV_F(SmoothLimit), &Integer,
     false, true, "Verbessert den Verlauf bei Tonwertabrissen."},
    {"CArTrackBar", "LastCARed", Page::SharpenDialog, "CA rot", -99, 99, 0, L, 0, 10, KV_F(CARed), &Tenths},
    {"CAbTrackBar", "LastCABlue", Page::SharpenDialog, "CA blau", -99, 99, 0, L, 0, 10, KV_F(CABlue), &Tenths},
    // "Vignette/Verlauf"
    {"VignTrackBar", "LastVignettingStrength", Page::Vignette, "Vignette", -80, 40, 0, L, 0, 20, KV_F(VignettingStrength), &Hundredths},
    {"VignFormTrackBar", "LastVignettingProfile", Page::Vignette, "Form", 5, 70, 40, L, 0, 10, KV_F(VignettingProfile), &Tenths},
    // "Korn"
    {"NoiseStrengthTrackBar", "LastNoiseStrength", Page::Grain, "Korn", 0, 100, 0, L, 0, 1, KV_F(NoiseStrength), &Integer,
     false, true, "das Filmkorn eignet sich vor allem bei SW-Bildern"},
    {"NoiseRadiusTrackbar", "LastNoiseRad", Page::Grain, "Größe", 8, 30, 10, L, 0, 10, KV_F(NoiseRad), &Tenths},
});

#undef KV_F
#undef KV_A

}  // namespace

// The table as a read-only span; it is a namespace-scope constant, so the span stays valid for the
// whole program.
std::span<const ControlRow> ControlRows() { return kRows; }

// Linear search comparing names with strcmp; returns the first row whose name matches, or null
// when none does.
const ControlRow* FindControlRow(const char* name) {
  for (const ControlRow& row : kRows)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// Inverse of ValueAt for each conversion, followed by clamping and rounding. A Square row with
// divisor 25 and value 0.25 gives sqrt(0.25) × 25 = 12.5. Under the default rounding mode lrint
// rounds halves to even, so that becomes 12.
int PositionOf(const ControlRow& row, double value) {
  double position = 0;
  switch (row.conversion) {
    case Conversion::Linear: position = (value - row.offset) * row.divisor; break;
    // Negative values are treated as 0 before the square root, so they land on position 0.
    case Conversion::Square: position = std::sqrt(std::max(0.0, value)) * row.divisor; break;
    case Conversion::MaskResolution:
      // The value is kept above zero before the logarithm. Value 100 gives ln(20) × 195 / ln(40) +
      // 5 ≈ 163.4, which becomes position 163.
      position = std::log(std::max(value, 1e-9) / 5.0) * 195.0 / std::log(40.0) + 5.0;
      break;
  }
  // A NaN or infinite position, for example from a NaN value, falls back to the row's start
  // position before clamping.
  if (!std::isfinite(position)) position = row.start;
  // Out-of-range values stick to the ends: Aperture 5.0 with divisor 10 gives 50, which is clamped
  // to max 30.
  position = std::clamp(position, static_cast<double>(row.min), static_cast<double>(row.max));
  return static_cast<int>(std::lrint(position));
}

// Turns a control position into the engine value; the caller stores it through the row's `put`.
double ValueAt(const ControlRow& row, int position) {
  switch (row.conversion) {
    // Aperture position -10 with divisor 10 gives -1.0.
    case Conversion::Linear: return row.offset + position / row.divisor;
    // The ContAdjustment row gives (12 / 25)² = 0.2304 at position 12, the same number its label
    // shows rounded as "0,23".
    case Conversion::Square: return std::pow(position / row.divisor, 2);
    // Whole numbers only: position 5 gives 5 and 200 gives 200. Position 163 reads back 99, not
    // the 100 that produced it.
    case Conversion::MaskResolution: return static_cast<double>(std::lrint(5.0 * std::pow(40.0, (position - 5) / 195.0)));
  }
  // Reached only if `conversion` holds a value outside the three cases above.
  return 0;
}

}  // namespace kv::ui
