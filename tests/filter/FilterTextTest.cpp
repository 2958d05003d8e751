/*
 * Tests reading and writing filter sets as ini key=value lines. ReadFilterSet clears every flag,
 * takes Complete from its own key, reads each known key into its field and marks that field's
 * group. It also converts several older key forms. A partial read keeps the fields its lines do
 * not name; a complete one resets them to the defaults. WriteFilterSet puts Name (when asked),
 * Complete, RegionInvert and the keys of each present group, in flag order, into a section and
 * keeps any other keys already there. The round trips use FullyPopulated, whose fields all differ
 * from the default.
 */
#include "filter/FilterText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filter/FilterFields.h"
#include "filter/FilterSetOps.h"

namespace kv {
namespace {

std::vector<IniLine> Lines(const std::string& body) {
  // The body gets a [S] header so that IniFile parses it as one section, whose lines are returned.
  return IniFile::FromText("[S]\n" + body).SectionLines("S");
}

TFilterSet ReadComplete(const std::string& body) {
  // Without Complete=false in the body the read is complete, so the set starts from default values
  // regardless of what s held.
  TFilterSet s;
  ReadFilterSet(Lines(body), s);
  return s;
}

// A set that differs from the default in every field and marks every group.
TFilterSet FullyPopulated() {
  TFilterSet s = DefaultFilterSet();
  int next = 1;
  for (const auto& field : FilterFields()) {
    // std::visit passes the lambda the field's member pointer, so each field changes by type.
    // Strings get their key plus non-ASCII text and booleans flip. Floats become 4/3, and uint8
    // fields cycle through 0 to 2. Other numbers grow by next*3+1, for example 4 for the first
    // field and 7 for the second.
    std::visit(
        [&](auto member) {
          auto& v = s.*member;
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) v = std::string(field.key) + " Wert ä";
          else if constexpr (std::is_same_v<T, bool>) v = !v;
          else if constexpr (std::is_same_v<T, float>) v = 4.0f / 3.0f;
          else if constexpr (std::is_same_v<T, uint8_t>) v = static_cast<uint8_t>(next % 3);
          else v = static_cast<T>(v + static_cast<T>(next * 3 + 1));
        },
        field.member);
    ++next;
  }
  // Fields with a text format of their own get values that format accepts. These are a valid font
  // text, a caption holding a line marker, and frame colours in hex and named form.
  s.TextFont = "DejaVu Serif,14,1010,$00123456";
  s.TextString = "Zeile 1\\CR\\Zeile 2";
  s.FrameColor1 = 0x00FFFF65;
  s.FrameColor2 = clWhite;
  s.BlackG = -20;  // a new-style negative black point is not converted
  MarkAllPresent(s);
  // These two flags are unmarked again before the set is used; the round trip compares whole sets,
  // flags included.
  s.Present[ffUnused71] = s.Present[ffUnused77] = false;
  s.Name = "Alles";
  // Name and RegionInvert are written as keys of their own, outside any group.
  s.RegionInvert = true;
  return s;
}

TEST(ReadFilterSet, ApertureAloneIsACompleteSet) {
  const TFilterSet s = ReadComplete("LastAperture=8\n");
  EXPECT_TRUE(s.Complete);
  EXPECT_EQ(s.Aperture, 8);
  TFilterSet expected = DefaultFilterSet();
  expected.Aperture = 8;
  expected.Complete = true;
  expected.Present[ffAperture] = true;
  // Apart from the aperture, its flag and Complete, the set read equals DefaultFilterSet, so a
  // complete read resets every field not named.
  EXPECT_EQ(s, expected);
}

TEST(ReadFilterSet, PartialSetKeepsTheFieldsItDoesNotMention) {
  TFilterSet s = DefaultFilterSet();
  s.Gradation = 60;
  s.Saturation = 40;
  s.SaturationR = 10;
  s.VignettingCenterNewX = 20;
  s.TextString = "bleibt";
  s.Present[ffNoiseStrength] = true;
  // Complete=false makes the read partial. Fields not named keep their values, except for the
  // saturation, the vignette centre and the flags checked below.
  ReadFilterSet(Lines("Complete=false\nLastAperture=8\n"), s);
  EXPECT_FALSE(s.Complete);
  EXPECT_EQ(s.Aperture, 8);
  EXPECT_EQ(s.Gradation, 60);
  EXPECT_EQ(s.TextString, "bleibt");
  EXPECT_EQ(s.Saturation, 0) << "saturation is cleared in every read";
  EXPECT_EQ(s.SaturationR, 0);
  EXPECT_EQ(s.VignettingCenterNewX, 50) << "an absent centre key sets 50";
  EXPECT_FALSE(s.Present[ffNoiseStrength]) << "all flags are cleared first";
  EXPECT_TRUE(s.Present[ffAperture]);
}

TEST(ReadFilterSet, ValueSpellings) {
  struct Case { const char* body; bool (*check)(const TFilterSet&); const char* what; };
  // Each case reads one body as a complete set and checks a predicate. Keys match regardless of
  // case, and an empty value counts as absent. The first of repeated keys wins, and floats take a
  // comma or a point. Colours are read by name, as hex or as decimal, and keys the reader does not
  // know are skipped.
  const Case cases[] = {
      {"Complete=FALSE\n", [](const TFilterSet& s) { return s.Complete; }, "FALSE is complete"},
      {"LastYCbCr=True\n", [](const TFilterSet& s) { return !s.YCbCr && s.Present[ffYCbCr]; },
       "True reads as false"},
      {"LastYCbCr=true\n", [](const TFilterSet& s) { return s.YCbCr; }, "true"},
      {"lasttonecontrol=on\n", [](const TFilterSet& s) { return s.Tonecontrol && s.Present[ffTonecontrol]; },
       "key case"},
      {"LastToneControl=ON\n", [](const TFilterSet& s) { return !s.Tonecontrol; }, "ON is off"},
      {"LastAperture=\n", [](const TFilterSet& s) { return !s.Present[ffAperture] && s.Aperture == 0; },
       "empty value is absent"},
      {"LastAperture=5\nLastAperture=7\n", [](const TFilterSet& s) { return s.Aperture == 5; },
       "first line wins"},
      {"LastFrameExtendRatio=1,5\n", [](const TFilterSet& s) { return s.FrameExtendRatio == 1.5f; },
       "comma"},
      {"LastFrameExtendRatio=1.5\n", [](const TFilterSet& s) { return s.FrameExtendRatio == 1.5f; },
       "point"},
      {"LastTextAlign=258\n", [](const TFilterSet& s) { return s.TextAlign == 2; }, "low byte"},
      {"LastTextAnkor=65549\n", [](const TFilterSet& s) { return s.TextAnkor == 13 && s.Present[ffTextAnkor]; },
       "low 16 bits"},
      {"LastTextPosFrameY=30\n", [](const TFilterSet& s) { return s.TextPosFrameY == 30 && s.Present[ffTextAnkor]; },
       "frame position marks the anchor group"},
      {"LastFrameColor2=clRed\n", [](const TFilterSet& s) { return s.FrameColor2 == 0x0000FF; }, "named colour"},
      {"LastFrameColor2=$00FFFF65\n", [](const TFilterSet& s) { return s.FrameColor2 == 0xFFFF65; }, "hex colour"},
      {"LastFrameColor2=255\n", [](const TFilterSet& s) { return s.FrameColor2 == 0xFF; }, "decimal colour"},
      {"Strength=100\nUnknown=x\n", [](const TFilterSet& s) { return s == [] { auto d = DefaultFilterSet(); d.Complete = true; return d; }(); },
       "unknown keys are ignored"},
      {"RegionInvert=true\nName=Hell\n", [](const TFilterSet& s) { return s.RegionInvert && s.Name == "Hell"; },
       "name and region"},
      {"LastFrameChecked=false\n", [](const TFilterSet& s) { return s.Present[ffFrameChecked] && !s.FrameChecked; },
       "frame switch"},
  };
  // Integer fields can keep only part of the number. The alignment keeps the low byte, so 258 =
  // 256 + 2 gives 2. The anchor keeps the low 16 bits, so 65549 = 65536 + 13 gives 13.
  for (const auto& c : cases) EXPECT_TRUE(c.check(ReadComplete(c.body))) << c.what;
}

TEST(ReadFilterSet, OlderSaturationForm) {
  // Without a LastSaturation key, LastSaturationG is taken as the overall saturation and no band
  // key is read.
  const TFilterSet older = ReadComplete("LastSaturationG=30\nLastSaturationR=20\n");
  EXPECT_EQ(older.Saturation, 30);
  EXPECT_EQ(older.SaturationG, 0);
  EXPECT_EQ(older.SaturationR, 0) << "no other saturation key is read in the older form";
  EXPECT_TRUE(older.Present[ffSaturation]);

  const TFilterSet newer = ReadComplete("LastSaturation=10\nLastSaturationG=30\n");
  EXPECT_EQ(newer.Saturation, 10);
  EXPECT_EQ(newer.SaturationG, 30);
}

TEST(ReadFilterSet, GradationWithoutDampingGivesZeroDamping) {
  // Gradation and damping are one group. Gradation alone sets the damping to 0, while damping
  // without a gradation is not read, leaving the default 5.
  const TFilterSet s = ReadComplete("LastGradation=50\n");
  EXPECT_EQ(s.Gradation, 50);
  EXPECT_EQ(s.GradLightsDamp, 0);
  EXPECT_TRUE(s.Present[ffGradation]);
  EXPECT_EQ(ReadComplete("LastGradLightsDamp=7\n").GradLightsDamp, 5)
      << "damping alone is not read";
}

TEST(ReadFilterSet, OlderBlackPoint) {
  // Worked by hand: a negative black b of the old files becomes 255 ln(2 - g^(b/255)) / ln g with
  // the gamma g = 2^gradation (2^4.1 = 17.15 for 41, 32 without a gradation):
  //   g 17.15, b -20: g^(b/255) = 0.8002, ln 1.1998 = 0.18216, / 2.8419 x 255 = 16.34
  //   g 32,    b -20: 0.7620, ln 1.2380 = 0.21351, / 3.4657 x 255 = 15.71
  //   g 17.15, b -100: 0.3281, ln 1.6719 = 0.51397, / 2.8419 x 255 = 46.12
  //   g 32,    b -100: 0.2569, ln 1.7431 = 0.55567, / 3.4657 x 255 = 40.88
  const TFilterSet withGradation = ReadComplete("LastGradation=41\nLastBlack=-20\n");
  // The converted 16.34 rounds to 16, and all three channels get the same value.
  EXPECT_EQ(withGradation.BlackG, 16);
  EXPECT_EQ(withGradation.BlackR, withGradation.BlackG);
  EXPECT_EQ(withGradation.BlackB, withGradation.BlackG);
  EXPECT_GT(withGradation.BlackG, 0);

  const TFilterSet without = ReadComplete("LastBlack=-20\n");
  EXPECT_EQ(without.BlackG, 16);
  // At -20 both gammas round to 16 (16.34 and 15.71), so only the deeper point, 46.12 against
  // 40.88, tells them apart.
  const TFilterSet deep41 = ReadComplete("LastGradation=41\nLastBlack=-100\n");
  const TFilterSet deep32 = ReadComplete("LastBlack=-100\n");
  EXPECT_EQ(deep41.BlackG, 46);
  EXPECT_EQ(deep32.BlackG, 41);
  EXPECT_NE(deep41.BlackG, deep32.BlackG);

  // A positive black value is copied unconverted into all three channels and marks the group.
  const TFilterSet positive = ReadComplete("LastBlack=20\n");
  EXPECT_EQ(positive.BlackG, 20);
  EXPECT_EQ(positive.BlackB, 20);
  EXPECT_TRUE(positive.Present[ffBlack]);

  // LastBlackR overrides only the red channel; green keeps the 20 from LastBlack.
  const TFilterSet overridden = ReadComplete("LastBlack=20\nLastBlackR=7\n");
  EXPECT_EQ(overridden.BlackR, 7);
  EXPECT_EQ(overridden.BlackG, 20);

  // A gradation of 0 would divide by ln 1: it is taken as the standard 4.1.
  const TFilterSet zero = ReadComplete("LastGradation=0\nLastBlack=-20\n");
  EXPECT_EQ(zero.BlackG, withGradation.BlackG);
}

TEST(ReadFilterSet, OlderLocalContrastAndFrameKeys) {
  // The older local contrast key is doubled, so 12 gives 24, unless the newer key is also present,
  // which then wins.
  EXPECT_EQ(ReadComplete("LastLocContStrength=12\n").LocalContStrength, 24);
  EXPECT_EQ(ReadComplete("LastLocContStrength=12\nLastLocalContStrength=5\n").LocalContStrength, 5);

  // LastFrameLikePic=true sets frame option 1 and marks the group. False alone sets 0 without
  // marking, and a LastFrameOptions given alongside it wins.
  const TFilterSet both = ReadComplete("LastFrameLikePic=false\nLastFrameOptions=2\n");
  EXPECT_EQ(both.FrameOptions, 2);
  EXPECT_TRUE(both.Present[ffFrameOptions]);
  const TFilterSet likePic = ReadComplete("LastFrameLikePic=true\n");
  EXPECT_EQ(likePic.FrameOptions, 1);
  EXPECT_TRUE(likePic.Present[ffFrameOptions]);
  const TFilterSet notLikePic = ReadComplete("LastFrameLikePic=false\n");
  EXPECT_EQ(notLikePic.FrameOptions, 0);
  EXPECT_FALSE(notLikePic.Present[ffFrameOptions]);
  EXPECT_EQ(ReadComplete("LastFrameOptions=7\n").FrameOptions, 0);
}

TEST(ReadFilterSet, OlderSharpnessOffClearsDetailStrengthsWithoutFlags) {
  // LastSharpness=off zeroes the sharpening, smoothing and colour-aberration values read before
  // it, while their flags stay set; with on the values stay as read.
  const TFilterSet s = ReadComplete(
      "LastSharpStrength=20\nLastSmoothStrength=5\nLastSmoothLimit=9\nLastCARed=3\nLastCABlue=4\n"
      "LastSharpness=off\n");
  EXPECT_EQ(s.SharpStrength, 0);
  EXPECT_EQ(s.SmoothStrength, 0);
  EXPECT_EQ(s.SmoothLimit, 0);
  EXPECT_EQ(s.CARed, 0);
  EXPECT_EQ(s.CABlue, 0);
  EXPECT_TRUE(s.Present[ffSharpStrength]);
  EXPECT_EQ(ReadComplete("LastSharpStrength=20\nLastSharpness=on\n").SharpStrength, 20);
}

TEST(ReadFilterSet, VignetteDislocationMarksTheCentre) {
  // Dislocation on marks flags 67 to 70, and a centre coordinate without a key gets 50. A centre
  // key without dislocation is still read, but its flag stays clear.
  const TFilterSet s = ReadComplete("LastVignettingDislocated=on\nLastVignettingCenterNewX=30\n");
  EXPECT_TRUE(s.VignettingDislocated);
  EXPECT_EQ(s.VignettingCenterNewX, 30);
  EXPECT_EQ(s.VignettingCenterNewY, 50);
  for (int f : {67, 68, 69, 70}) EXPECT_TRUE(s.Present[f]) << f;
  const TFilterSet plain = ReadComplete("LastVignettingCenterNewX=30\n");
  EXPECT_FALSE(plain.Present[ffVignettingCenterNewX]);
  EXPECT_EQ(plain.VignettingCenterNewX, 30);
}

TEST(ReadFilterSet, EmptyCaptionLineClearsCaptionAndWatermark) {
  TFilterSet s = DefaultFilterSet();
  s.TextString = "alt";
  s.Watermark = "/x/logo.png";
  // An empty caption clears both the caption and the watermark and marks both groups. A watermark
  // line alone also clears the caption. A read with neither key keeps the caption and leaves it
  // unmarked.
  ReadFilterSet(Lines("Complete=false\nLastTextString=\n"), s);
  EXPECT_EQ(s.TextString, "");
  EXPECT_EQ(s.Watermark, "");
  EXPECT_TRUE(s.Present[ffTextString]);
  EXPECT_TRUE(s.Present[ffWatermark]);

  s.TextString = "alt";
  ReadFilterSet(Lines("Complete=false\nLastWatermark=logo.png\n"), s);
  EXPECT_EQ(s.TextString, "");
  EXPECT_EQ(s.Watermark, "logo.png");

  s.TextString = "alt";
  ReadFilterSet(Lines("Complete=false\nLastAperture=1\n"), s);
  EXPECT_EQ(s.TextString, "alt");
  EXPECT_FALSE(s.Present[ffTextString]);
}

TEST(ReadFilterSet, ConversionErrorsNameKeyAndValue) {
  struct Case { const char* body; const char* key; const char* value; };
  // Each malformed value must raise FilterConversionError carrying the key and the raw value, and
  // both must appear in what(). The cases are a word, fractions for integer fields, a ratio, an
  // unknown colour and a number too large for the field.
  const Case cases[] = {
      {"LastAperture=acht\n", "LastAperture", "acht"},
      {"LastMids=1.5\n", "LastMids", "1.5"},
      {"LastFrameExtendRatio=16:9\n", "LastFrameExtendRatio", "16:9"},
      {"LastFrameColor1=clRosa\n", "LastFrameColor1", "clRosa"},
      {"LastBlack=x\n", "LastBlack", "x"},
      {"LastSaturationG=99999999999\n", "LastSaturationG", "99999999999"},
      {"LastTextAnkor=4.0\n", "LastTextAnkor", "4.0"},
  };
  for (const auto& c : cases) {
    TFilterSet s;
    try {
      ReadFilterSet(Lines(c.body), s);
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const FilterConversionError& e) {
      EXPECT_EQ(e.key(), c.key);
      EXPECT_EQ(e.value(), c.value);
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.value), std::string::npos);
    }
  }
  // A font text that rendering would refuse is refused on reading already.
  try {
    // The font text is checked with the font parser's rules during reading, so a broken font fails
    // the read under its key.
    ReadComplete("LastTextFont=kaputt\n");
    ADD_FAILURE() << "no error for a broken font text";
  } catch (const FilterConversionError& e) {
    EXPECT_EQ(e.key(), "LastTextFont");
  }
  EXPECT_EQ(ReadComplete("LastTextFont=DejaVu Sans,12,0000,clRed\n").TextFont, "DejaVu Sans,12,0000,clRed");
}

TEST(WriteFilterSet, WritesOnlyPresentGroupsInFlagOrder) {
  TFilterSet s = DefaultFilterSet();
  s.Complete = false;
  s.Present[ffWatermark] = true;
  s.Present[ffSaturation] = true;
  s.Present[ffAperture] = true;
  s.Present[ffTonecontrol] = true;
  s.Present[ffFrameExtendRatio] = true;
  s.Present[ffUnused71] = true;
  s.Saturation = 5;
  s.Name = "Test";
  IniFile file;
  // Keys follow flag order, not the order the flags were set. Name comes first only when the last
  // argument is true, then Complete and RegionInvert. The float nearest 16/9 prints as
  // 1.77777779102325, and the Unused71 flag adds no key.
  WriteFilterSet(s, file, "Preset1", true);
  EXPECT_EQ(file.ToText(),
            "[Preset1]\nName=Test\nComplete=false\nRegionInvert=false\nLastAperture=0\n"
            "LastSaturation=5\nLastSaturationR=0\nLastSaturationY=0\nLastSaturationG=0\n"
            "LastSaturationB=0\nLastSaturationO=0\nLastSaturationG2=0\nLastSaturationS=0\n"
            "LastSaturationM=0\nLastTonecontrol=off\nLastFrameExtendRatio=1.77777779102325\n"
            "LastWatermark=\n");
  IniFile unnamed;
  WriteFilterSet(s, unnamed, "Settings", false);
  // With false, no Name key is written at all.
  EXPECT_FALSE(unnamed.Read("Settings", "Name"));
}

TEST(WriteFilterSet, KeepsKeysItDoesNotWrite) {
  // Writing replaces the value of each key it writes and leaves every other key of the section in
  // place.
  IniFile file = IniFile::FromText("[Settings]\nLastAperture=3\nForeign=1\n");
  TFilterSet s = DefaultFilterSet();
  s.Present[ffAperture] = true;
  s.Aperture = 9;
  WriteFilterSet(s, file, "Settings", false);
  EXPECT_EQ(file.Read("Settings", "LastAperture"), "9");
  EXPECT_EQ(file.Read("Settings", "Foreign"), "1");
}

TEST(FilterText, FullyPopulatedSetRoundTrips) {
  const TFilterSet original = FullyPopulated();
  IniFile file;
  // With every group marked, writing and reading back must restore every field and flag, first
  // from the in-memory section and then from the file's text.
  WriteFilterSet(original, file, "Settings", true);
  TFilterSet back;
  ReadFilterSet(file.SectionLines("Settings"), back);
  EXPECT_EQ(back, original);
  // And once more through the file's text, as a stored file would be read.
  TFilterSet again;
  ReadFilterSet(IniFile::FromText(file.ToText()).SectionLines("Settings"), again);
  EXPECT_EQ(again, original);
}

TEST(FilterText, WrittenGroupsAreThePresenceFlagsReadBack) {
  TFilterSet original = FullyPopulated();
  original.Present.fill(false);
  // Only the three marked groups come back, each checked by one of its fields; a field left
  // unwritten reads as its default.
  original.Present[ffAperture] = original.Present[ffVertFilter] = original.Present[ffTextAnkor] = true;
  original.Complete = true;
  IniFile file;
  WriteFilterSet(original, file, "S", false);
  TFilterSet back;
  ReadFilterSet(file.SectionLines("S"), back);
  EXPECT_EQ(back.Aperture, original.Aperture);
  EXPECT_EQ(back.VertFilterY3, original.VertFilterY3);
  EXPECT_EQ(back.TextPosFrameX, original.TextPosFrameX);
  EXPECT_EQ(back.Gradation, DefaultFilterSet().Gradation);
  int marked = 0;
  for (bool p : back.Present) marked += p;
  EXPECT_EQ(marked, 3);
}

}  // namespace
}  // namespace kv
