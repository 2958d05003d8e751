#pragma once
// The rows of the black-and-white mix list and of the toning list, in the order the window
// shows them. Row 1 ("Individuell") takes its values from the filter set; its numbers here are
// what the neutral test compares with.
#include <array>

namespace kv {

struct MixRow {
  const char* name;
  double red, green, blue, strength;
};

struct ToneRow {
  const char* name;
  double blackHue, blackSat, whiteHue, whiteSat;
};

inline constexpr std::array<MixRow, 11> kMixTable{{
    {"Aus", 0, 0, 0, 1},
    {"Individuell", 0, 0, 0, 1},
    {"Neutral", 0.299, 0.587, 0.114, 1},
    {"Rot", 1, 0.4, 0, 1},
    {"Orange", 0.82, 1, 0.08, 1},
    {"Gelb", 0.5, 1, 0.05, 1},
    {"Gelb-Grün", 0.3, 1, 0.05, 1},
    {"Grün", 0.06, 1, 0.06, 1},
    {"Agfapan 25", 0.25, 0.39, 0.36, 1},
    {"Ilford FP4", 0.28, 0.41, 0.31, 1},
    {"Kodak Tri-X 400", 0.25, 0.35, 0.4, 1},
}};

inline constexpr std::array<ToneRow, 10> kToneTable{{
    {"Aus", 0, 0, 0, 0},
    {"Individuell", 0, 0, 0, 0},
    {"Originalfarbe", 0, -1, 0, 0},
    {"Sepia", 35, 0.15, 60, 0.03},
    {"Olive", 75, 0.35, 40, 0.04},
    {"Grün", 140, 0.3, 100, 0.025},
    {"Blau", 220, 0.35, 220, 0.025},
    {"Purple1", 280, 0.4, 320, 0.03},
    {"Purple2", 325, 0.4, 355, 0.03},
    {"Kupfer", 12, 0.35, 20, 0.03},
}};

inline constexpr int kMixIndividual = 1;
inline constexpr int kToneIndividual = 1;

}  // namespace kv
