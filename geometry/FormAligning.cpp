#include "geometry/FormAligning.h"

#include <string>

#include "base/NumberText.h"

namespace kv {

void TFormAligning::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  if (NewVersionSince459) file.Write(section, "NewVersionSince459", "true");
  file.Write(section, "Name", Params.Name);
  file.Write(section, "AutoCut", BoolText(Params.AutoCut));
  if (Params.PerspWithQuad) {
    file.Write(section, "PerspWithQuad", "true");
    Quad.WriteTo(file, section);
    return;
  }
  file.Write(section, "PerspWithQuad", "false");
  const auto f = [&](const char* key, double v) { file.Write(section, key, FormatFloat(v)); };
  const auto i = [&](const char* key, long long v) { file.Write(section, key, std::to_string(v)); };
  f("Sin", Params.Sin);
  f("Cos", Params.Cos);
  f("TanL", Params.TanL);
  f("TanR", Params.TanR);
  f("TanO", Params.TanO);
  f("TanU", Params.TanU);
  f("Dist", Params.Dist);
  f("Expand", Params.Expand);
  f("MidX", Params.MidX);
  f("MidY", Params.MidY);
  i("FishEyeBoostCount", Params.FishEyeBoostCount);
  i("FishEyeRadiusCorr", Params.FishEyeRadiusCorr);
  i("FishEyeExtract", Params.FishEyeExtract);
  i("yxCorr", Params.yxCorr);
  file.Write(section, "yDist", BoolText(Params.yDist));
  i("xDist", Params.xDist);
  f("DistHorizon", Params.DistHorizon);
  i("WWDist", Params.WWDist);
  i("WWmmDist", Params.WWmmDist);
}

void TFormAligning::ReadFrom(const ChangeKeys& keys) {
  Params.Init();
  Quad.Reset();
  Quad.Expand = true;
  NewVersionSince459 = keys.IsTrue("NewVersionSince459", false);
  Params.Name = keys.Text("Name", Params.Name);
  Params.AutoCut = keys.IsTrue("AutoCut", Params.AutoCut);
  Params.PerspWithQuad = keys.IsTrue("PerspWithQuad", false);
  if (Params.PerspWithQuad) {
    Quad.ReadFrom(keys);
    Quad.Expand = true;
    return;
  }
  const auto f = [&](const char* key, float& v) { v = static_cast<float>(keys.Float(key, v)); };
  const auto i = [&](const char* key, int32_t& v) { v = keys.Int(key, v); };
  f("Sin", Params.Sin);
  f("Cos", Params.Cos);
  f("TanL", Params.TanL);
  f("TanR", Params.TanR);
  f("TanO", Params.TanO);
  f("TanU", Params.TanU);
  f("Dist", Params.Dist);
  f("Expand", Params.Expand);
  f("MidX", Params.MidX);
  f("MidY", Params.MidY);
  i("FishEyeBoostCount", Params.FishEyeBoostCount);
  i("FishEyeRadiusCorr", Params.FishEyeRadiusCorr);
  i("FishEyeExtract", Params.FishEyeExtract);
  i("yxCorr", Params.yxCorr);
  Params.yDist = keys.IsTrue("yDist", Params.yDist);
  i("xDist", Params.xDist);
  f("DistHorizon", Params.DistHorizon);
  Params.WWDist = static_cast<int16_t>(keys.Int("WWDist", Params.WWDist, INT16_MIN, INT16_MAX));
  i("WWmmDist", Params.WWmmDist);
}

int TFormAligning::Apply(Bitmap&, TProcess&) { throw FormChangeApplyError(NotReplayableMessage()); }

std::unique_ptr<TCustomFormChange> TFormAligning::Clone() const {
  auto copy = std::make_unique<TFormAligning>();
  copy->Params = Params;
  copy->Quad = Quad;
  copy->Quad.Expand = true;
  copy->NewVersionSince459 = NewVersionSince459;
  return copy;
}

}  // namespace kv
