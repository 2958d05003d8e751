// Every key of every change kind with the extreme values a damaged or hostile filter file may
// hold: each is read and replayed on a small picture, or refused with a message naming the key;
// nothing may overflow, allocate without bound or hang (the sanitizers watch).
#include <gtest/gtest.h>

#include <sstream>

#include "base/IniFile.h"
#include "engine/Process.h"
#include "filter/FilterSetOps.h"
#include "geometry/FormChange.h"
#include "geometry/FormChangeList.h"

namespace kv {
namespace {

// One section of every kind (as the editor writes them), to vary key by key.
constexpr const char* kEveryKind =
    "[Info]\nRelatedJPEG=bild.png\n"
    "[FormChanges]\nFormChangesCount=14\nRelatedWidth=200\nRelatedHeight=150\nPresetCount=2\n"
    "[FormChange0]\nChangeType=1\nLength=240\nWidth=180\nProportional=true\nOnlyDpi=false\nDpi=200\n"
    "[FormChange1]\nChangeType=2\nTop=10\nLeft=10\nRight=230\nBottom=170\n"
    "[FormChange2]\nChangeType=3\nNewVersionSince459=true\nName=\nAutoCut=true\nPerspWithQuad=false\n"
    "Sin=0.03\nCos=0.99955\nTanL=0.01\nTanR=0\nTanO=0\nTanU=0\nDist=0.01\nExpand=0.08\nMidX=0.5\nMidY=0.502\n"
    "FishEyeBoostCount=0\nFishEyeRadiusCorr=0\nFishEyeExtract=100\nyxCorr=100\nyDist=false\nxDist=0\n"
    "DistHorizon=0.5\nWWDist=0\nWWmmDist=0\n"
    "[FormChange3]\nChangeType=4\nDirection=true\n"
    "[FormChange4]\nChangeType=5\nDirection=false\n"
    "[FormChange5]\nChangeType=6\nR=1.1\nG=1\nB=0.9\naperture=0\ngradation=4.1\ngradLightsDamp=0.5\n"
    "[FormChange6]\nChangeType=8\nEntries=2\nX=40,50\nY=40,60\nr=8,6\nsX=80,90\nsY=80,70\nri=9,5\ncv=100,60\n"
    "[FormChange8]\nChangeType=10\nEntries=2\nNr=0,0\nX=60,70\nY=60,70\nr=10,10\nri=6,6\nst=100,50\nons=f,t\n"
    "[FormChange10]\nChangeType=12\nNr=1\nX0=0.5\nY0=0.5\nX1=0.5\nY1=0.25\nex=1.3\nst=80\nrad=f\n"
    "[FormChange11]\nChangeType=11\nTextLeft=20\nTextTop=20\nFont=DejaVu Sans,20,1000,$000000FF\nAngle=0\n"
    "Text=Kelvano\\CR\\Zwei\nOpacity=100\nAlignment=0\nShadow=0\nShadowOpacity=100\nShadowBlur=0\n"
    "ShadowDir=-45\nAnkor=0\n"
    "[FormChange12]\nChangeType=2\nTop=20\nLeft=20\nRight=120\nBottom=120\ndC1x=6\ndC1y=0\ndC2x=0\ndC2y=0\n"
    "dC3x=0\ndC3y=0\ndC4x=-6\ndC4y=0\nRatio=1\nFixWidth=0\nFixHeight=0\nFocalLength=0\nExpand=false\n"
    "BarrelDist=0\nVertPercent=100\nHorzPercent=100\n"
    "[FormChange13]\nChangeType=12\nNr=0\nX0=0\nY0=0\nX1=0\nY1=0\nex=1.3\nst=-2\nrad=f\n"
    "[Preset0]\nAperture=10\n"
    "[Preset1]\nAperture=-10\n";

// The int limits and one past the maximum, plus or minus 2^24, huge and non-finite doubles, an
// empty value, 100,000 digits, 100,000 letters, and a pair of maxima for list-valued keys.
std::vector<std::string> ExtremeValues() {
  return {"2147483647", "-2147483648", "2147483648", "16777216", "-16777216", "1e308", "-1e308", "1e7",
          "nan", "inf", "", std::string(100'000, '9'), std::string(100'000, 'x'), "2147483647,2147483647"};
}

// The text with the value of `key` in section `section` replaced.
std::string WithValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
  // Tracks the section from each header line by stripping its first and last character. It then
  // rewrites every line of that section starting with key followed by "=". Requiring the "=" keeps
  // key X from matching X0 or X1. Every line is written back with a newline, whether or not it
  // changed.
  std::istringstream in(text);
  std::string line, out, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') current = line.substr(1, line.size() - 2);
    else if (current == section && line.rfind(key + "=", 0) == 0) line = key + "=" + value;
    out += line + "\n";
  }
  return out;
}

// Each variant gets one of two outcomes. It may be refused while reading, with a short message
// that names the key. Otherwise it is replayed on a 24 x 18 picture, whose result may not exceed
// 2^26 pixels; a FormChangeApplyError counts as a refusal.
TEST(ExtremeChanges, EveryKeyOfEveryChangeKindIsHeldOrRefusedByName) {
  const IniFile every = IniFile::FromText(kEveryKind);
  int replayed = 0, refused = 0;
  for (const std::string& section : every.Sections()) {
    if (section == "Info") continue;
    for (const IniLine& line : every.SectionLines(section)) {
      // ChangeType is left alone so that each variant stays the same kind of change.
      if (line.key == "ChangeType") continue;
      for (const std::string& value : ExtremeValues()) {
        // Only one key of one section differs from the valid text at a time.
        const std::string text = WithValue(kEveryKind, section, line.key, value);
        TFormChangeList list;
        try {
          list.ReadFromFile(IniFile::FromText(text));
        } catch (const FormChangeReadError& e) {
          const std::string message = e.what();
          EXPECT_NE(message.find(line.key), std::string::npos) << section << ": " << message.substr(0, 300);
          // Messages stay under 300 characters even when the value is 100,000 characters long.
          EXPECT_LT(message.size(), 300u) << section << " " << line.key;
          ++refused;
          continue;
        }
        Bitmap picture(24, 18);
        picture.Fill(90, 120, 150);
        TProcess engine;
        engine.SetCentre(24, 18, 0, true);
        try {
          list.Apply(picture, engine, {}, false, false, DefaultFilterSet());
          // The bound is 2^26 = 67,108,864 pixels, computed in 64 bits so the product cannot
          // overflow.
          EXPECT_LE(int64_t{picture.Width()} * picture.Height(), int64_t{1} << 26)
              << section << " " << line.key << "=" << value.substr(0, 20);
          ++replayed;
        } catch (const FormChangeApplyError&) {
          ++refused;  // refused before touching the picture
        }
      }
    }
  }
  // Both counts must be positive, so the values neither all pass nor all fail.
  EXPECT_GT(replayed, 0);
  EXPECT_GT(refused, 0);
}

TEST(ExtremeChanges, FishEyeBoostCountIsHeldToWhatTheControlsSet) {
  // Two billion is refused by name at read time, while 12 is accepted.
  const std::string text = WithValue(kEveryKind, "FormChange2", "FishEyeBoostCount", "2000000000");
  TFormChangeList list;
  try {
    list.ReadFromFile(IniFile::FromText(text));
    FAIL() << "read";
  } catch (const FormChangeReadError& e) {
    EXPECT_NE(std::string(e.what()).find("FishEyeBoostCount"), std::string::npos);
  }
  TFormChangeList twelve;
  twelve.ReadFromFile(IniFile::FromText(WithValue(kEveryKind, "FormChange2", "FishEyeBoostCount", "12")));
  // The count read back matches FormChangesCount=14 in the text.
  EXPECT_EQ(twelve.Count(), 14);
}

TEST(ExtremeChanges, AReplayStopsWhenItsCallerAsks) {
  TFormChangeList list;
  list.ReadFromFile(IniFile::FromText(WithValue(kEveryKind, "FormChange2", "FishEyeBoostCount", "12")));
  int asked = 0;
  // The callback answers true on its third call.
  list.Interrupted = [&] { return ++asked > 2; };
  Bitmap picture(200, 150);
  picture.Fill(90, 120, 150);
  TProcess engine;
  engine.SetCentre(200, 150, 0, true);
  EXPECT_THROW(list.Apply(picture, engine, {}, false, false, DefaultFilterSet()), FormChangeInterrupted);
  // Exactly three calls show the replay stops at the first true answer without asking again.
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace kv
