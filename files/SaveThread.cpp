/*
 * Runs one SavePicture call on an owned std::thread: Start launches Run at most once, Run stores
 * the result and sets the finished flag before calling the completion, and Wait or the destructor
 * joins.
 */
#include "files/SaveThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kv {

void LowerThreadPriority() {
  // With the gettid id, setpriority raises only this thread's nice value, by 5.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, tid, ::getpriority(PRIO_PROCESS, tid) + 5);
}

TSaveThread::TSaveThread(SaveJob job, SaveSteps steps, Completion completion)
    : job_(std::move(job)), steps_(std::move(steps)), completion_(std::move(completion)), fileName_(job_.FileName) {}

TSaveThread::~TSaveThread() {
  if (thread_.joinable()) thread_.join();
}

void TSaveThread::Start(bool lowerPriority) {
  if (thread_.joinable() || finished_) return;
  thread_ = std::thread([this, lowerPriority] { Run(lowerPriority); });
}

void TSaveThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TSaveThread::Run(bool lowerPriority) {
  if (lowerPriority) LowerThreadPriority();
  result_ = SavePicture(std::move(job_), steps_, terminated_);
  finished_ = true;
  if (completion_) completion_(*this);
}

}  // namespace kv
