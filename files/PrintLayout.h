#pragma once
// Print layouts: the complete set of choices with which one picture is put on paper, the list
// of stored layouts, their keys in the settings file and their comparison. Lengths are integers
// in tenths of a millimetre.
#include <string>
#include <vector>

#include "base/IniFile.h"

namespace kv {

inline constexpr int kLayoutNameMax = 40;

struct TPrinterLayout {
  std::string Name = "Standard";
  bool AutoOrientation = true;
  int Orientation = 0;  // 0 portrait, 1 landscape
  int Border = 50;
  int InfixStyle = 0;   // 0 fit top-left, 1 fit centred, 2 fill, 3 original size, 4 user-defined
  int OriginX = 50, OriginY = 50;
  int LongSide = 2000;
  bool Center = false;
  float DeltaGamma = 0;  // slider position / 127
  int Copies = 1;
  int OffsetX = 0, OffsetY = 0;  // fine correction, paper in portrait: right and down
  std::string Text;              // caption lines joined by "\CR\"
  std::string TextFont = "Arial,18,0000,$00000000";
  int TextAlign = 0;  // 0 left, 1 right, 2 centred
  bool TextOn = false;
  // Filled from the printer when the layout is taken from the dialog; neither stored nor applied.
  int PaperWidth = 2100, PaperHeight = 2970;
  int MarginLeft = 50, MarginTop = 50, MarginRight = 50, MarginBottom = 50;
  std::string Printer;  // empty: the system's default printer
};

// The program's constant default layout ("Standard").
inline TPrinterLayout StandardPrintLayout() { return TPrinterLayout{}; }
// The record every stored layout list starts from: all fields zero or empty.
TPrinterLayout ZeroPrintLayout();

class TPrinterLayoutList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws std::out_of_range for an index outside the list.
  TPrinterLayout Items(int index) const;
  void Clear() { items_.clear(); }
  void Add(const TPrinterLayout& layout) { items_.push_back(layout); }
  // Copies the layout over the entry but keeps the entry's name; outside the list: nothing.
  void Replace(int index, const TPrinterLayout& layout);
  // For the managing dialog: rename, exchange and remove entries.
  void Rename(int index, const std::string& name);
  void Exchange(int a, int b);
  void Remove(int index);
  bool operator==(const TPrinterLayoutList&) const;

 private:
  std::vector<TPrinterLayout> items_;
};

// A picture of the print list with its own layout.
struct TPicLayout {
  std::string FileName;  // empty for the current picture of the main window
  TPrinterLayout Layout;
};

// Writes the 18 keys of a layout into `section`.
void WriteLayout(const TPrinterLayout& layout, IniFile& ini, const std::string& section);
// Reads the keys present in `lines` into `layout`; a value that is not a number leaves its
// field unchanged. Numbers are bounded to the ranges of the print dialog's controls.
void ReadLayout(const std::vector<IniLine>& lines, TPrinterLayout& layout);
bool LayoutsEqual(const TPrinterLayout& a, const TPrinterLayout& b);

// The stored layouts: [PrinterLayout1] ... with the count in [Settings] PrinterLayoutCount.
// Reading clears the list; sections are read in turn into one record, so a key missing from
// one section keeps the value of the section before. The count is bounded.
void ReadPrinterLayouts(const IniFile& ini, TPrinterLayoutList& list);
// Erases the sections of the previous count and writes the list.
void WritePrinterLayouts(const TPrinterLayoutList& list, IniFile& ini);

// Whether a [Settings] key belongs to the default layout or the list count.
bool IsPrintLayoutKey(std::string_view key);

}  // namespace kv
