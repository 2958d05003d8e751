#pragma once
// Alignment with lens corrections (code 3, "Ausrichten"), and the list of alignment presets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Alignment.h"
#include "geometry/FormChange.h"
#include "geometry/Quad.h"

namespace kv {

class TFormAligning : public TCustomFormChange {
 public:
  TFormAligning() : TCustomFormChange(fcAligning, false, "Ausrichten") { Quad.Expand = true; }

  TEntzerrParameter Params;
  TQuad Quad;  // its Expand is always true
  bool NewVersionSince459 = true;

  void WriteTo(IniFile& file, std::string_view section) const override;
  void ReadFrom(const ChangeKeys& keys) override;
  // Rectifies with the quad (PerspWithQuad) or warps with the mapping, then crops the marked
  // margins when AutoCut is set. Throws FormChangeApplyError for unusable parameters.
  int Apply(Bitmap& bitmap, TProcess& engine) override;
  std::unique_ptr<TCustomFormChange> Clone() const override;
  // Copies the record, the quad (Expand stays true) and the version mark.
  void Assign(const TFormAligning& other);
};

// The user's alignment presets, stored in the settings file.
class TFormAligningList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFormAligning& At(int index) { return *items_.at(static_cast<size_t>(index)); }
  const TFormAligning& At(int index) const { return *items_.at(static_cast<size_t>(index)); }
  void Add(std::unique_ptr<TFormAligning> item);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(std::string_view name) const;  // -1 when absent
  void Assign(const TFormAligningList& other);

  // [Settings] AlignPresetCount and the sections AlignPreset0.. .
  void WriteTo(IniFile& file) const;
  // Clears the list, then reads the presets; sections without code 3 are skipped. Throws
  // FormChangeReadError on a value that cannot be converted.
  void ReadFrom(const IniFile& file);

 private:
  std::vector<std::unique_ptr<TFormAligning>> items_;
};

}  // namespace kv
