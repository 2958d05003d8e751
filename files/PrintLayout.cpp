/*
 * Stores print layouts in the settings file, reads them back and keeps the in-memory list that the
 * dialogs edit. Each layout is one section with the 18 keys of kLayoutKeys; reading clamps every
 * number to its dialog range and treats the boolean keys as exact "true"/"false" words.
 * LayoutsEqual compares the printing choices only, and the list's operator== adds the name and the
 * placement fields. WritePrinterLayouts must read the old count before writing the new one, so
 * that stale sections can be erased.
 */
#include "files/PrintLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/NumberText.h"

namespace kv {
namespace {

constexpr const char* kSettingsSection = "Settings";
constexpr const char* kCountKey = "PrinterLayoutCount";
// Far beyond what anyone stores; bounds the loop over sections of a damaged file.
constexpr int kMaxLayouts = 1000;

// Only IsPrintLayoutKey uses this table; its order and spelling match the keys WriteLayout writes.
const char* const kLayoutKeys[] = {
    "DefPrintLayoutName", "DefPrintBorder",   "DefPrintDeltaGamma", "DefPrintCopies",  "DefPrintAutoOrientation",
    "DefPrintPortrait",   "DefPrintInfixStyle", "DefPrintOriginX",  "DefPrintOriginY", "DefPrintOffsetX",
    "DefPrintOffsetY",    "DefPrintLongSide", "DefPrintCenter",     "DefPrinter",      "DefPrintTextOn",
    "DefPrintText",       "DefPrintTextFont", "DefPrintTextAlign"};

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

// Cuts a UTF-8 text after `count` characters.
std::string CutCharacters(const std::string& text, int count) {
  // Counts lead bytes and skips UTF-8 continuation bytes (10xxxxxx), so a cut never splits a
  // character. Example: "äb" with count 1 gives i = 2 and returns "ä".
  size_t i = 0;
  for (int n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Case-insensitive, and the first matching line wins, so a repeated key later in the section is
// ignored.
const std::string* Find(const std::vector<IniLine>& lines, std::string_view key) {
  for (const auto& line : lines)
    if (EqualsIgnoreCase(line.key, key)) return &line.value;
  return nullptr;
}

// A missing key or a value that is not a number leaves `field` as it was; a number is clamped to
// lo..hi.
void ReadInt(const std::vector<IniLine>& lines, std::string_view key, int& field, int lo, int hi) {
  if (const auto* v = Find(lines, key))
    if (const auto n = ParseInt(*v)) field = std::clamp<int>(*n, lo, hi);
}

}  // namespace

// The remaining fields already default to zero or empty, so every field starts from zero.
// ReadLayout raises Copies, LongSide and Border to their minimum afterwards.
TPrinterLayout ZeroPrintLayout() {
  TPrinterLayout z;
  z.Name.clear();
  z.AutoOrientation = false;
  z.Border = 0;
  z.OriginX = z.OriginY = 0;
  z.LongSide = 0;
  z.Copies = 0;
  z.TextFont.clear();
  z.PaperWidth = z.PaperHeight = 0;
  z.MarginLeft = z.MarginTop = z.MarginRight = z.MarginBottom = 0;
  return z;
}

// Returns a copy of the entry, not a reference into the list.
TPrinterLayout TPrinterLayoutList::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("Druckerlayout: Index außerhalb der Liste");
  return items_[static_cast<size_t>(index)];
}

void TPrinterLayoutList::Replace(int index, const TPrinterLayout& layout) {
  if (index < 0 || index >= Count()) return;
  auto& entry = items_[static_cast<size_t>(index)];
  // The entry's name is moved out and put back, so Replace keeps it while copying all other
  // fields.
  std::string name = std::move(entry.Name);
  entry = layout;
  entry.Name = std::move(name);
}

void TPrinterLayoutList::Rename(int index, const std::string& name) {
  // Names are cut to kLayoutNameMax characters, as when they are read.
  if (index >= 0 && index < Count()) items_[static_cast<size_t>(index)].Name = CutCharacters(name, kLayoutNameMax);
}

void TPrinterLayoutList::Exchange(int a, int b) {
  if (a < 0 || b < 0 || a >= Count() || b >= Count()) return;
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void TPrinterLayoutList::Remove(int index) {
  // Erasing shifts every later entry down by one index.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// Order-sensitive. LayoutsEqual compares LongSide and origin only for the user-defined style, so
// they are compared here for every style; paper size and margins are not compared.
bool TPrinterLayoutList::operator==(const TPrinterLayoutList& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const auto &a = items_[static_cast<size_t>(i)], &b = other.items_[static_cast<size_t>(i)];
    if (a.Name != b.Name || !LayoutsEqual(a, b) || a.LongSide != b.LongSide || a.OriginX != b.OriginX ||
        a.OriginY != b.OriginY)
      return false;
  }
  return true;
}

void WriteLayout(const TPrinterLayout& l, IniFile& ini, const std::string& section) {
  auto w = [&](const char* key, const std::string& value) { ini.Write(section, key, value); };
  auto n = [&](const char* key, int value) { w(key, std::to_string(value)); };
  w("DefPrintLayoutName", l.Name);
  n("DefPrintBorder", l.Border);
  // Stored as the slider position: DeltaGamma × 127 rounded, e.g. 0.0787 gives 10. ReadLayout
  // divides by 127 again.
  n("DefPrintDeltaGamma", static_cast<int>(std::nearbyint(static_cast<double>(l.DeltaGamma) * 127)));
  n("DefPrintCopies", l.Copies);
  w("DefPrintAutoOrientation", TrueFalse(l.AutoOrientation));
  // Stored as a portrait flag, so any Orientation other than 0 writes "false".
  w("DefPrintPortrait", TrueFalse(l.Orientation == 0));
  n("DefPrintInfixStyle", l.InfixStyle);
  n("DefPrintOriginX", l.OriginX);
  n("DefPrintOriginY", l.OriginY);
  n("DefPrintOffsetX", l.OffsetX);
  n("DefPrintOffsetY", l.OffsetY);
  n("DefPrintLongSide", l.LongSide);
  w("DefPrintCenter", TrueFalse(l.Center));
  w("DefPrinter", l.Printer);
  w("DefPrintTextOn", TrueFalse(l.TextOn));
  w("DefPrintText", l.Text);
  w("DefPrintTextFont", l.TextFont);
  n("DefPrintTextAlign", l.TextAlign);
}

void ReadLayout(const std::vector<IniLine>& lines, TPrinterLayout& l) {
  // Names are cut to kLayoutNameMax characters.
  if (const auto* v = Find(lines, "DefPrintLayoutName")) l.Name = CutCharacters(*v, kLayoutNameMax);
  // Bounds: those of the dialog's controls, so that a damaged file cannot drive the printing
  // loops or the page arithmetic out of range.
  ReadInt(lines, "DefPrintBorder", l.Border, 0, 1000);
  // The slider range is -15..15, e.g. a stored 20 becomes 15 and DeltaGamma 15 / 127 ≈ 0.118.
  int gamma = 0;
  if (const auto* v = Find(lines, "DefPrintDeltaGamma"))
    if (const auto n = ParseInt(*v)) {
      gamma = std::clamp<int>(*n, -15, 15);
      l.DeltaGamma = static_cast<float>(gamma / 127.0);
    }
  ReadInt(lines, "DefPrintCopies", l.Copies, 1, 99);
  const auto* autoOrientation = Find(lines, "DefPrintAutoOrientation");
  // Unlike the numbers, this does not keep the previous section's value: absent or anything but
  // the exact word "false" gives true.
  l.AutoOrientation = !(autoOrientation && *autoOrientation == "false");
  const auto* portrait = Find(lines, "DefPrintPortrait");
  // Landscape only for the exact word "false"; an absent key means portrait.
  l.Orientation = portrait && *portrait == "false" ? 1 : 0;
  ReadInt(lines, "DefPrintInfixStyle", l.InfixStyle, 0, 4);
  ReadInt(lines, "DefPrintOriginX", l.OriginX, -3000, 3000);
  ReadInt(lines, "DefPrintOriginY", l.OriginY, -3000, 3000);
  ReadInt(lines, "DefPrintOffsetX", l.OffsetX, -100, 100);
  ReadInt(lines, "DefPrintOffsetY", l.OffsetY, -100, 100);
  ReadInt(lines, "DefPrintLongSide", l.LongSide, 100, 99990);
  const auto* center = Find(lines, "DefPrintCenter");
  // Only the exact, case-sensitive "true" switches centring on; "True" gives false.
  l.Center = center && *center == "true";
  // Cleared first, so a missing key means the system's default printer rather than the previous
  // section's printer. Text and TextFont below keep the previous values instead.
  l.Printer.clear();
  if (const auto* v = Find(lines, "DefPrinter")) l.Printer = *v;
  const auto* textOn = Find(lines, "DefPrintTextOn");
  l.TextOn = textOn && *textOn == "true";
  if (const auto* v = Find(lines, "DefPrintText")) l.Text = *v;
  if (const auto* v = Find(lines, "DefPrintTextFont")) l.TextFont = *v;
  ReadInt(lines, "DefPrintTextAlign", l.TextAlign, 0, 2);
  // A record that started from zero lacks some keys: its fields are kept in range as well.
  l.Copies = std::clamp(l.Copies, 1, 99);
  // From the zero record, e.g. LongSide 0 becomes 100 and Copies 0 becomes 1.
  l.LongSide = std::clamp(l.LongSide, 100, 99990);
  l.Border = std::clamp(l.Border, 0, 1000);
}

// Name, paper size and margins are not compared; LongSide and the origin count only for InfixStyle
// 4, the style that uses them.
bool LayoutsEqual(const TPrinterLayout& a, const TPrinterLayout& b) {
  if (a.AutoOrientation != b.AutoOrientation || a.Orientation != b.Orientation || a.InfixStyle != b.InfixStyle)
    return false;
  if (a.InfixStyle == 4 && (a.LongSide != b.LongSide || a.OriginX != b.OriginX || a.OriginY != b.OriginY))
    return false;
  // DeltaGamma is compared exactly as a float.
  return a.Border == b.Border && a.Center == b.Center && a.DeltaGamma == b.DeltaGamma && a.Copies == b.Copies &&
         a.OffsetX == b.OffsetX && a.OffsetY == b.OffsetY && a.Printer == b.Printer && a.Text == b.Text &&
         a.TextFont == b.TextFont && a.TextAlign == b.TextAlign && a.TextOn == b.TextOn;
}

void ReadPrinterLayouts(const IniFile& ini, TPrinterLayoutList& list) {
  list.Clear();
  // A missing or non-numeric count reads as 0; the clamp bounds the section loop.
  const int count = std::clamp<int>(ParseInt(ini.ReadString(kSettingsSection, kCountKey, "0")).value_or(0), 0, kMaxLayouts);
  // One record carries over between sections, as the header describes.
  TPrinterLayout record = ZeroPrintLayout();
  for (int i = 1; i <= count; ++i) {
    ReadLayout(ini.SectionLines("PrinterLayout" + std::to_string(i)), record);
    list.Add(record);
  }
}

void WritePrinterLayouts(const TPrinterLayoutList& list, IniFile& ini) {
  const int old = std::clamp<int>(ParseInt(ini.ReadString(kSettingsSection, kCountKey, "0")).value_or(0), 0, kMaxLayouts);
  for (int i = 1; i <= old; ++i) ini.EraseSection("PrinterLayout" + std::to_string(i));
  ini.Write(kSettingsSection, kCountKey, std::to_string(list.Count()));
  for (int i = 0; i < list.Count(); ++i) WriteLayout(list.Items(i), ini, "PrinterLayout" + std::to_string(i + 1));
}

// Case-insensitive, like the lookups in ReadLayout.
bool IsPrintLayoutKey(std::string_view key) {
  if (EqualsIgnoreCase(key, kCountKey)) return true;
  for (const char* k : kLayoutKeys)
    if (EqualsIgnoreCase(key, k)) return true;
  return false;
}

}  // namespace kv
