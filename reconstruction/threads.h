// Worker threads of the tomogram programs: start a worker with its index, wait for it, release it.
//
// Used by tomoforge, tomocast_u16 and tomocast_f64.
#pragma once

#include <cstdint>

// A worker's procedure: its only argument is the worker index; the result is ignored.
using WorkerProc = unsigned (*)(std::uintptr_t index);

struct WorkerThread;                 // one started worker
using WorkerHandle = WorkerThread*;  // null: no worker

// Starts proc(index) on a thread of its own (a pooled one when an idle one exists, else a new
// one); null when no thread can be had.
WorkerHandle StartWorker(WorkerProc proc, std::uintptr_t index);
// Waits without time limit until the worker has returned; false when waiting fails.
bool WaitWorker(WorkerHandle handle);
// Releases a handle whose worker has been waited for (its thread becomes idle); false when
// the handle was not waited for.
bool ReleaseWorker(WorkerHandle handle);

// Starts workers 0 ... count-1 of a stage into handles[0 ... count-1]. When one cannot be
// started, the ones already running are waited for and the program ends with
// "<stage> : multi-threading initialization error.".
void StartStage(const char* stage, WorkerProc proc, int count, WorkerHandle* handles);
// Waits for and releases the workers of a stage in index order. A failed wait or release
// ends the program with "<stage> : multi-threading termination error." once every other
// worker of the stage has been waited for.
void JoinStage(const char* stage, WorkerHandle* handles, int count);
// Waits for and releases whatever workers of a stage still run, without a message: used on
// the way out of a failure raised while a stage is running.
void AbandonStage(WorkerHandle* handles, int count);
