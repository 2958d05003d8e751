#pragma once
// The save thread: runs one save on its own copies beside the editing, at lower priority.
// Whoever starts it owns it; destroying it waits for the end.
#include <atomic>
#include <functional>
#include <thread>

#include "files/PictureSaver.h"

namespace kv {

class TSaveThread {
 public:
  // Runs on the save thread after the save; the caller hands the result over to its own
  // thread (the window posts it to its event loop).
  using Completion = std::function<void(const TSaveThread&)>;

  TSaveThread(SaveJob job, SaveSteps steps, Completion completion = {});
  ~TSaveThread();
  TSaveThread(const TSaveThread&) = delete;
  TSaveThread& operator=(const TSaveThread&) = delete;

  void Start(bool lowerPriority = true);
  // Stops at the next check without writing anything.
  void Terminate() { terminated_ = true; }
  void Wait();
  bool Finished() const { return finished_; }

  // Valid once Finished().
  const SaveResult& Result() const { return result_; }
  bool Succeeded() const { return result_.Succeeded; }
  const std::string& ErrorText() const { return result_.ErrorText; }
  const std::string& ResultText() const { return result_.ResultText; }
  const std::filesystem::path& FileName() const { return fileName_; }

 private:
  void Run(bool lowerPriority);

  SaveJob job_;
  SaveSteps steps_;
  Completion completion_;
  std::filesystem::path fileName_;
  SaveResult result_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// Lowers the calling thread's scheduling priority (Linux: per-thread nice value).
void LowerThreadPriority();

}  // namespace kv
