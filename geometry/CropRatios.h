#pragma once
// The data of the crop tool: the ratio list, the user's ratio and fixed size, the proposals of
// a first rectangle, and the camera crop factors that turn a focal length into its 35 mm
// equivalent for the perspective settings.
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"

namespace kv {

inline constexpr int kCropRatioFree = 0, kCropRatioPicture = 1, kCropRatioCustom = 8, kCropRatioFixed = 9;

// The entries of the ratio box, index 0..11 ("      frei", "    wie Bild", ...).
const std::vector<std::string>& CropRatioEntries();
// Entry 8 after the user entered a ratio: "benutzerdef. = 18:13".
std::string CustomRatioText(int width, int height);

// The width : height of an entry; 0 for "frei" and "feste Größe". Entry 1 takes the picture's
// own; entry 8 the user's ratio (each side at least 1).
double CropRatioOf(int index, int pictureWidth, int pictureHeight, int customWidth, int customHeight);
// The quad's Ratio when a rectangle is committed: -1 for a fixed size, 0 for "frei", else the
// height : width of the entry.
float QuadRatioOf(int index, int pictureWidth, int pictureHeight, int customWidth, int customHeight);

// The largest centred rectangle of width : height `ratio`; the whole picture when the
// picture's own ratio differs from it by at most 0.01.
Rect LargestCentredRect(int width, int height, double ratio);
// A centred rectangle of the fixed size when the picture is larger than it by more than 2
// pixels in one direction (sizes in the same pixels).
std::optional<Rect> CentredFixedRect(int width, int height, int fixedWidth, int fixedHeight);

// ---- camera crop factors ----

enum SensorFormat { sf4to3 = 0, sf3to2 = 1 };

struct CameraCrop {
  std::string Name;
  double CropFactor = 1;
  int Format = sf4to3;
  bool Temporary = false;  // added for the loaded picture, not stored yet
  bool operator==(const CameraCrop&) const = default;
};

// name + "#" + crop factor + "#" + format digit; nullopt for a malformed entry.
std::optional<CameraCrop> ParseCameraCrop(const std::string& text);
std::string CameraCropText(const CameraCrop& camera);
// The crop factor with two decimals ("1,50" style input is accepted by ParseDecimal).
std::string CropFactorText(double factor);
// Decimal input of the perspective fields: digits with "," or "."; nullopt otherwise.
std::optional<double> ParseDecimal(const std::string& text);

// Corrects for a picture whose long : short ratio p differs from the sensor's s.
double AspectFactor(int sensorFormat, double pictureLongToShort);
// The 35 mm-equivalent focal length the perspective settings use.
double Focal35(double focalLength, double cropFactor, double correction, double aspect);
// The correction factor that makes Focal35 give `focal35`, three decimals.
double CorrectionFor(double focal35, double focalLength, double cropFactor, double aspect);
// The sensor format guessed from a picture: 3:2 when long : short x 40 rounds to 60.
int GuessSensorFormat(int width, int height);

// The camera list of the crop tool: "Kamera unbekannt" first, then the stored cameras.
class CameraCropList {
 public:
  static constexpr const char* kUnknown = "Kamera unbekannt";
  const std::vector<CameraCrop>& Items() const { return items_; }
  void SetStored(const std::vector<std::string>& lines);  // entries from the settings
  std::vector<std::string> StoredLines() const;            // permanent entries only
  int IndexOf(const std::string& name) const;              // -1 when absent
  // A picture was loaded: the temporary entry of the previous picture goes; with crop source
  // 1..4 and a model not in the list a temporary entry is added. Returns the entry to select
  // (-1: "Kamera unbekannt").
  int PictureLoaded(const std::string& model, int cropSource, const std::string& cropFactorText, int width,
                    int height);
  // "als Vorgabe für diese Kamera": stores factor and format for the entry, making it permanent.
  void StoreDefault(int index, double cropFactor, int format);

 private:
  std::vector<CameraCrop> items_;
};

}  // namespace kv
