#include "base/RowGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kv {
namespace {

TEST(RowGate, RowsAreFreeOnceTheSlowestReaderTookThem) {
  RowGate gate(2);
  gate.Publish(100);
  EXPECT_EQ(gate.Take(0, 64), (std::pair{0, 0}));  // the other reader still needs them
  EXPECT_EQ(gate.Take(1, 32), (std::pair{0, 32}));
  EXPECT_EQ(gate.Take(1, 80), (std::pair{32, 64}));
  EXPECT_EQ(gate.Take(0, 48), (std::pair{64, 64}));  // a reader does not go back
  EXPECT_EQ(gate.Take(0, 100), (std::pair{64, 80}));
}

// The maker waits for room until the readers took enough, stopped taking, or the gate closed.
TEST(RowGate, AMakerWaitingForRoomGoesOnForEachWayTheReadersLetItGo) {
  enum How { kTaking, kStopping, kClosing };
  for (const How how : {kTaking, kStopping, kClosing}) {
    SCOPED_TRACE(how);
    RowGate gate(2);
    std::atomic<bool> through{false};
    std::jthread maker([&] {
      gate.WaitTaken(50);
      through = true;
    });
    gate.Take(0, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(through) << "one reader alone made room";
    if (how == kTaking) gate.Take(1, 50);
    if (how == kStopping) gate.StopTaking();
    if (how == kClosing) gate.Close();
    maker.join();
    EXPECT_TRUE(through);
  }
}

}  // namespace
}  // namespace kv
