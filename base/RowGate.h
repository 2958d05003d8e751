#pragma once
// Hands finished rows of a picture from the thread that makes them to a thread that reads them
// top to bottom (the encoder of a save), so that both run at once. The maker publishes how many
// rows from the top are final; the reader waits for the rows it needs. A maker that fails or
// stops early closes the gate, and every waiter returns false.
#include <condition_variable>
#include <mutex>

namespace kv {

class RowGate {
 public:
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
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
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

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int ready_ = 0, publications_ = 0;
  bool closed_ = false;
};

}  // namespace kv
