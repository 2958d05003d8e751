#include "geometry/AreaRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hwy/targets.h"

namespace kv {
namespace {

// Every whole sum a reduction can give, halves between them, and sums outside 0 .. 65280, in
// rows whose lengths end inside a vector, against the root in double precision; on every
// instruction set the build made.
TEST(AreaRoots, EqualTheRoundedRootOfTheRoundedSumOnEveryInstructionSet) {
  std::vector<float> sums;
  for (int k = 0; k <= 65280; ++k) sums.push_back(static_cast<float>(k));
  for (int k = 0; k < 2000; ++k) sums.push_back(static_cast<float>(k) + 0.5f);
  for (const float v : {-3.0f, -0.5f, 65280.4f, 65280.5f, 65281.0f, 1e9f, 0.49999997f}) sums.push_back(v);
  auto expected = [](float v) {
    const double k = std::clamp(static_cast<double>(std::nearbyint(v)), 0.0, 65280.0);
    return static_cast<uint8_t>(std::min(255.0, std::nearbyint(std::sqrt(k))));
  };
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const size_t n : {sums.size(), size_t{1}, size_t{13}}) {
      std::vector<uint8_t> out(n, 7);
      StoreAreaRoots(sums.data(), n, out.data());
      size_t wrong = 0;
      for (size_t i = 0; i < n; ++i)
        if (out[i] != expected(sums[i]) && ++wrong <= 3)
          ADD_FAILURE() << hwy::TargetName(target) << ": sum " << sums[i] << " gives " << int(out[i]) << ", not "
                        << int(expected(sums[i]));
      EXPECT_EQ(wrong, 0u) << hwy::TargetName(target);
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
