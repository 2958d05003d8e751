/*
 * Provides the key lookup and conversions each change uses to read its section, the shared write
 * helpers, the refusal message for changes that cannot be replayed, and the factory that turns a
 * file's kind code into a new change. A read goes through Find, then parsing, then a range check.
 * Any failure goes through Fail, which throws FormChangeReadError naming the value, the key and
 * the section.
 */
#include "geometry/FormChange.h"

#include <cmath>

#include "base/NumberText.h"
#include "geometry/FormAligning.h"
#include "geometry/FormCutting.h"
#include "geometry/FormInvertNegative.h"
#include "geometry/FormRotation.h"
#include "geometry/FormScaling.h"
#include "geometry/FormTools.h"

namespace kv {

std::optional<std::string> ChangeKeys::Find(std::string_view key) const {
  for (const auto& line : lines_)
    if (EqualsIgnoreCase(line.key, key)) {
      // An empty value ends the search at the first matching line; it does not fall through to a
      // later line with the same key.
      if (line.value.empty()) return std::nullopt;
      return line.value;
    }
  return std::nullopt;
}

void ChangeKeys::Fail(std::string_view key, std::string_view value) const {
  throw FormChangeReadError("Ungültiger Wert \"" + ShortEcho(value) + "\" für " + std::string(key) +
                            " in Abschnitt [" + section_ + "]");
}

int32_t ChangeKeys::Int(std::string_view key, int32_t current, int64_t low, int64_t high) const {
  const auto text = Find(key);
  if (!text) return current;
  const auto value = ParseInt(*text);
  // Fail never returns, so *value is reached only when parsing succeeded and the value lies within
  // [low, high]. For example, "25" with the limits 0 and 100 returns 25, and "200" throws.
  if (!value || *value < low || *value > high) Fail(key, *text);
  return *value;
}

// Besides parse failures, any magnitude above kMaxChangeFloat (1e7) is refused; "1e8" throws.
double ChangeKeys::Float(std::string_view key, double current) const {
  const auto text = Find(key);
  if (!text) return current;
  const auto value = ParseFloat(*text);
  // Infinite or NaN values would poison every later computation.
  if (!value || !std::isfinite(*value) || std::abs(*value) > kMaxChangeFloat) Fail(key, *text);
  return *value;
}

bool ChangeKeys::IsTrue(std::string_view key, bool current) const {
  const auto text = Find(key);
  // The comparison is case-sensitive, so "True" reads as false.
  return text ? *text == "true" : current;
}

bool ChangeKeys::NotFalse(std::string_view key, bool current) const {
  const auto text = Find(key);
  // The comparison is case-sensitive, so "False" reads as true.
  return text ? *text != "false" : current;
}

std::string ChangeKeys::Text(std::string_view key, const std::string& current) const {
  const auto text = Find(key);
  return text ? *text : current;
}

std::string BoolText(bool value) { return value ? "true" : "false"; }

void WriteChangeType(IniFile& file, std::string_view section, uint8_t code) {
  file.Write(section, "ChangeType", std::to_string(code));
}

std::string TCustomFormChange::NotReplayableMessage() const {
  std::string what = "\"" + caption_ + "\"";
  // For a cutting, the message names a fixed description instead of the caption.
  if (changeType_ == fcCutting) what = "Beschneiden mit perspektivischer Entzerrung";
  return "Die Bildänderung " + what +
         " kann von dieser Programmversion noch nicht angewendet werden; die Änderungen der Filterdatei "
         "wurden nicht ausgeführt.";
}

// Codes 8 and 10 give nullptr here; the list reader splits those combined sections itself before
// it calls this.
std::unique_ptr<TCustomFormChange> CreateFormChange(int code) {
  switch (code) {
    case fcScaling: return std::make_unique<TFormScaling>();
    case fcCutting: return std::make_unique<TFormCutting>();
    case fcAligning: return std::make_unique<TFormAligning>();
    case fcRotation: return std::make_unique<TFormRotation>();
    case fcMirror: return std::make_unique<TFormMirror>();
    case fcInvertNegative: return std::make_unique<TFormInvertNegative>();
    case fcClone: return std::make_unique<TFormClone>();
    case fcPresetTool: return std::make_unique<TFormPresetTool>();
    case fcText: return std::make_unique<TFormText>();
    case fcGradient: return std::make_unique<TFormGradient>();
    default: return nullptr;
  }
}

}  // namespace kv
