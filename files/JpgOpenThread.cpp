/*
 * Starts reading in the constructor on a thread of its own. Run loads the JPEG, shrinks it into
 * the box, keeps any failure as text, then sets finished_ and calls the completion on that thread.
 * TakeImage and the destructor join the thread before the picture is handed over or freed.
 */
#include "files/JpgOpenThread.h"

#include "base/IniFile.h"
#include "files/SaveThread.h"  // LowerThreadPriority

namespace kv {

TJpgOpenThread::TJpgOpenThread(std::filesystem::path fileName, int boxHeight, int boxWidth, Completion completion)
    : Kind(PictureKindOf(fileName.string())),
      BoxWidth(boxWidth),
      BoxHeight(boxHeight),
      fileName_(std::move(fileName)),
      image_(std::make_unique<TMyJpegImageEx>(fileName_)),
      completion_(std::move(completion)) {
  // Started last, once every member Run uses has been initialised.
  thread_ = std::thread([this] { Run(); });
}

TJpgOpenThread::~TJpgOpenThread() { Wait(); }

void TJpgOpenThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TJpgOpenThread::Run() {
  LowerThreadPriority();
  std::error_code ec;
  // A missing or non-JPEG file leaves an emptied file name and no error text.
  if (!std::filesystem::exists(fileName_, ec) || Kind != pkJpeg) {
    image_->FileName.clear();
  } else {
    try {
      image_->LoadJpeg();
      const auto w = static_cast<float>(image_->PictureWidth), h = static_cast<float>(image_->PictureHeight);
      // The factor is the larger ratio, e.g. a 3000 × 1000 picture in a 1000 × 1000 box gives
      // max(3, 1) = 3.
      if (BoxWidth > 0 && BoxHeight > 0 && (w > BoxWidth || h > BoxHeight))
        image_->MakeReduced(std::max(w / BoxWidth, h / BoxHeight));
    } catch (const std::bad_alloc&) {
      errorText_ = "Fehler beim Öffnen: Nicht genug Speicher für diese Aktion " + fileName_.string();
      image_->FileName.clear();
    } catch (const std::exception& e) {
      errorText_ = "Fehler beim Öffnen: " + std::string(e.what()) + " " + fileName_.string();
      image_->FileName.clear();
    }
  }
  // Set before the completion runs, so IsFor inside it already judges the loaded picture.
  finished_ = true;
  if (completion_) completion_(*this);
}

bool TJpgOpenThread::IsFor(const std::filesystem::path& name) const {
  if (!finished_) return name == fileName_;
  return image_ && !image_->FileName.empty() && image_->IsSameFile(name);
}

std::unique_ptr<TMyJpegImageEx> TJpgOpenThread::TakeImage() {
  // The completion runs on the reader's own thread, and a thread cannot join itself.
  if (std::this_thread::get_id() != thread_.get_id()) Wait();
  return std::move(image_);
}

}  // namespace kv
