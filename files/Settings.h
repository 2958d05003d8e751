#pragma once
// The settings file Kelvo.ini: every stored option of the editor as one value record, and the
// file object that locates, reads and writes it. Sections that other subsystems own (print
// layouts, alignment presets, the last saved change list) stay in the in-memory file untouched,
// so a write never drops what this code does not model.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "files/LastPicsList.h"
#include "files/PrintLayout.h"
#include "files/SaveParams.h"
#include "filter/FilterList.h"
#include "filter/FilterSet.h"

namespace kv {

inline constexpr const char* kSettingsFileName = "Kelvo.ini";
inline constexpr const char* kBuiltInCamera = "Kamera unbekannt#1#1";

struct TWindowBounds {
  int Left = 60, Top = 40, Width = 1280, Height = 860;
  bool operator==(const TWindowBounds&) const = default;
};

struct TDialogPlace {
  int Left = 300, Top = 200;
  bool Visible = false;
  bool operator==(const TDialogPlace&) const = default;
};

// Built-in values are those of a fresh installation; reading overwrites only keys present.
struct TSettings {
  // [Settings] and [Options]
  TSaveParams Save;
  int WidthToHeight = 0;
  std::string LastDirectory, LastTargetDir;
  std::string WindowState = "norm";  // "norm", "max", "full"
  std::optional<TWindowBounds> Bounds = TWindowBounds{};  // empty: minimized, not written
  int Splitter = 330;
  TStandardSet Standard = BuiltInStandardSet();
  bool AutoCut = true;
  int FishEyeBoost = 0;  // 0 "off", 1 "on", 2 "onY"
  int FishEyeExtract = 0;
  int yxCorr = 0;  // written only
  TDialogPlace LightsDlg, SharpenDlg;
  TColor BGColor = 0x404040;
  bool RefLinesOn = false;
  int ReferenceLines = 1;
  int LoupeWidth = 600, LoupeHeight = 450;
  int ToolRadius = 50, ToolCovering = 100, ToolRigidity = 6;  // the loupe tools' own defaults
  bool CloneToolArret = true;
  bool PresetToolInv = false;
  bool LastFrameSymm = false;
  // The print dialog's default layout ([Settings] DefPrint...) and the stored layouts.
  TPrinterLayout PrintDefault = StandardPrintLayout();
  TPrinterLayoutList PrintLayouts;
  // [Settings] keys owned by printing and the alignment tool, kept as read until those
  // subsystems write them themselves.
  std::vector<IniLine> ForeignSettings;

  std::string ExtProg;
  bool SpaceSaving = false;
  bool OneInstance = false;
  bool GradationVisable = true;
  bool IniToProgramfolder = false;
  bool GrayBorder = false;

  TLastPicsList LastPictures;
  std::vector<std::string> CameraCrops{kBuiltInCamera};  // model#factor#digit, built-in first
  TFilterSet LastSaved = DefaultFilterSet();
  TFilterSet LastActive = DefaultFilterSet();
  TFilterList Presets;
};

// Where the file may live: beside the program (portable) and in the user's data folder.
struct SettingsLocation {
  std::filesystem::path ProgramFolder;
  std::filesystem::path AppDataFolder;  // .../Kelvano
};

// What reading found. A damaged file leaves the built-in value of every key it could not read;
// it stays untouched until the user agrees to reset (AcceptReset) or saves on purpose, which
// move it to BackupPath first.
struct SettingsReadReport {
  std::filesystem::path Path;
  bool Created = false;
  bool Damaged = false;
  std::vector<std::string> Problems;  // one line per unreadable key or section
  std::filesystem::path BackupPath;   // Kelvo_error<n>.ini: where the damaged file goes on reset
  // The question for the window ("Beim Lesen der ini-Datei ...").
  std::string Question() const;
};

class TSettingsFile {
 public:
  explicit TSettingsFile(SettingsLocation where) : where_(std::move(where)) {}

  // Locates and reads the file into `settings`. A missing file is created (with its folders)
  // and filled with the current values at once.
  SettingsReadReport Read(TSettings& settings);

  // Writes all settings; with withPresets also the preset sections. After a damaged read an
  // automatic write (deliberate false, as on closing the window) does nothing, so the damaged
  // file stays as it was until the user saves settings on purpose. Throws IniError when the
  // file cannot be written.
  void Write(const TSettings& settings, bool withPresets, bool deliberate);
  void Write(const TSettings& settings, bool withPresets) { Write(settings, withPresets, withPresets); }

  // The user agreed to start afresh after a damaged read: the damaged file moves to the
  // backup path, and every later write makes a fresh file. False when it could not be moved;
  // the file then stays damaged and is not written.
  bool AcceptReset();

  bool Damaged() const { return damaged_; }
  const std::filesystem::path& Path() const { return path_; }
  // The whole file in memory, for the sections of other subsystems.
  IniFile& Ini() { return ini_; }
  const IniFile& Ini() const { return ini_; }

 private:
  SettingsLocation where_;
  std::filesystem::path path_;
  IniFile ini_;
  bool damaged_ = false;
  std::filesystem::path backupPath_;
};

// Reads the settings from an in-memory file into `settings` (used by Read and by tests);
// problems are appended to `problems`.
void ApplySettings(const IniFile& ini, TSettings& settings, std::vector<std::string>& problems);
// Writes the settings into the in-memory file as a write to disk would.
void StoreSettings(const TSettings& settings, IniFile& ini, bool withPresets);

// Before any window exists: `OneInstance` of [Options] from the data-folder file only. Any
// problem counts as off.
bool ReadOneInstance(const SettingsLocation& where);

// The program folder (from /proc/self/exe) and the XDG data folder + "Kelvano".
SettingsLocation DefaultSettingsLocation();

// The program's version: all three numbers, or the first two (preset files).
std::string ProgramVersion3();
std::string ProgramVersion2();

}  // namespace kv
