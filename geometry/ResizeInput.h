#pragma once
// The resize panel's arithmetic without the panel: sizes typed as pixels, "%" or "cm", the
// linked field while the aspect ratio is kept, and the scaling change it produces.
#include <optional>
#include <string>
#include <string_view>

#include "geometry/FormScaling.h"

namespace kv {

inline constexpr int kMinResizeDpi = 33;
inline constexpr const char* kResizeEmptyField = "Eine Seite enthält keinen Wert.";
inline constexpr const char* kResizeBadInput = "Eine der Eingaben ist fehlerhaft!";

// The other field's text while "Seitenverhältnis beibehalten" is checked, after `edited`
// changed: a percentage is copied, pixels scale by otherSide / thisSide, centimetres too with
// two decimals and "cm". Nothing for a text that is empty or does not begin with a digit.
std::optional<std::string> LinkedSideText(std::string_view edited, int thisSide, int otherSide);

struct ResizeSize {
  int width, height;
  bool operator==(const ResizeSize&) const = default;
};
// The new size of a width x height picture from the long-side and short-side texts at `dpi`
// (at least 20). Nothing when a text is not a size or a side would be 9 pixels or less.
std::optional<ResizeSize> ComputeResize(std::string_view longText, std::string_view shortText, int dpi, int width,
                                        int height);

// "Größe ändern": the change to append, or the message to show (with a beep).
struct ResizeRequest {
  std::string longText, shortText;
  int dpi = 300;
  bool dpiGiven = false;  // the panel's dpi field is in use ("dpi festlegen" hidden)
  bool proportional = true;
};
struct ResizeResult {
  std::optional<TFormScaling::Size> size;
  int Length = 0, Width = 0;
  bool Proportional = true, OnlyDpi = false;
  int Dpi = 0;
  std::string error;  // empty on success
};
ResizeResult PrepareResize(const ResizeRequest& request, int width, int height);
std::unique_ptr<TFormScaling> ScalingFor(const ResizeResult& result);

// The dpi field when it is left: values below 33 are raised to 33 with a message.
int CheckedResizeDpi(int dpi, std::string* message);

}  // namespace kv
