// Worker threads of the tomogram programs on standard C++ threads, with the stage messages.
#include "reconstruction/threads.h"

#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "imageio/error.h"

struct WorkerThread {
  std::thread thread;
};

WorkerHandle StartWorker(WorkerProc proc, std::uintptr_t index) {
  WorkerThread* worker = new (std::nothrow) WorkerThread;
  if (!worker) return nullptr;
  try {
    worker->thread = std::thread(proc, index);
  } catch (const std::system_error&) {
    delete worker;
    return nullptr;
  }
  return worker;
}

bool WaitWorker(WorkerHandle handle) {
  if (!handle || !handle->thread.joinable()) return false;
  try {
    handle->thread.join();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool ReleaseWorker(WorkerHandle handle) {
  if (!handle || handle->thread.joinable()) return false;
  delete handle;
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
