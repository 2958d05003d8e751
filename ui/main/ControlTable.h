#pragma once
// Every slider and spin edit that moves a filter parameter, declared once: where it sits, its
// range and start position, how a position becomes the engine's value and back, how its value
// label reads. The generic binding (ControlBinding) makes the controls, setters, labels and
// resets from these rows; the special rules live beside the pages that need them.
#include <QString>
#include <span>

#include "engine/ProcessParams.h"

namespace kv::ui {

enum class Page {
  Exposure,       // the panel above the pages
  Gradation,      // the gradation panel
  Lights,         // "Lichter..."
  Contrast,       // "Kontrast"
  Spectrum,       // "Spektrum"
  Colours,        // "Farben"
  BlackWhite,     // "S/W"
  Frame,          // "Rahmen"
  Text,           // "Text"
  Sharpen,        // "Schärfen/CA"
  Vignette,       // "Vignette/Verlauf"
  Grain,          // "Korn"
  MaskDialog,     // "Schatten / Lichter"
  SharpenDialog,  // "Schärfen / Glätten / CA"
};

enum class Conversion {
  Linear,         // value = offset + position / divisor
  Square,         // value = (position / divisor)²
  MaskResolution, // value = round(5 × 40^((position − 5) / 195))
};

struct ControlRow {
  const char* name;     // the control's object name
  const char* key;      // the filter text key the value is stored under
  Page page;
  const char* caption;
  int min, max, start;  // range and the position before any picture
  Conversion conversion;
  double offset, divisor;
  double (*get)(const TProcessParams&);
  void (*put)(TProcessParams&, double);
  QString (*label)(int position);
  bool spin = false;          // a spin edit: renders 500 ms after the last change
  bool labelResets = true;    // a click on caption or value resets
  const char* hint = "";
};

std::span<const ControlRow> ControlRows();
const ControlRow* FindControlRow(const char* name);

// Position of a value on the row's control, clamped to its range.
int PositionOf(const ControlRow& row, double value);
// The engine value of a position.
double ValueAt(const ControlRow& row, int position);

}  // namespace kv::ui
