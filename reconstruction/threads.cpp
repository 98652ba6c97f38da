// Worker threads of the tomogram programs on standard C++ threads, with the stage messages.
#include "reconstruction/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "imageio/error.h"

// Starting an operating-system thread costs tens of microseconds, and the tomogram programs
// start two stages of workers for every view; so a worker runs on a pooled thread. A started
// worker owns its thread until it is released, then the thread waits idle for the next start.
// Stages follow each other within a millisecond or two, so an idle thread and a waiting
// caller first look for a while (yielding the processor) before they block. Pooled threads
// and their records live until the process ends (they are never destroyed, so ending the
// process never meets a running std::thread).
namespace {

enum : int { kIdle, kPosted, kFinished };

// Looks at done() until it holds or the time is up; true when it holds.
template <class Done>
bool Watch(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

struct WorkerThread {
  std::mutex mutex;
  std::condition_variable wake;  // a job was posted
  std::condition_variable done;  // the job has returned
  std::atomic<int> state{kIdle};
  WorkerProc proc = nullptr;
  std::uintptr_t index = 0;
  bool waited = false;  // the caller has seen the job return

  void Loop() {
    while (true) {
      if (!Watch([this] { return state.load(std::memory_order_acquire) == kPosted; })) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return state.load(std::memory_order_acquire) == kPosted; });
      }
      proc(index);
      {
        std::lock_guard<std::mutex> lock(mutex);
        state.store(kFinished, std::memory_order_release);
      }
      done.notify_all();
    }
  }
};

namespace {

// Idle threads in the order of their release: a stage releases its workers in index order
// and the next stage starts them in index order, so worker t runs on the same thread from
// stage to stage and finds its buffers and its part of the tables still in that core's cache.
struct Pool {
  std::mutex mutex;
  std::deque<WorkerThread*> idle;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: idle threads may wait on it at exit
  return *pool;
}

WorkerThread* NewThread() {
  WorkerThread* worker = new (std::nothrow) WorkerThread;
  if (!worker) return nullptr;
  try {
    std::thread(&WorkerThread::Loop, worker).detach();
  } catch (const std::system_error&) {
    delete worker;
    return nullptr;
  }
  return worker;
}

}  // namespace

WorkerHandle StartWorker(WorkerProc proc, std::uintptr_t index) {
  WorkerThread* worker = nullptr;
  {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.idle.empty()) {
      worker = pool.idle.front();
      pool.idle.pop_front();
    }
  }
  if (!worker && !(worker = NewThread())) return nullptr;
  worker->proc = proc;
  worker->index = index;
  worker->waited = false;
  {
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->state.store(kPosted, std::memory_order_release);
  }
  worker->wake.notify_one();
  return worker;
}

bool WaitWorker(WorkerHandle handle) {
  if (!handle) return false;
  const auto finished = [handle] {
    return handle->state.load(std::memory_order_acquire) == kFinished;
  };
  if (!Watch(finished)) {
    std::unique_lock<std::mutex> lock(handle->mutex);
    handle->done.wait(lock, finished);
  }
  handle->waited = true;
  return true;
}

bool ReleaseWorker(WorkerHandle handle) {
  if (!handle || !handle->waited) return false;
  handle->waited = false;
  handle->state.store(kIdle, std::memory_order_relaxed);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  try {
    pool.idle.push_back(handle);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void StartStage(const char* stage, WorkerProc proc, int count, WorkerHandle* handles) {
  for (int t = 0; t < count; ++t) handles[t] = nullptr;
  for (int t = 0; t < count; ++t) {
    handles[t] = StartWorker(proc, static_cast<std::uintptr_t>(t));
    if (!handles[t]) {
      AbandonStage(handles, t);
      Error(std::string(stage) + " : multi-threading initialization error.");
    }
  }
}

void JoinStage(const char* stage, WorkerHandle* handles, int count) {
  bool failed = false;
  for (int t = 0; t < count; ++t) {
    if (!WaitWorker(handles[t]) || !ReleaseWorker(handles[t])) failed = true;
    handles[t] = nullptr;
  }
  if (failed) Error(std::string(stage) + " : multi-threading termination error.");
}

void AbandonStage(WorkerHandle* handles, int count) {
  for (int t = 0; t < count; ++t) {
    if (handles[t] && WaitWorker(handles[t])) ReleaseWorker(handles[t]);
    handles[t] = nullptr;
  }
}
