#pragma once
// Alignment with lens corrections in one resampling pass: rotation, a tilt of each edge,
// pincushion or barrel distortion in four modes, a stretch in y and the correction of the
// stretching wide-angle lenses give at the picture edges. The parameters are a plain record
// (engine/AlignmentRecord.h): the engine object holds the current one, each committed alignment its own.
#include <cstdint>
#include <string>

#include "base/Bitmap.h"
#include "engine/AlignmentRecord.h"

namespace kv {

class TProcess;

// Angles in radians.
void SetAlignment(TEntzerrParameter& p, double angle, double left, double right, double top, double bottom,
                  double dist, bool withMid);

// The effective height: the picture height enlarged for a panorama horizon off the middle.
int EffectiveHeight(const TEntzerrParameter& p, int height);

// A point of the output picture (relative to the mapping centre, y downwards) to the position
// in the source that supplies it. The new mapping serves alignments made since version 4.5.9,
// the old one stored alignments without that mark (it has no wide-angle step).
void MapAlignment(const TEntzerrParameter& p, int W, int He, double& x, double& y);
void MapAlignmentOld(const TEntzerrParameter& p, int W, int He, double& x, double& y);

// The margins the warp adds on each side, in the picture's proportions.
void AlignmentMargins(const TEntzerrParameter& p, int W, int H, int& dx, int& dy);

// Warps the picture into an enlarged canvas; pixels without source get the marker colour. The
// engine's optical centre follows the content. Throws FormChangeApplyError for parameters that
// give no usable picture (a damaged file).
void WarpAlignment(Bitmap& bitmap, const TEntzerrParameter& p, bool newVersion, TProcess& engine);

// Crops the marked margins to the largest clear rectangle of height : width `ratio`; the
// engine's centre moves with the crop. False when there was nothing to crop.
bool AutoCropAligned(Bitmap& bitmap, double ratio, TProcess& engine);

// ---- the panel's controls ----

enum AlignMode { amNormal = 0, amFishEye = 1, amPanorama = 2, amPerspective = 3 };

// Slider positions of the "Bild ausrichten" panel.
struct AlignControls {
  int Rotation = 0;                         // -400..400, angle = position / 500 rad
  int Left = 0, Right = 0, Top = 0, Bottom = 0;  // -88..88
  int Pincushion = 0;                       // -120..120, Dist = position / 1000
  int yx = 100;                             // 70..200
  int xKorr = 0;                            // 0..200
  int Horizon = 50;                         // 2..98
  int WideAngle = 0;                        // 0..30, WWmmDist = 35 - position
  int WideAngleButton = 2;                  // 1, 2 or 3
  int Mode = amNormal;
  bool AutoCut = true;
  int HorzPercent = 20, VertPercent = 20;   // 0..20, percent = 5 x position
  bool operator==(const AlignControls&) const = default;
};

// What the change handler makes of the controls: the record the warp reads.
void AlignmentFromControls(const AlignControls& c, TEntzerrParameter& p);
// The controls that reproduce a record ("letzte Einstellung", presets, undo). yx and AutoCut
// keep the values of `current`; the percentages come from the quad when given.
AlignControls ControlsFromAlignment(const TEntzerrParameter& p, const AlignControls& current,
                                    int quadHorzPercent = 100, int quadVertPercent = 100);
// FishEyeExtract for a pincushion value: 100, less for strong barrel corrections.
int FishEyeExtractFor(float dist);

}  // namespace kv
