/*
 * Stores, reads and copies the settings of the clone stamp, preset brush stroke, text and gradient
 * changes in an ini section, one key per field after the change type. Preset stroke and gradient
 * refuse Apply with FormChangeApplyError, because they are painted from an effect picture that the
 * list prepares. Clone copies field by field, so a new field has to be added to WriteTo, ReadFrom
 * and Clone alike.
 */
#include "geometry/FormTools.h"

#include <cmath>
#include <string>

#include "base/NumberText.h"
#include "filter/FontText.h"

namespace kv {

namespace {
void WriteInt(IniFile& file, std::string_view section, const char* key, long long v) {
  file.Write(section, key, std::to_string(v));
}
// Booleans are stored as t or f; the readers compare with t, so any other text reads as false.
const char* Flag(bool v) { return v ? "t" : "f"; }
}  // namespace

void TFormClone::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  WriteInt(file, section, "X", X);
  WriteInt(file, section, "Y", Y);
  WriteInt(file, section, "r", r);
  WriteInt(file, section, "sX", sX);
  WriteInt(file, section, "sY", sY);
  WriteInt(file, section, "ri", ri);
  // Opacity is stored as a rounded percent: cv 0.42 is written as 42 and read back as 0.42.
  WriteInt(file, section, "cv", static_cast<long long>(std::nearbyint(cv * 100.0)));
}

// Every key defaults to the field's current value, so a missing key leaves that field as it was;
// cv changes only when its key is present.
void TFormClone::ReadFrom(const ChangeKeys& keys) {
  X = keys.Int("X", X);
  Y = keys.Int("Y", Y);
  r = keys.Int("r", r);
  sX = keys.Int("sX", sX);
  sY = keys.Int("sY", sY);
  ri = keys.Int("ri", ri);
  if (keys.Has("cv")) cv = static_cast<float>(keys.Int("cv", 100)) / 100.0f;
}

std::unique_ptr<TCustomFormChange> TFormClone::Clone() const {
  auto c = std::make_unique<TFormClone>();
  c->X = X, c->Y = Y, c->r = r, c->sX = sX, c->sY = sY, c->ri = ri, c->cv = cv;
  return c;
}

void TFormPresetTool::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  WriteInt(file, section, "Nr", Nr);
  WriteInt(file, section, "X", X);
  WriteInt(file, section, "Y", Y);
  WriteInt(file, section, "r", r);
  WriteInt(file, section, "ri", ri);
  WriteInt(file, section, "st", st);
  file.Write(section, "ns", Flag(ns));
}

void TFormPresetTool::ReadFrom(const ChangeKeys& keys) {
  // st and ns are reset first, so missing keys give 100 and false whatever the object held, while
  // the other fields keep their current values.
  st = 100;
  ns = false;
  Nr = keys.Int("Nr", Nr);
  X = keys.Int("X", X);
  Y = keys.Int("Y", Y);
  r = keys.Int("r", r);
  ri = keys.Int("ri", ri);
  st = keys.Int("st", st);
  ns = keys.Find("ns") == "t";
}

int TFormPresetTool::Apply(Bitmap&, TProcess&) {
  throw FormChangeApplyError("Ein Presetpinsel-Strich wird nur mit seinem Preset aus der Änderungsliste angewendet.");
}

std::unique_ptr<TCustomFormChange> TFormPresetTool::Clone() const {
  auto c = std::make_unique<TFormPresetTool>();
  c->Nr = Nr, c->X = X, c->Y = Y, c->r = r, c->ri = ri, c->st = st, c->ns = ns;
  return c;
}

// The static local is built once on the first call, so every TFormText shares one text and the
// returned reference stays valid.
const std::string& TFormText::DefaultFont() {
  // Height -10 pixels at 96 dpi is 7.5 points, which the font text rounds to 8.
  static const std::string font = FontToText(FontSpec{"Arial", 8, false, false, false, false, 0x0000FF});
  return font;
}

void TFormText::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  WriteInt(file, section, "TextLeft", TextLeft);
  WriteInt(file, section, "TextTop", TextTop);
  file.Write(section, "Font", Font);
  WriteInt(file, section, "Angle", Angle);
  // All lines go into one value; ReadFrom splits them again with SplitCaptionLines.
  file.Write(section, "Text", JoinCaptionLines(Text));
  WriteInt(file, section, "Opacity", Opacity);
  WriteInt(file, section, "Alignment", Alignment);
  WriteInt(file, section, "Shadow", Shadow);
  WriteInt(file, section, "ShadowOpacity", ShadowOpacity);
  WriteInt(file, section, "ShadowBlur", ShadowBlur);
  WriteInt(file, section, "ShadowDir", ShadowDir);
  WriteInt(file, section, "Ankor", Ankor);
}

void TFormText::ReadFrom(const ChangeKeys& keys) {
  // Unlike the tools above, missing keys fall back to fixed defaults rather than to the current
  // values.
  TextLeft = keys.Int("TextLeft", 0);
  TextTop = keys.Int("TextTop", 0);
  Font = keys.Text("Font", DefaultFont());
  // Checked here, so that a change list that reads is one that replays.
  try {
    (void)FontFromText(Font);
  } catch (const FontTextError&) {
    keys.Fail("Font", Font);
  }
  Angle = keys.Int("Angle", 0);
  // A missing Text key gives no lines.
  Text = keys.Has("Text") ? SplitCaptionLines(*keys.Find("Text")) : std::vector<std::string>{};
  // Opacity and Alignment are given the range 0 to 255; the other integers are read without
  // bounds.
  Opacity = keys.Int("Opacity", 100, 0, 255);
  Alignment = keys.Int("Alignment", 0, 0, 255);
  Shadow = keys.Int("Shadow", 0);
  ShadowOpacity = keys.Int("ShadowOpacity", 100);
  ShadowBlur = keys.Int("ShadowBlur", 0);
  ShadowDir = keys.Int("ShadowDir", -45);
  Ankor = keys.Int("Ankor", 0);
}

std::unique_ptr<TCustomFormChange> TFormText::Clone() const {
  auto c = std::make_unique<TFormText>();
  c->TextLeft = TextLeft, c->TextTop = TextTop, c->Font = Font, c->Angle = Angle, c->Text = Text;
  c->Opacity = Opacity, c->Alignment = Alignment, c->Shadow = Shadow, c->ShadowOpacity = ShadowOpacity;
  c->ShadowBlur = ShadowBlur, c->ShadowDir = ShadowDir, c->Ankor = Ankor;
  return c;
}

void TFormGradient::WriteTo(IniFile& file, std::string_view section) const {
  WriteChangeType(file, section, ChangeType());
  WriteInt(file, section, "Nr", Nr);
  file.Write(section, "X0", FormatFloat(X0));
  file.Write(section, "Y0", FormatFloat(Y0));
  file.Write(section, "X1", FormatFloat(X1));
  file.Write(section, "Y1", FormatFloat(Y1));
  file.Write(section, "ex", FormatFloat(ex));
  WriteInt(file, section, "st", st);
  file.Write(section, "rad", Flag(rad));
}

void TFormGradient::ReadFrom(const ChangeKeys& keys) {
  // As for the preset stroke, st and rad start from 100 and false before the keys are read.
  st = 100;
  rad = false;
  Nr = keys.Int("Nr", Nr);
  X0 = keys.Float("X0", X0);
  Y0 = keys.Float("Y0", Y0);
  X1 = keys.Float("X1", X1);
  Y1 = keys.Float("Y1", Y1);
  ex = keys.Float("ex", ex);
  st = keys.Int("st", st);
  rad = keys.Find("rad") == "t";
}

int TFormGradient::Apply(Bitmap&, TProcess&) {
  throw FormChangeApplyError("Ein Verlauf wird nur mit seinem Preset aus der Änderungsliste angewendet.");
}

// W and H are not copied, so the copy evaluates at 1 x 1 until SetSize is called.
std::unique_ptr<TCustomFormChange> TFormGradient::Clone() const {
  auto c = std::make_unique<TFormGradient>();
  c->Nr = Nr, c->X0 = X0, c->Y0 = Y0, c->X1 = X1, c->Y1 = Y1, c->ex = ex, c->st = st, c->rad = rad;
  return c;
}

}  // namespace kv
