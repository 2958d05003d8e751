/*
 * Maps TSettings to and from an IniFile and manages where the file lives. ApplySettings reads the
 * Options, Settings, filter-set, preset, recent-picture and camera sections field by field,
 * collecting each unusable value as a German problem text instead of failing; StoreSettings writes
 * them back, keeping keys it does not know. TSettingsFile::Read picks the portable file in the
 * program folder or the one in the application-data folder and marks it damaged when problems
 * appear. While it is damaged, only a deliberate Write may replace it, and only after AcceptReset
 * has moved it to a free backup name.
 */
#include "files/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/NumberText.h"
#include "filter/ColourText.h"
#include "filter/FilterSetOps.h"
#include "filter/FilterText.h"
#include "filter/FontText.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

// Settings, CameraCrops and the two stored filter sets are erased and rewritten on each store;
// Options and LastPictures are overwritten key by key.
constexpr const char* kInfo = "Info";
constexpr const char* kSettings = "Settings";
constexpr const char* kOptions = "Options";
constexpr const char* kLastPictures = "LastPictures";
constexpr const char* kCameraCrops = "CameraCrops";

// Writes the form Reader::Bool reads back: only the exact text "on" counts as true.
std::string OnOff(bool b) { return b ? "on" : "off"; }

// Reads keys of one section into typed fields; a key that is present but cannot be converted
// keeps the field's value and is listed as a problem.
class Reader {
 public:
  Reader(const IniFile& ini, const char* section, std::vector<std::string>& problems)
      : ini_(ini), section_(section), problems_(problems) {}

  // Every typed reader goes through Text, so a missing key always leaves the field untouched and
  // reports nothing.
  std::optional<std::string> Text(const char* key) const { return ini_.Read(section_, key); }
  bool Has(const char* key) const { return Text(key).has_value(); }

  template <typename T>
  void Int(const char* key, T& field, int low = INT32_MIN, int high = INT32_MAX) {
    const auto text = Text(key);
    if (!text) return;
    const auto v = ParseInt(*text);
    // Unparsable and out-of-range values are treated alike: for example JPEGCompression=120
    // against 30..100 is listed as a problem and the field keeps what it held.
    if (!v || *v < low || *v > high) return Problem(key, *text);
    field = static_cast<T>(*v);
  }
  // Stored as an integer scaled by `scale`.
  void Scaled(const char* key, float& field, double scale) {
    const auto text = Text(key);
    if (!text) return;
    const auto v = ParseInt(*text);
    if (!v) return Problem(key, *text);
    // The stored integer is divided by scale: DefGradation=15 with scale 10 gives 1.5,
    // DefFrameWidth1=25 with scale 1000 gives 0.025.
    field = static_cast<float>(*v / scale);
  }
  void Decimal(const char* key, float& field) {
    const auto text = Text(key);
    if (!text) return;
    const auto v = ParseFloat(*text);
    // NaN and infinities are refused as well as unparsable text.
    if (!v || !std::isfinite(*v)) return Problem(key, *text);
    field = static_cast<float>(*v);
  }
  void Bool(const char* key, bool& field) {
    // Any text other than exactly "on", even "On" or "1", reads as false and is never reported.
    if (const auto text = Text(key)) field = *text == "on";
  }
  void String(const char* key, std::string& field) {
    if (const auto text = Text(key)) field = *text;
  }
  void Colour(const char* key, TColor& field) {
    const auto text = Text(key);
    if (!text) return;
    const auto c = ColourFromText(*text);
    if (!c) return Problem(key, *text);
    field = *c;
  }
  void Font(const char* key, std::string& field) {
    const auto text = Text(key);
    if (!text) return;
    try {
      // The font is parsed only to validate it; the field keeps the original text, and a parsing
      // exception's message becomes the problem.
      FontFromText(*text);
      field = *text;
    } catch (const std::exception& e) {
      problems_.push_back("[" + std::string(section_) + "] " + key + ": " + e.what());
    }
  }
  void Problem(const char* key, const std::string& value) {
    // Problems carry section, key and raw value, e.g. "[Settings] SaveFormat=7: kein gültiger
    // Wert".
    problems_.push_back("[" + std::string(section_) + "] " + key + "=" + value + ": kein gültiger Wert");
  }

 private:
  const IniFile& ini_;
  const char* section_;
  std::vector<std::string>& problems_;
};

// Declared ahead so ApplySettings can use it; its list is defined further down.
bool KnownSettingsKey(std::string_view key);

// Reads a filter set; a value that cannot be converted is dropped (its field keeps the base
// value) and reading goes on, so one bad value never costs the whole set.
bool ReadSetTolerantly(std::vector<IniLine> lines, TFilterSet& set, const TFilterSet& base,
                       const std::string& section, std::vector<std::string>& problems) {
  bool clean = true;
  // Each failed attempt drops the lines of the offending key (case-insensitively) and tries again
  // on a fresh copy of set, so set only changes on a successful attempt. At most lines.size()+1
  // attempts are made, which also ends the loop when an error names a key no line has; the result
  // is true only if the first attempt succeeded.
  for (size_t attempt = 0; attempt <= lines.size(); ++attempt) {
    TFilterSet trial = set;
    try {
      ReadFilterSet(lines, trial, base);
      set = std::move(trial);
      return clean;
    } catch (const FilterConversionError& e) {
      clean = false;
      problems.push_back("[" + section + "] " + e.what());
      std::erase_if(lines, [&](const IniLine& l) { return EqualsIgnoreCase(l.key, e.key()); });
    }
  }
  return false;
}

// Accepts model#factor#digit, splitting at the first and last '#'. The factor may use a decimal
// comma and must parse to a finite number, and the tail must be one digit 0-9. "Cam A#1,6#2"
// becomes "Cam A#1.6#2"; anything else gives nullopt and the entry is dropped.
std::optional<std::string> CleanCameraEntry(const std::string& entry) {
  const auto first = entry.find('#');
  const auto last = entry.rfind('#');
  if (first == std::string::npos || first == last) return std::nullopt;
  const std::string model = entry.substr(0, first);
  std::string factor = entry.substr(first + 1, last - first - 1);
  const std::string digit = entry.substr(last + 1);
  std::replace(factor.begin(), factor.end(), ',', '.');
  const auto value = ParseFloat(factor);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return std::nullopt;
  return model + "#" + factor + "#" + digit;
}

// Prints a parsable factor with two decimals ("1.6" becomes "1.60"); unparsable text is returned
// unchanged.
std::string FormatCropFactor(const std::string& factorText) {
  const auto value = ParseFloat(factorText);
  if (!value) return factorText;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", *value);
  return buffer;
}

// Inverse of Reader::Scaled: the value is multiplied by scale and rounded by RoundHalfEven, e.g. a
// radius of 0.8 at scale 10 is stored as 8.
int ScaledInt(double value, double scale) { return RoundHalfEven(value * scale); }

}  // namespace

std::string ProgramVersion3() { return KV_VERSION; }

// Cuts KV_VERSION before its second dot, e.g. "a.b.c" gives "a.b". With fewer than two dots the
// whole text comes back, since a failed first find makes the second search start at 0 and fail
// too.
std::string ProgramVersion2() {
  const std::string v = KV_VERSION;
  const auto second = v.find('.', v.find('.') + 1);
  return second == std::string::npos ? v : v.substr(0, second);
}

std::string SettingsReadReport::Question() const {
  return "Beim Lesen der ini-Datei ist ein Fehler aufgetreten. Sollen die Initialisierungsdaten "
         "zurückgesetzt werden? (Die alten Daten verbleiben in Datei " +
         BackupPath.string() + ")";
}

// Only keys present in the ini change s, except where a field is reset first: those fields, such
// as OneInstance, WebMaxSize or the dialog visibility flags, become off or their built-in value
// when their key is missing.
void ApplySettings(const IniFile& ini, TSettings& s, std::vector<std::string>& problems) {
  {
    Reader o(ini, kOptions, problems);
    o.String("ExtProg", s.ExtProg);
    o.Bool("NoReset", s.Save.NoReset);
    o.Bool("SaveFilter", s.Save.SaveFilter);
    o.Bool("LoadFilter", s.Save.LoadFilter);
    o.Int("SubstFiletime", s.Save.SubstFiletime, 0, 2);
    o.Bool("SpaceSaving", s.SpaceSaving);
    o.Bool("SaveExif", s.Save.SaveExif);
    o.Bool("SaveExifWeb", s.Save.SaveExifWeb);
    o.Bool("WithoutProc", s.Save.WithoutProc);
    s.OneInstance = false;
    o.Bool("OneInstance", s.OneInstance);
    o.Bool("GradationVisable", s.GradationVisable);
    s.IniToProgramfolder = false;
    o.Bool("IniToProgramfolder", s.IniToProgramfolder);
    o.Bool("GrayBorder", s.GrayBorder);
  }

  Reader r(ini, kSettings, problems);
  r.Int("SaveFormat", s.Save.SaveFormat, 0, 3);
  r.Int("JPEGCompression", s.Save.JPEGCompression, 30, 100);
  r.Int("JPEGCompressionWeb", s.Save.JPEGCompressionWeb, 30, 100);
  r.Int("PNGCompressionLevel", s.Save.PNGCompressionLevel, 0, 9);
  r.Int("JPEGWebMaxKB", s.Save.JPEGWebMaxKB, 1);
  s.Save.WebMaxSize = false;
  r.Bool("WebMaxSize", s.Save.WebMaxSize);
  r.Int("WebMaxX", s.Save.WebMaxX, 1);
  r.Int("WebMaxY", s.Save.WebMaxY, 1);
  // WebMaxSharpenIndex falls back to 1 when missing or outside the three sharpening rows 0..2.
  s.Save.WebMaxSharpenIndex = 1;
  r.Int("WebMaxSharpenIndex", s.Save.WebMaxSharpenIndex, 0, 2);
  r.Int("WidthToHeight", s.WidthToHeight, 0, 11);
  r.String("LastDirectory", s.LastDirectory);
  r.String("LastTargetDir", s.LastTargetDir);
  s.WindowState = "norm";
  // Only "max" and "full" are taken; any other or missing value gives "norm".
  if (const auto state = r.Text("WindowState"); state && (*state == "max" || *state == "full")) s.WindowState = *state;
  {
    // Starting from the present bounds or default ones, each key fills its own part, and Bounds
    // holds a value afterwards even when the file had none of the four keys.
    TWindowBounds b = s.Bounds.value_or(TWindowBounds{});
    r.Int("Left", b.Left);
    r.Int("Top", b.Top);
    r.Int("Width", b.Width, 1);
    r.Int("Height", b.Height, 1);
    s.Bounds = b;
  }
  r.Int("Splitter", s.Splitter, 0);
  // Gradation values change only when DefGradation is present; then a missing DefGradLightsDamp
  // means 0 rather than the previous damping.
  if (r.Has("DefGradation")) {
    r.Scaled("DefGradation", s.Standard.Gradation, 10);
    s.Standard.GradLightsDamp = 0;
    r.Scaled("DefGradLightsDamp", s.Standard.GradLightsDamp, 10);
  }
  r.Bool("AutoCut", s.AutoCut);
  {
    const auto boost = r.Text("FishEyeBoost");
    // "on" gives 1, "onY" gives 2, and any other or missing text 0, the codes StoreSettings writes
    // back.
    s.FishEyeBoost = !boost ? 0 : *boost == "on" ? 1 : *boost == "onY" ? 2 : 0;
  }
  r.Int("FishEyeExtract", s.FishEyeExtract);
  r.Int("LightsDlgLeft", s.LightsDlg.Left);
  r.Int("LightsDlgTop", s.LightsDlg.Top);
  s.LightsDlg.Visible = false;
  r.Bool("LightsDlgVisible", s.LightsDlg.Visible);
  r.Int("SharpenDlgLeft", s.SharpenDlg.Left);
  r.Int("SharpenDlgTop", s.SharpenDlg.Top);
  s.SharpenDlg.Visible = false;
  r.Bool("SharpenDlgVisible", s.SharpenDlg.Visible);
  r.Scaled("DefSharpRadius", s.Standard.SharpRadius, 10);
  r.Int("DefSharpThreshold", s.Standard.SharpThreshold);
  static const char* widthKeys[3] = {"DefFrameWidth1", "DefFrameWidth2", "DefFrameWidth3"};
  static const char* colourKeys[3] = {"DefFrameColor1", "DefFrameColor2", "DefFrameColor3"};
  static const char* transpKeys[3] = {"DefFrameTransp1", "DefFrameTransp2", "DefFrameTransp3"};
  for (size_t i = 0; i < 3; ++i) r.Scaled(widthKeys[i], s.Standard.FrameWidth[i], 1000);
  for (size_t i = 0; i < 3; ++i) r.Colour(colourKeys[i], s.Standard.FrameColor[i]);
  r.Colour("BGColor", s.BGColor);
  for (size_t i = 0; i < 3; ++i) r.Scaled(transpKeys[i], s.Standard.FrameTransp[i], 100);
  r.Int("DefFramePosition", s.Standard.FramePosition);
  r.Decimal("DefFrameExtendRatio", s.Standard.FrameExtendRatio);
  r.Int("ClipRatioWidth", s.Standard.CropRatioWidth, 1);
  r.Int("ClipRatioHeight", s.Standard.CropRatioHeight, 1);
  r.Int("ClipFixWidth", s.Standard.CropFixedWidth, 1);
  r.Int("ClipFixHeight", s.Standard.CropFixedHeight, 1);
  s.RefLinesOn = false;
  r.Bool("RefLinesOn", s.RefLinesOn);
  r.Int("ReferenceLines", s.ReferenceLines, 0, 5);
  // Both loupe sizes must be present for either to be read; the width is then raised to at least
  // 550, also when LoupeWidth failed to parse.
  if (r.Has("LoupeWidth") && r.Has("LoupeHeight")) {
    r.Int("LoupeWidth", s.LoupeWidth);
    r.Int("LoupeHeight", s.LoupeHeight, 1);
    s.LoupeWidth = std::max(s.LoupeWidth, 550);
  }
  r.Int("ToolRadius", s.ToolRadius);
  r.Int("ToolCovering", s.ToolCovering);
  r.Int("ToolRigidity", s.ToolRigidity);
  // Unlike Reader::Bool, the default is on and only the exact text "off" turns it off.
  if (const auto arret = r.Text("CloneToolArret")) s.CloneToolArret = *arret != "off";
  else s.CloneToolArret = true;
  s.PresetToolInv = false;
  r.Bool("PresetToolInv", s.PresetToolInv);
  r.Int("DefTextOpac", s.Standard.TextOpac);
  r.Int("DefTextAngle", s.Standard.TextAngle);
  r.Int("DefTextAlign", s.Standard.TextAlign, 0, 255);
  r.Int("DefTextShadow", s.Standard.TextShadow);
  r.Int("DefTextShOpac", s.Standard.TextShOpac);
  r.Int("DefTextShBlur", s.Standard.TextShBlur);
  r.Int("DefTextShDir", s.Standard.TextShDir);
  r.Int("DefTextPosX", s.Standard.TextPosX);
  r.Int("DefTextPosY", s.Standard.TextPosY);
  r.Int("DefTextPosFrameX", s.Standard.TextPosFrameX);
  r.Int("DefTextPosFrameY", s.Standard.TextPosFrameY);
  r.Int("DefTextAnkor", s.Standard.TextAnkor, 0, 65535);
  r.Font("DefTextFont", s.Standard.TextFont);
  s.LastFrameSymm = false;
  r.Bool("LastFrameSymm", s.LastFrameSymm);
  // Settings lines that are neither known keys nor print-layout keys are kept verbatim so
  // StoreSettings can write them back.
  s.ForeignSettings.clear();
  for (const auto& line : ini.SectionLines(kSettings))
    if (!KnownSettingsKey(line.key) && !IsPrintLayoutKey(line.key)) s.ForeignSettings.push_back(line);
  ReadLayout(ini.SectionLines(kSettings), s.PrintDefault);
  ReadPrinterLayouts(ini, s.PrintLayouts);

  // The last saved and last active sets.
  const std::pair<const char*, TFilterSet*> stored[] = {{"LastSaved", &s.LastSaved}, {"LastActive", &s.LastActive}};
  // A stored set starts from the default set, loses its name and has every entry marked present; a
  // missing section leaves the previous set in place.
  for (const auto& [section, set] : stored) {
    if (!ini.HasSection(section)) continue;
    TFilterSet read = DefaultFilterSet();
    ReadSetTolerantly(ini.SectionLines(section), read, DefaultFilterSet(), section, problems);
    read.Name.clear();
    MarkAllPresent(read);
    *set = std::move(read);
  }

  // Presets.
  s.Presets.Clear();
  int presetCount = 0;
  // A missing or invalid count leaves 0, so the presets just cleared stay empty; a missing Preset
  // section is reported and skipped, which shifts later presets down by one.
  r.Int("FilterPresetCount", presetCount, 0, 100000);
  for (int i = 1; i <= presetCount; ++i) {
    const std::string section = "Preset" + std::to_string(i);
    if (!ini.HasSection(section)) {
      problems.push_back("[" + section + "] fehlt");
      continue;
    }
    TFilterSet preset;
    ReadSetTolerantly(ini.SectionLines(section), preset, DefaultFilterSet(), section, problems);
    s.Presets.Add(preset);
  }

  // Recent pictures: the oldest first, each to the top.
  for (int i = kLastPicsShown; i >= 1; --i) {
    const auto path = ini.Read(kLastPictures, "LastPic" + std::to_string(i));
    // An empty value only marks a shorter list.
    if (path && !path->empty()) s.LastPictures.AddTop(*path);
  }

  // Camera list.
  if (ini.HasSection(kCameraCrops)) {
    Reader c(ini, kCameraCrops, problems);
    int count = 0;
    c.Int("CamCount", count, 0, 100000);
    std::vector<std::string> cameras;
    for (int i = 1; i <= count; ++i) {
      const auto entry = ini.Read(kCameraCrops, "Cam" + std::to_string(i));
      if (!entry) continue;
      if (auto clean = CleanCameraEntry(*entry)) cameras.push_back(std::move(*clean));
    }
    std::sort(cameras.begin(), cameras.end());
    cameras.insert(cameras.begin(), kBuiltInCamera);
    s.CameraCrops = std::move(cameras);
  }
}

namespace {

// Compared case-insensitively by KnownSettingsKey; a Settings key missing from this list is copied
// into ForeignSettings by ApplySettings.
const char* const kKnownSettingsKeys[] = {
    "SaveFormat", "JPEGCompression", "JPEGCompressionWeb", "PNGCompressionLevel", "JPEGWebMaxKB", "WebMaxSize",
    "WebMaxX", "WebMaxY", "WebMaxSharpenIndex", "WidthToHeight", "LastDirectory", "LastTargetDir", "WindowState",
    "Left", "Top", "Width", "Height", "Splitter", "DefGradation", "DefGradLightsDamp", "AutoCut", "FishEyeBoost",
    "FishEyeExtract", "yxCorr", "LightsDlgLeft", "LightsDlgTop", "LightsDlgVisible", "SharpenDlgLeft",
    "SharpenDlgTop", "SharpenDlgVisible", "DefSharpRadius", "DefSharpThreshold", "DefFrameWidth1",
    "DefFrameWidth2", "DefFrameWidth3", "DefFrameColor1", "DefFrameColor2", "DefFrameColor3", "BGColor",
    "DefFrameTransp1", "DefFrameTransp2", "DefFrameTransp3", "DefFramePosition", "DefFrameExtendRatio",
    "ClipRatioWidth", "ClipRatioHeight", "ClipFixWidth", "ClipFixHeight", "FilterPresetCount", "RefLinesOn",
    "ReferenceLines", "LoupeWidth", "LoupeHeight", "ToolRadius", "ToolCovering", "ToolRigidity",
    "CloneToolArret", "PresetToolInv", "DefTextOpac", "DefTextAngle", "DefTextAlign", "DefTextShadow",
    "DefTextShOpac", "DefTextShBlur", "DefTextShDir", "DefTextPosX", "DefTextPosY", "DefTextPosFrameX",
    "DefTextPosFrameY", "DefTextAnkor", "DefTextFont", "LastFrameSymm"};

bool KnownSettingsKey(std::string_view key) {
  for (const char* known : kKnownSettingsKeys)
    if (EqualsIgnoreCase(key, known)) return true;
  return false;
}

}  // namespace

void StoreSettings(const TSettings& s, IniFile& ini, bool withPresets) {
  // The old preset sections are erased by the count still in the file before the new ones are
  // written, so a shorter list leaves no stale PresetN sections.
  if (withPresets) {
    const int old = ParseInt(ini.ReadString(kSettings, "FilterPresetCount", "0")).value_or(0);
    for (int i = 1; i <= std::max(old, 0); ++i) ini.EraseSection("Preset" + std::to_string(i));
    for (int i = 0; i < s.Presets.Count(); ++i)
      WriteFilterSet(s.Presets.getItem(i), ini, "Preset" + std::to_string(i + 1), true);
  }
  // The preset count of the file must keep describing the preset sections in it.
  const std::string presetCount =
      withPresets ? std::to_string(s.Presets.Count()) : ini.ReadString(kSettings, "FilterPresetCount", "0");

  WritePrinterLayouts(s.PrintLayouts, ini);
  // The Settings section is emptied and rewritten, so keys appear in the order below and keys no
  // longer written disappear.
  ini.EraseSection(kSettings);
  ini.Write(kInfo, "Program", "KelvanoMain.exe");
  ini.Write(kInfo, "Version", ProgramVersion3());
  auto w = [&](const char* key, const std::string& value) { ini.Write(kSettings, key, value); };
  auto n = [&](const char* key, long long value) { w(key, std::to_string(value)); };
  n("SaveFormat", s.Save.SaveFormat);
  n("JPEGCompression", s.Save.JPEGCompression);
  n("JPEGCompressionWeb", s.Save.JPEGCompressionWeb);
  n("PNGCompressionLevel", s.Save.PNGCompressionLevel);
  n("JPEGWebMaxKB", s.Save.JPEGWebMaxKB);
  w("WebMaxSize", OnOff(s.Save.WebMaxSize));
  n("WebMaxX", s.Save.WebMaxX);
  n("WebMaxY", s.Save.WebMaxY);
  n("WebMaxSharpenIndex", s.Save.WebMaxSharpenIndex);
  n("WidthToHeight", s.WidthToHeight);
  w("LastDirectory", s.LastDirectory);
  w("LastTargetDir", s.LastTargetDir);
  w("WindowState", s.WindowState);
  if (s.Bounds) {
    n("Left", s.Bounds->Left);
    n("Top", s.Bounds->Top);
    n("Width", s.Bounds->Width);
    n("Height", s.Bounds->Height);
  }
  n("Splitter", s.Splitter);
  // Scaled values are stored as integers: gradation and radius times 10, frame widths times 1000,
  // transparencies times 100, matching the divisors in ApplySettings.
  n("DefGradation", ScaledInt(s.Standard.Gradation, 10));
  n("DefGradLightsDamp", ScaledInt(s.Standard.GradLightsDamp, 10));
  w("AutoCut", OnOff(s.AutoCut));
  w("FishEyeBoost", s.FishEyeBoost == 1 ? "on" : s.FishEyeBoost == 2 ? "onY" : "off");
  n("FishEyeExtract", s.FishEyeExtract);
  n("yxCorr", s.yxCorr);
  n("LightsDlgLeft", s.LightsDlg.Left);
  n("LightsDlgTop", s.LightsDlg.Top);
  w("LightsDlgVisible", OnOff(s.LightsDlg.Visible));
  n("SharpenDlgLeft", s.SharpenDlg.Left);
  n("SharpenDlgTop", s.SharpenDlg.Top);
  w("SharpenDlgVisible", OnOff(s.SharpenDlg.Visible));
  n("DefSharpRadius", ScaledInt(s.Standard.SharpRadius, 10));
  n("DefSharpThreshold", s.Standard.SharpThreshold);
  static const char* widthKeys[3] = {"DefFrameWidth1", "DefFrameWidth2", "DefFrameWidth3"};
  static const char* colourKeys[3] = {"DefFrameColor1", "DefFrameColor2", "DefFrameColor3"};
  static const char* transpKeys[3] = {"DefFrameTransp1", "DefFrameTransp2", "DefFrameTransp3"};
  for (size_t i = 0; i < 3; ++i) n(widthKeys[i], ScaledInt(s.Standard.FrameWidth[i], 1000));
  for (size_t i = 0; i < 3; ++i) w(colourKeys[i], ColourToText(s.Standard.FrameColor[i]));
  w("BGColor", ColourToText(s.BGColor));
  for (size_t i = 0; i < 3; ++i) n(transpKeys[i], ScaledInt(s.Standard.FrameTransp[i], 100));
  n("DefFramePosition", s.Standard.FramePosition);
  w("DefFrameExtendRatio", FormatFloat(s.Standard.FrameExtendRatio));
  n("ClipRatioWidth", s.Standard.CropRatioWidth);
  n("ClipRatioHeight", s.Standard.CropRatioHeight);
  n("ClipFixWidth", s.Standard.CropFixedWidth);
  n("ClipFixHeight", s.Standard.CropFixedHeight);
  w("FilterPresetCount", presetCount);
  n("PrinterLayoutCount", s.PrintLayouts.Count());
  w("RefLinesOn", OnOff(s.RefLinesOn));
  n("ReferenceLines", s.ReferenceLines);
  n("LoupeWidth", s.LoupeWidth);
  n("LoupeHeight", s.LoupeHeight);
  n("ToolRadius", s.ToolRadius);
  n("ToolCovering", s.ToolCovering);
  n("ToolRigidity", s.ToolRigidity);
  w("CloneToolArret", OnOff(s.CloneToolArret));
  w("PresetToolInv", OnOff(s.PresetToolInv));
  n("DefTextOpac", s.Standard.TextOpac);
  n("DefTextAngle", s.Standard.TextAngle);
  n("DefTextAlign", s.Standard.TextAlign);
  n("DefTextShadow", s.Standard.TextShadow);
  n("DefTextShOpac", s.Standard.TextShOpac);
  n("DefTextShBlur", s.Standard.TextShBlur);
  n("DefTextShDir", s.Standard.TextShDir);
  n("DefTextPosX", s.Standard.TextPosX);
  n("DefTextPosY", s.Standard.TextPosY);
  n("DefTextPosFrameX", s.Standard.TextPosFrameX);
  n("DefTextPosFrameY", s.Standard.TextPosFrameY);
  n("DefTextAnkor", s.Standard.TextAnkor);
  w("DefTextFont", s.Standard.TextFont);
  w("LastFrameSymm", OnOff(s.LastFrameSymm));
  WriteLayout(s.PrintDefault, ini, kSettings);
  // Foreign lines go last, after the known keys and the default print layout.
  for (const auto& line : s.ForeignSettings) ini.Write(kSettings, line.key, line.value);

  const std::pair<const char*, const TFilterSet*> stored[] = {{"LastSaved", &s.LastSaved}, {"LastActive", &s.LastActive}};
  for (const auto& [section, set] : stored) {
    // Each stored set replaces its whole section, without a name and with every entry marked
    // present, as ApplySettings expects.
    ini.EraseSection(section);
    TFilterSet copy = *set;
    copy.Name.clear();
    MarkAllPresent(copy);
    WriteFilterSet(copy, ini, section, false);
  }

  // ExtProg is only written when set; otherwise an ExtProg key from an earlier store stays, since
  // Options is not erased.
  if (!s.ExtProg.empty()) ini.Write(kOptions, "ExtProg", s.ExtProg);
  ini.Write(kOptions, "NoReset", OnOff(s.Save.NoReset));
  ini.Write(kOptions, "SaveFilter", OnOff(s.Save.SaveFilter));
  ini.Write(kOptions, "LoadFilter", OnOff(s.Save.LoadFilter));
  ini.Write(kOptions, "SubstFiletime", std::to_string(s.Save.SubstFiletime));
  ini.Write(kOptions, "SpaceSaving", OnOff(s.SpaceSaving));
  ini.Write(kOptions, "SaveExif", OnOff(s.Save.SaveExif));
  ini.Write(kOptions, "SaveExifWeb", OnOff(s.Save.SaveExifWeb));
  ini.Write(kOptions, "WithoutProc", OnOff(s.Save.WithoutProc));
  ini.Write(kOptions, "OneInstance", OnOff(s.OneInstance));
  ini.Write(kOptions, "GradationVisable", OnOff(s.GradationVisable));
  ini.Write(kOptions, "IniToProgramfolder", OnOff(s.IniToProgramfolder));
  ini.Write(kOptions, "GrayBorder", OnOff(s.GrayBorder));

  const auto& recent = s.LastPictures.Entries();
  // Always writes kLastPicsShown keys, filling the tail with empty values that ApplySettings
  // skips.
  for (int i = 0; i < kLastPicsShown; ++i)
    ini.Write(kLastPictures, "LastPic" + std::to_string(i + 1),
              i < static_cast<int>(recent.size()) ? recent[static_cast<size_t>(i)] : std::string());

  ini.EraseSection(kCameraCrops);
  std::vector<std::string> cameras;
  for (const auto& entry : s.CameraCrops) {
    if (entry == kBuiltInCamera) continue;
    const auto first = entry.find('#'), last = entry.rfind('#');
    // Entries with an empty factor, like "Cam A##2", and the built-in camera are not stored.
    if (first == std::string::npos || first == last || last == first + 1) continue;  // no crop factor
    std::string factor = entry.substr(first + 1, last - first - 1);
    std::replace(factor.begin(), factor.end(), ',', '.');
    // substr(last) keeps the '#' and digit, so "Cam A#1,6#2" is stored as "Cam A#1.60#2".
    cameras.push_back(entry.substr(0, first) + "#" + FormatCropFactor(factor) + entry.substr(last));
  }
  // An empty list leaves the erased section absent, so the next read keeps CameraCrops as it was.
  if (!cameras.empty()) {
    ini.Write(kCameraCrops, "CamCount", std::to_string(cameras.size()));
    for (size_t i = 0; i < cameras.size(); ++i) ini.Write(kCameraCrops, "Cam" + std::to_string(i + 1), cameras[i]);
  }
}

namespace {

// Tries Kelvo_error1.ini, Kelvo_error2.ini and so on; an exists error counts as free.
fs::path FreeBackupName(const fs::path& folder) {
  std::error_code ec;
  for (int n = 1;; ++n) {
    fs::path candidate = folder / ("Kelvo_error" + std::to_string(n) + ".ini");
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

}  // namespace

SettingsReadReport TSettingsFile::Read(TSettings& settings) {
  SettingsReadReport report;
  std::error_code ec;
  const fs::path portable = where_.ProgramFolder / kSettingsFileName;
  // A regular file in the program folder wins; otherwise the application-data file is used, and
  // when that is missing its folder is created, the ini starts with only the Info entry and
  // Created is set.
  if (!where_.ProgramFolder.empty() && fs::is_regular_file(portable, ec)) {
    path_ = portable;
  } else {
    path_ = where_.AppDataFolder / kSettingsFileName;
    if (!fs::exists(path_, ec)) {
      fs::create_directories(where_.AppDataFolder, ec);
      ini_.Clear();
      ini_.Write(kInfo, "Program", "KelvanoMain.exe");
      report.Created = true;
    }
  }
  report.Path = path_;
  damaged_ = false;

  if (!report.Created) {
    try {
      ini_ = IniFile::Load(path_);
    } catch (const std::exception& e) {
      // Unreadable: the built-in values stay and the file is left alone.
      ini_.Clear();
      report.Problems.push_back(e.what());
      report.Damaged = damaged_ = true;
      report.BackupPath = backupPath_ = FreeBackupName(path_.parent_path());
      return report;
    }
    std::vector<std::string> problems;
    // ApplySettings works on a copy, so settings stay as they were if it throws; otherwise the
    // result is taken even when problems were found.
    TSettings read = settings;
    ApplySettings(ini_, read, problems);
    const auto size = fs::file_size(path_, ec);
    // A non-empty file without any of the three sections is reported as holding no settings.
    if (!ec && size > 0 && !ini_.HasSection(kInfo) && !ini_.HasSection(kSettings) && !ini_.HasSection(kOptions))
      problems.push_back("Die Datei enthält keine Einstellungen.");
    settings = std::move(read);
    if (!problems.empty()) {
      // The damaged file stays where it is until the user agrees to start afresh; only then
      // does it move to the backup name (a copy at every start would pile up).
      report.Damaged = damaged_ = true;
      report.Problems = std::move(problems);
      report.BackupPath = backupPath_ = FreeBackupName(path_.parent_path());
    }
    return report;
  }

  // A newly created file is written at once with the present settings, as a deliberate write
  // without presets; a failure only adds a problem.
  try {
    Write(settings, false, true);
  } catch (const std::exception& e) {
    report.Problems.push_back(e.what());
  }
  return report;
}

bool TSettingsFile::AcceptReset() {
  if (!damaged_) return true;
  std::error_code ec;
  // A new free name is chosen when none was picked or the picked one has been taken since.
  if (backupPath_.empty() || fs::exists(backupPath_, ec)) backupPath_ = FreeBackupName(path_.parent_path());
  fs::rename(path_, backupPath_, ec);
  // A failed rename with the file gone still counts as moved.
  if (ec && fs::exists(path_)) return false;  // still in place: it must not be overwritten
  damaged_ = false;
  return true;
}

void TSettingsFile::Write(const TSettings& settings, bool withPresets, bool deliberate) {
  // While the file is damaged, non-deliberate writes are dropped, so automatic saves never replace
  // it.
  if (damaged_ && !deliberate) return;
  // A deliberate save after a damaged read keeps the damaged file under the backup name.
  if (damaged_ && !AcceptReset())
    throw IniError("Die beschädigte Einstellungsdatei kann nicht nach " + backupPath_.string() + " verschoben werden.");
  std::error_code ec;
  const fs::path portable = where_.ProgramFolder / kSettingsFileName;
  // IniToProgramfolder decides the target each time, so switching it moves the settings between
  // the two folders.
  const fs::path folder = settings.IniToProgramfolder ? where_.ProgramFolder : where_.AppDataFolder;
  fs::create_directories(folder, ec);
  path_ = folder / kSettingsFileName;
  StoreSettings(settings, ini_, withPresets);
  ini_.Save(path_);
  damaged_ = false;
  // The portable file goes only once the other one is safely written.
  if (!settings.IniToProgramfolder && !where_.ProgramFolder.empty() && fs::exists(portable, ec) &&
      !fs::equivalent(portable, path_, ec))
    fs::remove(portable, ec);
}

bool ReadOneInstance(const SettingsLocation& where) {
  try {
    const IniFile ini = IniFile::Load(where.AppDataFolder / kSettingsFileName);
    // Reads only the application-data file, and any load failure means off; comparing with an
    // optional "on" also makes a missing key off.
    return ini.Read(kOptions, "OneInstance") == std::optional<std::string>("on");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kv
