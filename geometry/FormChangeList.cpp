/*
 * Holds the ordered list of geometry changes with their presets. It writes the list to an INI file
 * and reads it back, replays it on a picture and undoes its last step. A run of consecutive clones
 * or preset strokes is written as one combined section (code 8 or 10) whose keys hold
 * comma-separated lists. On reading, the run is split back so that each stroke is its own item in
 * memory. Apply checks every change before touching the picture, then works through the list in
 * order. The free functions combine undo, reset and reapplication with reloading the original
 * picture into the working one.
 */
#include "geometry/FormChangeList.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/NumberText.h"
#include "engine/FilterSetRender.h"
#include "engine/Process.h"
#include "filter/FilterText.h"
#include "geometry/FormAligning.h"
#include "geometry/FormCutting.h"
#include "geometry/FormInvertNegative.h"
#include "geometry/FormScaling.h"
#include "geometry/FormTools.h"

namespace kv {

namespace {

constexpr const char* kListSection = "FormChanges";
constexpr const char* kChangeSectionPrefix = "FormChange";
// More presets than this cannot come from the program; a larger count is a damaged file.
constexpr int kMaxPresetCount = 100000;

std::string ChangeSection(int index) { return kChangeSectionPrefix + std::to_string(index); }

// The number behind `prefix` in a section name: digits only, no leading zero.
std::optional<int> SectionNumber(std::string_view name, std::string_view prefix) {
  // The prefix matches case-insensitively, and at least one character must follow it. For example,
  // with the prefix "FormChange", "FormChange12" gives 12, while "FormChange" and "FormChange012"
  // give nothing.
  if (name.size() <= prefix.size() || !EqualsIgnoreCase(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // At most nine digits keep n below 10^9, which fits in int, so the loop cannot overflow.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Splits a combined list: each entry but the last takes the part before the first ",", the
// last takes the rest.
class CombinedList {
 public:
  // When the key is absent or empty, Present stays false, and any Take then throws.
  CombinedList(const ChangeKeys& keys, const char* key, int entries) : keys_(keys), key_(key), entries_(entries) {
    if (auto v = keys.Find(key)) text_ = *v, present_ = true;
  }
  bool Present() const { return present_; }
  // Each call takes the next entry: "3,5,7" over three entries gives "3", "5", then "7". The last
  // entry keeps the whole rest, so "7,9" fails to parse in TakeInt. Once a non-last call finds no
  // comma, the list is exhausted and the next call throws.
  std::string Take(bool last) {
    if (!present_ || exhausted_)
      throw FormChangeReadError("Die Liste " + std::string(key_) + " in Abschnitt [" + keys_.Section() +
                                "] hat weniger Einträge als Entries=" + std::to_string(entries_));
    const auto comma = last ? std::string::npos : text_.find(',');
    if (comma == std::string::npos) {
      exhausted_ = true;
      return text_;
    }
    std::string part = text_.substr(0, comma);
    text_.erase(0, comma + 1);
    return part;
  }
  int TakeInt(bool last) {
    const std::string part = Take(last);
    const auto v = ParseInt(part);
    // The same ±kMaxChangeNumber limits as ChangeKeys::Int, so a combined entry cannot carry a
    // value that a single section would refuse.
    if (!v || *v < -kMaxChangeNumber || *v > kMaxChangeNumber) keys_.Fail(key_, part);
    return *v;
  }

 private:
  const ChangeKeys& keys_;
  const char* key_;
  int entries_;
  std::string text_;
  bool present_ = false, exhausted_ = false;
};

std::string JoinInts(const std::vector<int>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text;
}

// Counts consecutive items of one code starting at `from`, capped at kMaxCombinedRun. An item
// beyond the cap starts a new combined section.
int RunLength(const std::vector<std::unique_ptr<TCustomFormChange>>& items, size_t from, uint8_t code) {
  size_t end = from;
  while (end < items.size() && items[end]->ChangeType() == code && end - from < size_t(kMaxCombinedRun)) ++end;
  return static_cast<int>(end - from);
}

void WriteCloneRun(IniFile& file, const std::string& section, const TFormClone* const* run, int n) {
  std::vector<int> x, y, r, sx, sy, ri, cv;
  for (int i = 0; i < n; ++i) {
    const TFormClone& c = *run[i];
    x.push_back(c.X), y.push_back(c.Y), r.push_back(c.r), sx.push_back(c.sX), sy.push_back(c.sY);
    // cv is stored as rounded hundredths and read back divided by 100; for example, 0.25 is
    // written as 25.
    ri.push_back(c.ri), cv.push_back(static_cast<int>(std::nearbyint(c.cv * 100.0)));
  }
  WriteChangeType(file, section, fcCloneCombined);
  file.Write(section, "Entries", std::to_string(n));
  file.Write(section, "X", JoinInts(x));
  file.Write(section, "Y", JoinInts(y));
  file.Write(section, "r", JoinInts(r));
  file.Write(section, "sX", JoinInts(sx));
  file.Write(section, "sY", JoinInts(sy));
  file.Write(section, "ri", JoinInts(ri));
  file.Write(section, "cv", JoinInts(cv));
}

void WritePresetRun(IniFile& file, const std::string& section, const TFormPresetTool* const* run, int n) {
  std::vector<int> nr, x, y, r, ri, st;
  std::string ons;
  for (int i = 0; i < n; ++i) {
    const TFormPresetTool& p = *run[i];
    nr.push_back(p.Nr), x.push_back(p.X), y.push_back(p.Y), r.push_back(p.r), ri.push_back(p.ri);
    st.push_back(p.st);
    // The flag list uses "t" and "f", and ReadPresetRun treats only "t" as set.
    ons += std::string(i ? "," : "") + (p.ns ? "t" : "f");
  }
  WriteChangeType(file, section, fcPresetCombined);
  file.Write(section, "Entries", std::to_string(n));
  file.Write(section, "Nr", JoinInts(nr));
  file.Write(section, "X", JoinInts(x));
  file.Write(section, "Y", JoinInts(y));
  file.Write(section, "r", JoinInts(r));
  file.Write(section, "ri", JoinInts(ri));
  file.Write(section, "st", JoinInts(st));
  file.Write(section, "ons", ons);
}

int Entries(const ChangeKeys& keys) {
  const auto text = keys.Find("Entries");
  if (!text) keys.Fail("Entries", "");
  const auto n = ParseInt(*text);
  // Entries must be at least 1. A missing key fails with an empty value in the message.
  if (!n || *n < 1) keys.Fail("Entries", *text);
  return *n;
}

void ReadCloneRun(const ChangeKeys& keys, std::vector<std::unique_ptr<TCustomFormChange>>& out) {
  const int n = Entries(keys);
  CombinedList x(keys, "X", n), y(keys, "Y", n), r(keys, "r", n), sx(keys, "sX", n), sy(keys, "sY", n),
      ri(keys, "ri", n), cv(keys, "cv", n);
  // All the lists are split in step, so entry i takes the i-th part of each list.
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    auto c = std::make_unique<TFormClone>();
    c->X = x.TakeInt(last);
    c->Y = y.TakeInt(last);
    c->r = r.TakeInt(last);
    c->sX = sx.TakeInt(last);
    c->sY = sy.TakeInt(last);
    c->ri = ri.Present() ? ri.TakeInt(last) : 6;  // older files have no hardness
    c->cv = static_cast<float>(cv.TakeInt(last)) / 100.0f;
    out.push_back(std::move(c));
  }
}

void ReadPresetRun(const ChangeKeys& keys, std::vector<std::unique_ptr<TCustomFormChange>>& out) {
  const int n = Entries(keys);
  CombinedList nr(keys, "Nr", n), x(keys, "X", n), y(keys, "Y", n), r(keys, "r", n), ri(keys, "ri", n),
      st(keys, "st", n), ons(keys, "ons", n);
  for (int i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    auto p = std::make_unique<TFormPresetTool>();
    p->Nr = nr.TakeInt(last);
    p->X = x.TakeInt(last);
    p->Y = y.TakeInt(last);
    p->r = r.TakeInt(last);
    // ri, st and ons may be absent as a whole; every entry then gets 6, 100 or false. A list that
    // is present but too short still throws.
    p->ri = ri.Present() ? ri.TakeInt(last) : 6;
    p->st = st.Present() ? st.TakeInt(last) : 100;
    p->ns = ons.Present() ? ons.Take(last) == "t" : false;
    out.push_back(std::move(p));
  }
}

}  // namespace

void TFormChangeList::Add(std::unique_ptr<TCustomFormChange> change) {
  if (change) items_.push_back(std::move(change));
}

void TFormChangeList::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// Besides the changes, Clear drops the presets and the picture names and sizes, and sets LoupeStep
// back to -1.
void TFormChangeList::Clear() {
  items_.clear();
  Presets.Clear();
  RelatedJPEG.clear();
  SavedJPEG.clear();
  RelatedWidth = RelatedHeight = 0;
  LoupeStep = -1;
}

// Each change is deep-copied through Clone, so the two lists share no items.
void TFormChangeList::Assign(const TFormChangeList& other) {
  if (&other == this) return;
  Clear();
  RelatedWidth = other.RelatedWidth;
  RelatedHeight = other.RelatedHeight;
  RelatedJPEG = other.RelatedJPEG;
  SavedJPEG = other.SavedJPEG;
  for (const auto& c : other.items_) items_.push_back(c->Clone());
  Presets = other.Presets;
}

// An index out of range gives 0, a code that no change has.
int TFormChangeList::TypeAt(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)]->ChangeType() : 0;
}

bool TFormChangeList::IsToolAt(int index) const {
  return index >= 0 && index < Count() && items_[static_cast<size_t>(index)]->IsTool();
}

bool TFormChangeList::HasFormatChanges() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& c) { return !c->IsTool(); });
}

bool TFormChangeList::HasToolChanges() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& c) { return c->IsTool(); });
}

bool TFormChangeList::HasPresetBrush() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& c) { return c->ChangeType() == fcPresetTool; });
}

bool TFormChangeList::HasAlignment() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& c) { return c->ChangeType() == fcAligning; });
}

bool TFormChangeList::HasCut() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& c) { return c->ChangeType() == fcCutting; });
}

// The search runs from the end, so the parameters of the latest inversion are the ones copied.
bool TFormChangeList::FindInversion(TFormInvertNegative& target) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->ChangeType() == fcInvertNegative) {
      target.CopyParams(static_cast<const TFormInvertNegative&>(**it));
      return true;
    }
  return false;
}

// Gives the dpi of the latest scaling, or 0 when the list has none.
int TFormChangeList::LastDpi() const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->ChangeType() == fcScaling) return static_cast<const TFormScaling&>(**it).Dpi;
  return 0;
}

void TFormChangeList::RemoveTools() {
  // Erasing from the back keeps the indexes of the items not yet visited valid.
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)]->IsTool()) items_.erase(items_.begin() + i);
  Presets.Clear();
}

// Drops presets from the end while no stroke or gradient uses the highest number, and stops at the
// first one in use. Presets below it stay, so the numbers held by strokes keep pointing at the
// same sets. For example, with presets 0..3 and strokes using only 1, presets 3 and 2 go and 1 and
// 0 stay.
void TFormChangeList::TrimPresets() {
  while (Presets.Count() > 0) {
    const int last = Presets.Count() - 1;
    const bool used = std::any_of(items_.begin(), items_.end(), [&](const auto& c) {
      if (c->ChangeType() == fcPresetTool) return static_cast<const TFormPresetTool&>(*c).Nr == last;
      if (c->ChangeType() == fcGradient) return static_cast<const TFormGradient&>(*c).Nr == last;
      return false;
    });
    if (used) return;
    Presets.DeleteLast();
  }
}

void TFormChangeList::TruncateAfter(int index) {
  // Keeps the items 0..index, and an index below -1 counts as -1 and clears every item. For
  // example, index 2 on 5 items leaves 3.
  if (index + 1 < 0) index = -1;
  if (index + 1 < Count()) items_.resize(static_cast<size_t>(index + 1));
}

bool TFormChangeList::FitsPicture(int width, int height) const {
  if (Empty()) return false;
  // A list fits when it is not empty and either the picture has the size the list was saved for or
  // the list holds no cut.
  if (width == RelatedWidth && height == RelatedHeight) return true;
  return !HasCut();
}

// Follows the long side, the short side and the diagonal through the scalings and cuts. Each cut
// multiplies the factor by the diagonal before the cut divided by the diagonal of the cut's
// rectangle. For example, a 4000x3000 picture (diagonal 5000) cut to 2000x1500 (diagonal 2500)
// gives 2.
double TFormChangeList::CropMagnification(int width, int height) const {
  double longSide = std::max(width, height), shortSide = std::min(width, height);
  double d = std::hypot(longSide, shortSide);
  double factor = 1;
  for (const auto& c : items_) {
    if (c->ChangeType() == fcScaling) {
      const auto& s = static_cast<const TFormScaling&>(*c);
      if (s.Length < 1 || longSide <= 0) continue;  // a damaged scaling changes no framing
      // A proportional scaling to Length scales the short side in step: 3000 of 4000, scaled to
      // 2000, becomes 1500. A non-proportional scaling takes Width as the short side.
      shortSide = s.Proportional ? std::nearbyint(shortSide * s.Length / longSide) : s.Width;
      longSide = s.Length;
      d = std::hypot(longSide, shortSide);
    } else if (c->ChangeType() == fcCutting) {
      const Rect r = static_cast<const TFormCutting&>(*c).Quad.MeanRect();
      const double rd = std::hypot(double(r.Width()), double(r.Height()));
      if (rd <= 0) continue;
      factor *= d / rd;
      d = rd;
      shortSide = std::min(r.Width(), r.Height());
      longSide = std::max(r.Width(), r.Height());
    }
  }
  return factor;
}

std::string TFormChangeList::Describe(bool withTools) const {
  std::string text;
  // Consecutive clones and strokes are described once. Only a change that is not a tool ends such
  // a run.
  bool inToolRun = false;
  for (const auto& c : items_) {
    switch (c->ChangeType()) {
      case fcScaling: {
        const auto& s = static_cast<const TFormScaling&>(*c);
        text += s.OnlyDpi ? ", dpi->" + std::to_string(s.Dpi) : ", Bildgröße";
        break;
      }
      case fcCutting: text += ", Beschneiden"; break;
      case fcAligning: text += ", Ausrichten"; break;
      case fcRotation: text += ", 90 Grad"; break;
      case fcMirror: text += ", Spiegelung"; break;
      case fcInvertNegative: text += ", Negativ-Invertierung"; break;
      case fcGradient:
        if (withTools) {
          const int st = static_cast<const TFormGradient&>(*c).st;
          // st values of -1 and -2 mark a filter application (plain or inverted); any other value
          // marks a gradient.
          text += st == -1 ? ", Filter anwenden" : st == -2 ? ", Filter anwenden(invert.)" : ", Verlauf";
        }
        break;
      case fcText:
        if (withTools) text += ", Text";
        break;
      case fcClone:
      case fcPresetTool:
        if (withTools && !inToolRun) text += ", lok. Werkzeug";
        inToolRun = true;
        break;
    }
    if (!c->IsTool()) inToolRun = false;
  }
  // Drops the leading separator that the first entry brought along.
  return text.starts_with(", ") ? text.substr(2) : text;
}

std::string TFormChangeList::FilterFileNotice() const {
  if (Empty()) return {};
  const bool format = HasFormatChanges(), tools = HasToolChanges();
  std::string text = !format ? "In der Filterdatei sind Werkzeugaktionen oder Verläufe"
                     : !tools ? "In der Filterdatei sind Formatänderungen"
                              : "In der Filterdatei sind Formatänderungen und Werkzeugaktionen oder Verläufe";
  text += " des Bilds " + RelatedJPEG + " enthalten.\r(" + Describe(true) + ").\r\rSollen diese auf das Bild angewendet werden?";
  return text;
}

std::optional<std::string> TFormChangeList::VersionWarning(std::string_view version) const {
  std::optional<std::string> message;
  // When both conditions hold, the second assignment replaces the preset-brush warning with the
  // alignment warning.
  if (version == "4.4" && HasPresetBrush())
    message = "Die kvf-Datei enthält Bildänderungen mit dem Presetpinsel der Programmversion 4.4.2. Inzwischen wurde "
              "die Arbeitsweise des Presetpinsel verändert, sodass die gespeicherten Presetpinsel-Aktionen vielleicht "
              "nicht mehr richtig dargestellt werden.";
  if (version == "4.5.8" && HasAlignment())
    message = "Die kvf-Datei des Bilds stammt von der Programmversion 4.5.8 und enthält eine Ausrichten-Aktion. Das "
              "Bild wird vermutlich falsch berechnet, weil inzwischen die Ausrichten-Funktion geändert wurde.";
  return message;
}

void TFormChangeList::WriteToFile(IniFile& file, int width, int height, std::string_view presetPrefix) {
  // A width or height of 0, as WriteSettingsChangeList passes, keeps the related size already
  // stored.
  if (width > 0 && height > 0) {
    RelatedWidth = width;
    RelatedHeight = height;
  }
  file.Write(kListSection, "FormChangesCount", std::to_string(Count()));
  file.Write(kListSection, "RelatedWidth", std::to_string(RelatedWidth));
  file.Write(kListSection, "RelatedHeight", std::to_string(RelatedHeight));
  // Presets are trimmed before PresetCount is written, so the count matches the preset sections
  // written below.
  TrimPresets();
  file.Write(kListSection, "PresetCount", std::to_string(Presets.Count()));
  size_t i = 0;
  while (i < items_.size()) {
    // Section numbers follow item indexes. A combined run takes the number of its first item, and
    // the numbers of its other items stay unused. FormChangesCount counts items, which is the same
    // total the reader gets after splitting the runs.
    const std::string section = ChangeSection(static_cast<int>(i));
    file.EraseSection(section);  // keys of an older list must not mix with this one
    const uint8_t code = items_[i]->ChangeType();
    if (code == fcClone || code == fcPresetTool) {
      const int n = RunLength(items_, i, code);
      if (code == fcClone) {
        std::vector<const TFormClone*> run;
        for (int k = 0; k < n; ++k) run.push_back(static_cast<const TFormClone*>(items_[i + k].get()));
        WriteCloneRun(file, section, run.data(), n);
      } else {
        std::vector<const TFormPresetTool*> run;
        for (int k = 0; k < n; ++k) run.push_back(static_cast<const TFormPresetTool*>(items_[i + k].get()));
        WritePresetRun(file, section, run.data(), n);
      }
      // Erases the section numbers the run skipped, so sections left by an older list are not read
      // back as changes.
      for (int k = 1; k < n; ++k) file.EraseSection(ChangeSection(static_cast<int>(i) + k));
      i += static_cast<size_t>(n);
    } else {
      items_[i]->WriteTo(file, section);
      ++i;
    }
  }
  for (int p = 0; p < Presets.Count(); ++p) {
    const std::string section = std::string(presetPrefix) + std::to_string(p);
    file.EraseSection(section);
    WriteFilterSet(Presets.getItem(p), file, section, true);
  }
}

void TFormChangeList::EraseFromFile(IniFile& file, std::string_view presetPrefix) {
  const int changes = ParseInt(file.ReadString(kListSection, "FormChangesCount", "0")).value_or(0);
  const int presets = ParseInt(file.ReadString(kListSection, "PresetCount", "0")).value_or(0);
  // Counts may be damaged: remove by the names present rather than by looping up to them.
  for (const auto& name : file.Sections()) {
    // Only numbers below the stored counts are removed; with FormChangesCount 3, FormChange5
    // stays.
    if (auto n = SectionNumber(name, kChangeSectionPrefix); n && *n < changes) file.EraseSection(name);
    else if (auto p = SectionNumber(name, presetPrefix); p && *p < presets) file.EraseSection(name);
  }
  file.EraseSection(kListSection);
}

void TFormChangeList::ReadFromFile(const IniFile& file, const std::vector<std::string_view>& presetPrefixes) {
  // The list is read into a local list and moved in at the end. Clear already ran, so a throw
  // leaves this list empty.
  Clear();
  notes_.clear();
  TFormChangeList read;
  read.RelatedJPEG = file.ReadString("Info", "RelatedJPEG", "");
  read.SavedJPEG = file.ReadString("Info", "SavedJPEG", "");
  const std::vector<IniLine> listLines = file.SectionLines(kListSection);
  const ChangeKeys listKeys(listLines, kListSection);
  // Without FormChangesCount, the result holds only the picture names from [Info].
  if (listKeys.Has("FormChangesCount")) {
    read.RelatedWidth = listKeys.Int("RelatedWidth", 0);
    read.RelatedHeight = listKeys.Int("RelatedHeight", 0);
    // A damaged count only costs a note: the sections present are read.
    const int count = listKeys.Int("FormChangesCount", 0, INT32_MIN, INT32_MAX);
    // Visit the sections FormChange0 .. count-1 in the order of their numbers; looking them up
    // by the names present keeps a damaged huge count cheap.
    std::map<int, std::string> sections;
    // The map orders the sections by number, whatever order the file lists them in.
    if (count > 0)
      for (const auto& name : file.Sections())
        if (auto n = SectionNumber(name, kChangeSectionPrefix); n && *n < count) sections.emplace(*n, name);
    for (const auto& [number, name] : sections) {
      const std::vector<IniLine> lines = file.SectionLines(name);
      const ChangeKeys keys(lines, name);
      const auto codeText = keys.Find("ChangeType");
      if (!codeText) {
        read.notes_.push_back("Abschnitt [" + name + "] ohne ChangeType wurde übersprungen.");
        continue;
      }
      const auto code = ParseInt(*codeText);
      // A ChangeType that is not a number throws, while a missing ChangeType only adds a note.
      if (!code) keys.Fail("ChangeType", *codeText);
      if (*code == fcCloneCombined) {
        ReadCloneRun(keys, read.items_);
      } else if (*code == fcPresetCombined) {
        ReadPresetRun(keys, read.items_);
      } else if (auto change = CreateFormChange(*code)) {
        change->ReadFrom(keys);
        read.items_.push_back(std::move(change));
      } else {
        read.notes_.push_back("Abschnitt [" + name + "] mit unbekannter Änderungsart " + *codeText +
                              " wurde übersprungen.");
      }
    }
    // Compares the count of items after splitting the combined runs with the stated count; a
    // negative stated count is treated as 0.
    if (read.Count() != std::max(count, 0))
      read.notes_.push_back("Die Filterdatei nennt " + std::to_string(std::max(count, 0)) + " Bildänderungen, gelesen wurden " +
                            std::to_string(read.Count()) + ".");
    const int presets = listKeys.Int("PresetCount", 0);
    // Each preset has its own section: a larger count is damage, refused before reading.
    if (presets > kMaxPresetCount || static_cast<size_t>(std::max(presets, 0)) > file.SectionCount())
      listKeys.Fail("PresetCount", std::to_string(presets));
    for (int p = 0; p < presets; ++p) {
      std::string section;
      // The prefixes are tried in order, and the first existing section wins.
      for (auto prefix : presetPrefixes) {
        const std::string candidate = std::string(prefix) + std::to_string(p);
        if (file.HasSection(candidate)) {
          section = candidate;
          break;
        }
      }
      // A missing section adds a note, and the default set is added anyway, so the numbers of the
      // later presets do not shift.
      if (section.empty())
        read.notes_.push_back("Der Abschnitt für das Preset " + std::to_string(p) + " der Bildänderungen fehlt.");
      TFilterSet set = DefaultFilterSet();
      try {
        ReadFilterSet(section.empty() ? std::vector<IniLine>{} : file.SectionLines(section), set);
      } catch (const FilterConversionError& e) {
        // The conversion error is rethrown with the section name, as a read error of the list.
        throw FormChangeReadError(std::string(e.what()) + " in Abschnitt [" + section + "]");
      }
      read.Presets.Add(set);
    }
  }
  *this = std::move(read);
}

namespace {

// The preset number of a stroke or a gradient; -1 for other changes.
int PresetNumber(const TCustomFormChange& c) {
  if (c.ChangeType() == fcPresetTool) return static_cast<const TFormPresetTool&>(c).Nr;
  if (c.ChangeType() == fcGradient) return static_cast<const TFormGradient&>(c).Nr;
  return -1;
}

}  // namespace

// Returns the dpi of the last scaling that reported one, and 0 otherwise.
int TFormChangeList::Apply(Bitmap& bitmap, TProcess& engine, const TPictureInfo& info, bool removeTools, bool skipTools,
                           const TFilterSet&) {
  if (Empty()) return 0;
  // removeTools deletes the tool changes and all presets from the list itself, not only for this
  // replay.
  if (removeTools) RemoveTools();
  // Refuse before the picture is touched: a change this version cannot replay, or a stroke or
  // gradient whose preset the file lacks.
  for (const auto& c : items_) {
    // skipTools, unlike removeTools, leaves the list as it is and only passes over tool changes in
    // this call.
    if (skipTools && c->IsTool()) continue;
    if (!c->Replayable()) throw FormChangeApplyError(c->NotReplayableMessage());
    const uint8_t code = c->ChangeType();
    if ((code == fcPresetTool || code == fcGradient) && (PresetNumber(*c) < 0 || PresetNumber(*c) >= Presets.Count()))
      throw FormChangeApplyError("Die Bildänderung \"" + c->Caption() + "\" verweist auf das Preset " +
                                 std::to_string(PresetNumber(*c)) + ", das in der Filterdatei fehlt.");
  }
  int dpi = 0;
  // Work pictures of the preset strokes: the rendered preset, the picture it was rendered on
  // and the effect the brush paints with. Made on first use, freed at the end.
  Bitmap rendered, base, effect;
  TFilterSet strokePreset;
  int lastNr = -1;
  for (const auto& c : items_) {
    if (skipTools && c->IsTool()) continue;
    // The check runs before each change, so the changes already applied stay in the picture when
    // FormChangeInterrupted is thrown.
    if (Interrupted && Interrupted()) throw FormChangeInterrupted();
    const uint8_t code = c->ChangeType();
    // Any other change resets the number, so a later stroke renders its preset again against the
    // changed picture.
    if (code != fcPresetTool) lastNr = -1;
    switch (code) {
      case fcInvertNegative: {
        // The inversion runs on its own engine, prepared from the main one, as ApplyAndAppend
        // does.
        TProcess inversion;
        PrepareInversionEngine(inversion, engine, bitmap.Width(), bitmap.Height());
        c->Apply(bitmap, inversion);
        break;
      }
      case fcScaling:
        // A scaling that returns 0 keeps the dpi of an earlier scaling.
        if (const int d = c->Apply(bitmap, engine); d != 0) dpi = d;
        break;
      case fcPresetTool: {
        const auto& stroke = static_cast<const TFormPresetTool&>(*c);
        // The first stroke of a preset after another preset or change renders the preset once,
        // against a copy of the current picture.
        if (stroke.Nr != lastNr) {
          strokePreset = Presets.getItem(stroke.Nr);
          base = bitmap;
          RenderFilterSet(rendered, base, strokePreset, info, false);
          BlendByStrength(effect, rendered, base, stroke.st);
          // An inverted region: the picture becomes the filtered one and the brush paints the
          // unfiltered picture back.
          if (strokePreset.RegionInvert) std::swap(bitmap, effect);
          lastNr = stroke.Nr;
        } else if (stroke.ns && !strokePreset.RegionInvert) {
          BlendByStrength(effect, rendered, base, stroke.st);
        }
        stroke.PaintStroke(bitmap, effect);
        break;
      }
      case fcGradient: {
        auto& gradient = static_cast<TFormGradient&>(*c);
        // A negative st asks the render for the inverted region, matching the filter-application
        // marks in Describe.
        RenderFilterSet(rendered, bitmap, Presets.getItem(gradient.Nr), info, gradient.st < 0);
        gradient.BlendGradient(bitmap, rendered);
        break;
      }
      default:
        c->Apply(bitmap, engine);
        break;
    }
  }
  return dpi;
}

// Removes the last step. For a tool, the whole trailing run of that kind goes, and strokes only
// while they share the last one's preset number. TrimPresets runs before the removal, so a preset
// used only by the removed run stays until a later trim.
TFormChangeList::UndoResult TFormChangeList::UndoStep() {
  UndoResult result;
  if (Empty()) return result;
  result.undone = true;
  const TCustomFormChange& last = *items_.back();
  const uint8_t code = last.ChangeType();
  if (last.IsTool()) {
    TrimPresets();
    if (code == fcGradient) {
      items_.pop_back();
    } else if (code == fcPresetTool) {
      const int nr = static_cast<const TFormPresetTool&>(last).Nr;
      while (!items_.empty() && items_.back()->ChangeType() == fcPresetTool &&
             static_cast<const TFormPresetTool&>(*items_.back()).Nr == nr)
        items_.pop_back();
    } else {
      while (!items_.empty() && items_.back()->ChangeType() == code) items_.pop_back();
    }
    return result;
  }
  if (code == fcAligning) {
    // Ownership moves into the result, and pop_back then removes only the empty pointer.
    auto* alignment = static_cast<TFormAligning*>(items_.back().release());
    result.alignment.reset(alignment);
  }
  items_.pop_back();
  return result;
}

void WriteSettingsChangeList(IniFile& settings, TFormChangeList& list) {
  // The old list's sections go first. A size of 0x0 keeps the stored related size.
  TFormChangeList::EraseFromFile(settings, kSettingsChangePresetPrefix);
  if (!list.Empty()) list.WriteToFile(settings, 0, 0, kSettingsChangePresetPrefix);
}

void ReadSettingsChangeList(const IniFile& settings, TFormChangeList& list) {
  // A preset is looked up under the settings prefix first, then under the prefix used for change
  // presets.
  list.ReadFromFile(settings, {kSettingsChangePresetPrefix, kChangePresetPrefix});
}

namespace {
void ReloadOriginal(const Bitmap& original, Bitmap& working, TProcess& engine) {
  working = original;
  // The optical centre is reset for the original's size before anything is replayed.
  engine.SetCentre(original.Width(), original.Height(), 1, false);
}
}  // namespace

// Undo cannot reverse a warp or a crop, so the whole remaining list is replayed from the original
// picture.
bool UndoAndReplay(TFormChangeList& list, const Bitmap& original, Bitmap& working, TProcess& engine,
                   const TPictureInfo& info, const TFilterSet& filterSet,
                   std::unique_ptr<TFormAligning>* undoneAlignment) {
  auto result = list.UndoStep();
  if (!result.undone) return false;
  if (undoneAlignment) *undoneAlignment = std::move(result.alignment);
  ReloadOriginal(original, working, engine);
  list.Apply(working, engine, info, false, false, filterSet);
  return true;
}

void ResetToOriginal(TFormChangeList& list, const Bitmap& original, Bitmap& working, TProcess& engine) {
  list.Clear();
  ReloadOriginal(original, working, engine);
}

bool ApplyLastSaved(TFormChangeList& list, const TFormChangeList& lastSaved, const Bitmap& original,
                    Bitmap& working, TProcess& engine, const TPictureInfo& info, const TFilterSet& filterSet,
                    std::string* message) {
  // Refuses before touching the working picture when the saved list cannot apply to this original.
  if (original.Empty() || lastSaved.Empty() || !lastSaved.FitsPicture(original.Width(), original.Height())) {
    if (message) *message = kSavedFormatDoesNotFit;
    return false;
  }
  ReloadOriginal(original, working, engine);
  list.Assign(lastSaved);
  list.Apply(working, engine, info, false, false, filterSet);
  return true;
}

// The change is applied before it is appended, so a change whose Apply throws never enters the
// list.
int ApplyAndAppend(TFormChangeList& list, std::unique_ptr<TCustomFormChange> change, Bitmap& working,
                   TProcess& engine) {
  int dpi = 0;
  if (change->ChangeType() == fcInvertNegative) {
    TProcess inversion;
    PrepareInversionEngine(inversion, engine, working.Width(), working.Height());
    dpi = change->Apply(working, inversion);
  } else {
    dpi = change->Apply(working, engine);
  }
  list.Add(std::move(change));
  return dpi;
}

}  // namespace kv
