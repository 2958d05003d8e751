#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/MaskRows.h"
#include "hwy/targets.h"

namespace kv {
namespace {

// Values that reach both ends of the range, odd and even differences of both signs among them.
std::vector<uint16_t> Row(size_t n, std::mt19937& random) {
  std::vector<uint16_t> row(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned kind = static_cast<unsigned>(i / 3 + random() % 2) % 4;
    row[i] = static_cast<uint16_t>(kind == 0   ? 0
                                   : kind == 1 ? 65535
                                   : kind == 2 ? 65534 - random() % 3
                                               : random() % 65536);
  }
  return row;
}

// The edge sum held at 65535 on every instruction set against the one-pixel formula; lengths
// leave lanes that fill no vector.
TEST(MaskRows, EdgeRowGivesThePlainFormulaOnEveryInstructionSet) {
  std::mt19937 random(11);
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  ASSERT_FALSE(targets.empty());
  for (const size_t n : {size_t{1}, size_t{13}, size_t{64}, size_t{203}}) {
    const std::vector<uint16_t> above = Row(n + 2, random), row = Row(n + 2, random), below = Row(n + 2, random);
    std::vector<uint16_t> edge(n);
    for (size_t i = 0; i < n; ++i) {
      const int v = row[i + 1];
      const int e =
          std::abs(row[i + 2] - v) + std::abs(v - row[i]) + std::abs(below[i + 1] - v) + std::abs(v - above[i + 1]);
      edge[i] = static_cast<uint16_t>(std::min(e, 65535));
    }
    for (const int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      const std::string where = std::string(hwy::TargetName(target)) + ", " + std::to_string(n);
      std::vector<uint16_t> out(n);
      EdgeRow16(above.data() + 1, row.data() + 1, below.data() + 1, n, out.data());
      EXPECT_EQ(out, edge) << where;
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace kv
