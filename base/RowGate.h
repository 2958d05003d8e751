#pragma once
// Hands finished rows of a picture from the thread that makes them to the threads that read them
// top to bottom (the encoder of a save and its thumbnail), so that all run at once. The maker
// publishes how many rows from the top are final; the readers wait for the rows they need. A
// maker that fails or stops early closes the gate, and every waiter returns false.
//
// Readers also say how far they have taken the rows: rows every reader has taken are no longer
// needed, so the maker may keep only a window of rows in memory and wait for room. Readers that
// end without taking everything stop the taking, and the maker no longer waits.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace kv {

class RowGate {
 public:
  explicit RowGate(int readers = 1) : taken_(static_cast<size_t>(std::max(1, readers)), 0) {}

  // Rows [0, rows) are final and will not be written again.
  void Publish(int rows) {
    {
      std::lock_guard lock(mutex_);
      if (rows <= ready_) return;
      ready_ = rows;
      ++publications_;
    }
    changed_.notify_all();
  }
  // No more rows will come.
  void Close() { Raise(closed_); }
  // Waits until rows [0, rows) are final and returns how many rows are final then: fewer than
  // `rows` only when the gate closed before that.
  int WaitFor(int rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_ >= rows || closed_; });
    return ready_;
  }
  int Ready() const {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  // How often more rows became final: one when the picture was handed on only as a whole.
  int Publications() const {
    std::lock_guard lock(mutex_);
    return publications_;
  }

  // Reader `reader` (0 .. readers - 1) needs rows [0, rows) no more. Returns the rows that no
  // reader needs any more before and after this call: [first, second) became free now.
  std::pair<int, int> Take(int reader, int rows) {
    std::pair<int, int> freed;
    {
      std::lock_guard lock(mutex_);
      freed.first = freed.second = AllTaken();
      int& mark = taken_[static_cast<size_t>(std::clamp(reader, 0, static_cast<int>(taken_.size()) - 1))];
      mark = std::max(mark, rows);
      freed.second = AllTaken();
    }
    if (freed.second > freed.first) changed_.notify_all();
    return freed;
  }
  // The readers will take no more: a maker waiting for room goes on.
  void StopTaking() { Raise(stopped_); }
  // The maker waits until every reader has taken rows [0, rows), the readers stopped taking, or
  // the gate closed.
  void WaitTaken(int rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return AllTaken() >= rows || stopped_ || closed_; });
  }

 private:
  // Sets a flag that the waits watch, and wakes them.
  void Raise(bool& flag) {
    {
      std::lock_guard lock(mutex_);
      flag = true;
    }
    changed_.notify_all();
  }
  int AllTaken() const { return *std::min_element(taken_.begin(), taken_.end()); }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int ready_ = 0, publications_ = 0;
  bool closed_ = false, stopped_ = false;
  std::vector<int> taken_;
};

// How far a writer of rows may run ahead of the readers of a gate: a row is written only once
// the readers of `taken` have taken every row more than `rows` above it. No gate: no limit.
struct RowWindow {
  RowGate* taken = nullptr;
  int rows = 0;
};

}  // namespace kv
