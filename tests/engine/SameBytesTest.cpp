// The faster forms of the blur, the surface smoothing and the aberration correction give the very
// bytes of the straightforward forms kept here as references, on photographs and on odd sizes,
// for any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/FastRound.h"
#include "files/PictureFile.h"
#include "base/Parallel.h"
#include "engine/Aberration.h"
#include "engine/Caption.h"
#include "engine/ColourModels.h"
#include "engine/GaussBlur.h"
#include "engine/Smooth.h"
#include "files/JpegCodec.h"
#include "tests/common/Corpus.h"

namespace kv {
namespace {

// ---- References: one line, one pixel at a time ---------------------------------------------

namespace ref {

// Coefficients of a recursive Gaussian: b0 to b3 feed the recursion, B = 1 - (b1 + b2 + b3) / b0
// makes a constant line come out unchanged, and extension is the count of padding samples past a
// line's end.
struct Coefficients {
  float b0, b1, b2, b3, B;
  int extension;
};

Coefficients MakeCoefficients(double sigma) {
  const double q = std::max(sigma - 1.0, sigma / 2.0);
  const double q2 = q * q, q3 = q2 * q;
  const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
  const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
  const double b2 = -(1.4281 * q2 + 1.26661 * q3);
  const double b3 = 0.422205 * q3;
  return {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(b3),
          static_cast<float>(1.0 - (b1 + b2 + b3) / b0), static_cast<int>(std::lrint(4.0 * sigma))};
}

// data is read every step bytes, so one routine serves columns (step = stride) and rows (step =
// channels). The forward pass starts as if the first sample repeated before the line and runs
// extension samples past its end repeating the last one. The backward pass starts from the last
// forward value and writes back only the first n samples, rounding once from float.
void FilterLine(uint8_t* data, ptrdiff_t step, int n, const Coefficients& k) {
  const int total = n + k.extension;
  std::vector<float> work(static_cast<size_t>(total));
  float w1, w2, w3;
  w1 = w2 = w3 = data[0];
  for (int i = 0; i < total; ++i) {
    const float x = data[static_cast<ptrdiff_t>(std::min(i, n - 1)) * step];
    const float w = k.B * x + (k.b1 * w1 + k.b2 * w2 + k.b3 * w3) / k.b0;
    work[static_cast<size_t>(i)] = w;
    w3 = w2; w2 = w1; w1 = w;
  }
  w1 = w2 = w3 = work[static_cast<size_t>(total - 1)];
  for (int i = total - 1; i >= 0; --i) {
    const float w = k.B * work[static_cast<size_t>(i)] + (k.b1 * w1 + k.b2 * w2 + k.b3 * w3) / k.b0;
    if (i < n) data[static_cast<ptrdiff_t>(i) * step] = RoundToByte(w);
    w3 = w2; w2 = w1; w1 = w;
  }
}

// Columns first, then rows, each a line of its own.
void GaussianBlur(uint8_t* data, size_t stride, int channels, const Rect& r, double sigma) {
  // !(sigma > 0) also turns away NaN; an empty rectangle returns at once.
  if (!(sigma > 0) || r.Width() <= 0 || r.Height() <= 0) return;
  const Coefficients k = MakeCoefficients(sigma);
  // Column pass: b walks every byte (each channel of each column) in the rectangle, and each one
  // is filtered down the rectangle's rows.
  for (int b = r.left * channels; b < r.right * channels; ++b)
    FilterLine(data + stride * static_cast<size_t>(r.top) + b, static_cast<ptrdiff_t>(stride), r.Height(), k);
  for (int y = r.top; y < r.bottom; ++y)
    for (int c = 0; c < channels; ++c)
      FilterLine(data + stride * static_cast<size_t>(y) + static_cast<size_t>(r.left * channels + c), channels, r.Width(), k);
}

// Luma with the Rec. 601 weights, the bytes read in blue, green, red order.
inline float LumaOf(const uint8_t* bgr) { return 0.299f * bgr[2] + 0.587f * bgr[1] + 0.114f * bgr[0]; }

// The first pass reads luma computed before any change. An interior pixel more than 5 above the
// largest or below the smallest of its eight neighbours is given that extreme's luma through
// ReplaceLuma. Strengths below 0.2 stop there. Border pixels are never changed in either pass.
void SmoothSurfaces(Bitmap& bitmap, float Z) {
  if (!(Z > 0) || bitmap.Width() < 3 || bitmap.Height() < 3) return;
  const int W = bitmap.Width(), H = bitmap.Height();
  std::vector<float> luma(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) luma[static_cast<size_t>(y) * W + x] = LumaOf(bitmap.Row(y) + 3 * x);
  for (int y = 1; y < H - 1; ++y) {
    const float* l = luma.data() + static_cast<size_t>(y) * W;
    for (int x = 1; x < W - 1; ++x) {
      float mn = 1e9f, mx = -1e9f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const float v = l[static_cast<ptrdiff_t>(dy) * W + x + dx];
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
      const float lc = l[x];
      float target;
      if (lc > mx + 5) target = mx;
      else if (lc < mn - 5) target = mn;
      else continue;
      uint8_t* px = bitmap.Row(y) + 3 * x;
      int r, g, b;
      ReplaceLuma(px[2], px[1], px[0], target, r, g, b);
      px[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      px[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
  }
  if (Z < 0.2f) return;
  // The snapshot D keeps the second pass reading first-pass results, not its own output. box is a
  // 3x3 mean with clamped edges, rounded by (2 sum + 9) / 18: a sum of 13 gives 1, a sum of 14
  // gives 2.
  const Bitmap D = bitmap;
  Bitmap box(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += D.Row(std::clamp(y + dy, 0, H - 1))[3 * std::clamp(x + dx, 0, W - 1) + c];
        box.Row(y)[3 * x + c] = static_cast<uint8_t>((sum * 2 + 9) / 18);
      }
  // Spatial weights are scaled so each corner weighs 3. For Z = 1 the centre is 3 exp(0.4) = 4.48,
  // which rounds to 4, and an edge is 3 exp(0.2) = 3.66, which also rounds to 4.
  int spatial[3][3];
  const double corner = std::exp(-2.0 / (5.0 * Z * Z));
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      spatial[j + 1][i + 1] = static_cast<int>(std::lrint(3 * std::exp(-(i * i + j * j) / (5.0 * Z * Z)) / corner));
  for (int y = 1; y < H - 1; ++y) {
    uint8_t* out = bitmap.Row(y);
    for (int x = 1; x < W - 1; ++x) {
      const uint8_t* d = D.Row(y) + 3 * x;
      const float ld = LumaOf(d);
      // Above luma 155 the strength shrinks with brightness: luma 205 gives E = 0.5 Z, and luma
      // 155 meets the plain Z.
      const float E = ld > 155 ? (255 - ld) * Z / 100 : Z;
      for (int c = 0; c < 3; ++c) {
        const int centre = box.Row(y)[3 * x + c];
        // The range weight is scaled by the top-left box difference. With cornerDiff 4, a
        // neighbour with equal box value weighs 3 x 6 / 2 = 9, one that differs by 10 weighs 18 /
        // 12 = 1.5 before RoundDouble.
        const int cornerDiff = std::abs(box.Row(y - 1)[3 * (x - 1) + c] - centre);
        double sum = 0, weightSum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int diff = std::abs(box.Row(y + dy)[3 * (x + dx) + c] - centre);
            const double wr = RoundDouble(3.0 * (cornerDiff + 2) / (diff + 2));
            const double w = wr * spatial[dy + 1][dx + 1];
            sum += w * D.Row(y + dy)[3 * (x + dx) + c];
            weightSum += w;
          }
        const float mean = static_cast<float>(sum / weightSum);
        const float cur = d[c];
        // E of 1 replaces the byte with the weighted mean; with strength 3 and a dark pixel, E is
        // 3 and the result goes past the mean.
        out[3 * x + c] = RoundToByte((mean - cur) * E + cur);
      }
    }
  }
}

// Each target pixel reads from its position scaled by s about the optical centre. The fraction is
// cut into 64 steps per axis to pick AberrationEntry weights for a 4x4 block at rows and columns
// gx - 1 to gx + 2. Only cells with 0 < gx < W - 3 and 0 < gy < H - 3 are written, so the block
// stays inside the source. Example: s = 1.01 and a pixel 10 right of the centre reads at 10.1,
// fraction step 6.
void ScaleChannel(Bitmap& bitmap, const Bitmap& source, const Rect& rect, int c, double s, const OpticalCentre& centre) {
  const int W = source.Width(), H = source.Height();
  for (int y = rect.top; y < rect.bottom; ++y) {
    const double ys = (y - centre.y) * s + centre.y;
    const int gy = static_cast<int>(std::trunc(ys));
    if (!(gy > 0 && gy < H - 3)) continue;
    const int j = static_cast<int>(std::trunc((ys - gy) * 64));
    for (int x = rect.left; x < rect.right; ++x) {
      const double xs = (x - centre.x) * s + centre.x;
      const int gx = static_cast<int>(std::trunc(xs));
      if (!(gx > 0 && gx < W - 3)) continue;
      const int i = static_cast<int>(std::trunc((xs - gx) * 64));
      const AberrationWeights& e = AberrationEntry(std::clamp(i, 0, 63), std::clamp(j, 0, 63));
      float sum = 0;
      for (int r = 0; r < 4; ++r) {
        const uint8_t* p = source.Row(gy - 1 + r) + 3 * (gx - 1) + c;
        sum += e.w[static_cast<size_t>(r * 4)] * p[0] + e.w[static_cast<size_t>(r * 4 + 1)] * p[3] +
               e.w[static_cast<size_t>(r * 4 + 2)] * p[6] + e.w[static_cast<size_t>(r * 4 + 3)] * p[9];
      }
      // The weighted sum is divided by the entry's sum field before rounding to a byte.
      bitmap.Row(y)[3 * x + c] = RoundToByte(sum / e.sum);
    }
  }
}

// The rectangle is clipped to the bitmap first, so the test's {-4, H / 4, W / 2, H + 9} works. Red
// (byte 2) scales by 1 + caRed / 5000 and blue (byte 0) by 1 - caBlue / 5000; both read the same
// snapshot, and green is untouched. Example: 250 gives 1.05 and 0.95.
void CorrectAberration(Bitmap& bitmap, const Rect& rect, float caRed, float caBlue, const OpticalCentre& centre) {
  if (caRed == 0 && caBlue == 0) return;
  const Rect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, bitmap.Width()),
               std::min(rect.bottom, bitmap.Height())};
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const Bitmap source = bitmap;
  if (caRed != 0) ScaleChannel(bitmap, source, r, 2, 1 + caRed / 5000.0, centre);
  if (caBlue != 0) ScaleChannel(bitmap, source, r, 0, 1 - caBlue / 5000.0, centre);
}

// Works on a copy of the area. The shadow pass scales the copy towards black where the shifted
// mask is below 255 and mixes it with the picture by shadowOpacity. The text pass mixes the colour
// in where its mask is below 255, then blends with the still untouched picture by textOpacity. A
// pixel with mask 255 in both passes gets its own value back.
void CompositeText(Bitmap& bitmap, const Rect& area, const QFont& font, const TextComposite& c,
                   const std::function<std::vector<LinePlacement>(int du, int dv)>& place) {
  const int W = bitmap.Width(), H = bitmap.Height();
  const int aw = area.Width(), ah = area.Height();
  std::vector<uint8_t> copy(static_cast<size_t>(aw) * ah * 3);
  for (int y = 0; y < ah; ++y) std::copy_n(bitmap.Row(area.top + y) + 3 * area.left, 3 * aw, copy.data() + static_cast<size_t>(y) * aw * 3);
  if (c.shadowOpacity > 0) {
    // The shadow offset turns with direction minus angle: direction -45, angle 0 and offset 8 give
    // du = lrint(5.657) = 6 and dv = -lrint(-5.657) = 6.
    const double beta = (c.shadowDirection - c.angle) * M_PI / 180;
    Plane8 shadow = TextCoverageMask(aw, ah, font, c.angle,
                                     place(static_cast<int>(std::lrint(std::cos(beta) * c.shadowOffset)),
                                           -static_cast<int>(std::lrint(std::sin(beta) * c.shadowOffset))));
    if (c.shadowSigma > 0) kv::GaussianBlur(shadow, {0, 0, aw, ah}, c.shadowSigma);
    for (int y = 0; y < ah; ++y) {
      const uint8_t* pic = bitmap.Row(area.top + y) + 3 * area.left;
      uint8_t* cp = copy.data() + static_cast<size_t>(y) * aw * 3;
      for (int x = 0; x < aw; ++x) {
        const int mv = shadow.At(x, y);
        for (int k = 0; k < 3; ++k) {
          int v = cp[3 * x + k];
          // Mask 0 gives black and 255 keeps the byte: mask 128 on 200 gives lrint(100.39) = 100.
          if (mv < 255) v = static_cast<int>(std::lrint(mv * v / 255.0));
          cp[3 * x + k] = static_cast<uint8_t>(std::lrint(((100 - c.shadowOpacity) * pic[3 * x + k] + c.shadowOpacity * v) / 100.0));
        }
      }
    }
  }
  Plane8 text = TextCoverageMask(aw, ah, font, c.angle, place(0, 0));
  // sigma grows with the picture's diagonal: 700x420 gives 816.3 / 10000 = 0.08, below 0.22, so
  // the text mask is not smoothed.
  const double sigma = std::sqrt(double(W) * W + double(H) * H) / 10000;
  if (sigma >= 0.22) SmoothMask3x3(text, sigma);
  const int colour[3] = {int((c.colour >> 16) & 0xFF), int((c.colour >> 8) & 0xFF), int(c.colour & 0xFF)};
  for (int y = 0; y < ah; ++y) {
    uint8_t* pic = bitmap.Row(area.top + y) + 3 * area.left;
    const uint8_t* cp = copy.data() + static_cast<size_t>(y) * aw * 3;
    for (int x = 0; x < aw; ++x) {
      const int mv = text.At(x, y);
      for (int k = 0; k < 3; ++k) {
        int v = cp[3 * x + k];
        if (mv < 255) v = static_cast<int>(std::lrint((mv * v + (255 - mv) * colour[k]) / 255.0));
        pic[3 * x + k] = static_cast<uint8_t>(std::lrint(((100 - c.textOpacity) * pic[3 * x + k] + c.textOpacity * v) / 100.0));
      }
    }
  }
}

}  // namespace ref

// ---- Pictures ----------------------------------------------------------------------------------

Bitmap Noise(int w, int h, unsigned seed) {
  // The generator is seeded from the size by the caller, so each size gets the same noise on every
  // run; every byte of every channel is random() % 256.
  std::mt19937 random(seed);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x) b.Row(y)[x] = static_cast<uint8_t>(random() % 256);
  return b;
}

// A part of a real photograph with its edges, skies and noise; `full` keeps the whole picture.
Bitmap Photo(int w, int h) {
  // Decoded once per process thanks to the function-local static; the crop is clamped to the photo
  // and starts a third of the spare width and height in.
  static const Bitmap photo = DecodeJpeg(ReadPictureFile(test::CorpusFile("cam-12mp-xiaomi-daylight-gps.jpg"))).picture;
  Bitmap b(std::min(w, photo.Width()), std::min(h, photo.Height()));
  const int left = (photo.Width() - b.Width()) / 3, top = (photo.Height() - b.Height()) / 3;
  for (int y = 0; y < b.Height(); ++y) std::copy_n(photo.Row(top + y) + 3 * left, 3 * b.Width(), b.Row(y));
  return b;
}

// Noise from 1x1 to 129x77, with the thin 2x5 and 5x2 and the 1x1 all below the 3x3 that surface
// smoothing needs, followed by a 901x613 crop of the photograph. The seed is w * 1000 + h, for
// example 17049 for 17x49.
std::vector<Bitmap> Pictures() {
  std::vector<Bitmap> pictures;
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 5}, {5, 2}, {3, 3}, {17, 49}, {50, 16}, {129, 77}})
    pictures.push_back(Noise(w, h, static_cast<unsigned>(w * 1000 + h)));
  pictures.push_back(Photo(901, 613));
  return pictures;
}

size_t Differences(const Bitmap& a, const Bitmap& b) {
  // Different sizes return SIZE_MAX, which can never equal the expected 0.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return SIZE_MAX;
  size_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x) n += a.Row(y)[x] != b.Row(y)[x];
  return n;
}

// The parameter is the thread count, set before each test; TearDown sets the count back to 0
// afterwards.
class SameBytes : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetThreadCount(GetParam()); }
  void TearDown() override { SetThreadCount(0); }
};

// For 129x77 the inner rectangle is {32, 25, 104, 66}. Sigma 20 pads 80 samples, longer than most
// of these lines.
TEST_P(SameBytes, GaussianBlurOfPicturesPlanesAndParts) {
  REQUIRE_CORPUS();
  for (const Bitmap& picture : Pictures())
    for (const double sigma : {0.4, 1.0, 2.5, 4.0, 20.0}) {
      const int W = picture.Width(), H = picture.Height();
      for (const Rect& r : {picture.Bounds(), Rect{W / 4, H / 3, W - W / 5, H - H / 7}}) {
        Bitmap fast = picture, slow = picture;
        GaussianBlur(fast, r, sigma);
        ref::GaussianBlur(slow.Data(), slow.Stride(), 3, r, sigma);
        EXPECT_EQ(Differences(fast, slow), 0u) << W << "x" << H << " sigma " << sigma << " part " << r.left << "," << r.top;
      }
      // One channel, as the masks and the caption's shadow use it.
      Plane8 plane(W, H), planeRef(W, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) plane.At(x, y) = planeRef.At(x, y) = picture.Row(y)[3 * x + 1];
      GaussianBlur(plane, {0, 0, W, H}, sigma);
      ref::GaussianBlur(planeRef.values.data(), static_cast<size_t>(W), 1, {0, 0, W, H}, sigma);
      EXPECT_EQ(plane.values, planeRef.values) << W << "x" << H << " sigma " << sigma;
    }
}

// Strength 0.1 stops after the first pass, and 0.2 and up also run the weighted mean, so both
// exits are compared.
TEST_P(SameBytes, SurfaceSmoothing) {
  REQUIRE_CORPUS();
  for (const Bitmap& picture : Pictures())
    for (const float strength : {0.1f, 0.2f, 0.5f, 1.0f, 3.0f}) {
      Bitmap fast = picture, slow = picture;
      SmoothSurfaces(fast, strength);
      ref::SmoothSurfaces(slow, strength);
      EXPECT_EQ(Differences(fast, slow), 0u) << picture.Width() << "x" << picture.Height() << " strength " << strength;
    }
}

// One-sided cases run only one channel's scaling; 250/250 scales by 1.05 and 0.95. The second
// centre sits near the bottom edge, and the second rectangle reaches past the picture on the left
// and at the bottom.
TEST_P(SameBytes, AberrationCorrection) {
  REQUIRE_CORPUS();
  struct Case {
    float red, blue;
  };
  for (const Bitmap& picture : Pictures())
    for (const Case c : {Case{5, -3}, Case{0, 40}, Case{-60, 0}, Case{250, 250}}) {
      const int W = picture.Width(), H = picture.Height();
      for (const OpticalCentre& centre : {OpticalCentre{W / 2, H / 2, 0}, OpticalCentre{W / 5, H - 3, 0}})
        for (const Rect& r : {picture.Bounds(), Rect{-4, H / 4, W / 2, H + 9}}) {
          Bitmap fast = picture, slow = picture;
          CorrectAberrationIn(fast, r, c.red, c.blue, centre);
          ref::CorrectAberration(slow, r, c.red, c.blue, centre);
          EXPECT_EQ(Differences(fast, slow), 0u) << W << "x" << H << " ca " << c.red << "/" << c.blue;
        }
    }
}

// The text's composite only skips the pixels that neither text nor shadow reach.
TEST(SameBytesCaption, TextWithShadowAndOpacities) {
  REQUIRE_CORPUS();
  const Bitmap picture = Photo(700, 420);
  QFont font("DejaVu Sans");
  font.setPixelSize(60);
  // The area leaves a margin of the photo on each side, and the compared pixels outside it must
  // match too.
  const Rect area{40, 30, 660, 400};
  // Two lines at fixed spots, each shifted by (du, dv): the shadow pass passes its offset, the
  // text pass (0, 0).
  auto place = [](int du, int dv) {
    return std::vector<LinePlacement>{{QStringLiteral("Mi A3 F/1,8"), 30 + du, 40 + dv}, {QStringLiteral("ISO 100"), 60 + du, 140 + dv}};
  };
  struct Case {
    double angle, direction, sigma;
    int offset, shadowOpacity, textOpacity;
    uint32_t colour;
  };
  // The second case has sigma 0, so its shadow is not blurred; the third has shadow opacity 0 and
  // skips the shadow pass; the fourth has offset 0, putting the shadow right under the text.
  for (const Case& c : {Case{0, -45, 6, 8, 80, 100, 0xFFFFFF}, Case{15, 30, 0, 12, 100, 60, 0x2040C0},
                        Case{-30, 120, 2.5, 5, 0, 100, 0x000000}, Case{0, 0, 10, 0, 40, 30, 0x80FF00}}) {
    const TextComposite composite{c.angle, c.direction, c.offset, c.sigma, c.shadowOpacity, c.textOpacity, c.colour};
    Bitmap fast = picture, slow = picture;
    CompositeText(fast, area, font, composite, place);
    ref::CompositeText(slow, area, font, composite, place);
    EXPECT_EQ(Differences(fast, slow), 0u) << "angle " << c.angle << " shadow " << c.shadowOpacity;
    // More than 1000 changed bytes show that the text was really drawn, so matching bytes cannot
    // come from two untouched pictures.
    EXPECT_GT(Differences(fast, picture), 1000u);  // the text is there
  }
}

// Each SameBytes test runs with 1, 2, 3 and 7 threads.
INSTANTIATE_TEST_SUITE_P(Threads, SameBytes, ::testing::Values(1, 2, 3, 7));

}  // namespace
}  // namespace kv
