#pragma once
// The background reader: decodes the next picture of the folder in advance, with a reduced
// copy for the first display, into its own picture object.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "files/PictureFile.h"

namespace kv {

class TJpgOpenThread {
 public:
  // Runs on the reader's thread when it is done; the caller hands over to its own thread.
  using Completion = std::function<void(TJpgOpenThread&)>;

  TJpgOpenThread(std::filesystem::path fileName, int boxHeight, int boxWidth, Completion completion = {});
  ~TJpgOpenThread();
  TJpgOpenThread(const TJpgOpenThread&) = delete;
  TJpgOpenThread& operator=(const TJpgOpenThread&) = delete;

  bool Finished() const { return finished_; }
  void Wait();
  // While reading: whether it reads this name; afterwards: whether its picture is that file.
  bool IsFor(const std::filesystem::path& name) const;
  // Waits for the end, then hands the picture over (empty after a failed read).
  std::unique_ptr<TMyJpegImageEx> TakeImage();
  const std::string& ErrorText() const { return errorText_; }  // valid once Finished()

  TPictureKind Kind;
  const int BoxWidth, BoxHeight;

 private:
  void Run();

  const std::filesystem::path fileName_;
  std::unique_ptr<TMyJpegImageEx> image_;
  Completion completion_;
  std::string errorText_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace kv
