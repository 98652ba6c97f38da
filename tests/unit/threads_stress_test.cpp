// The pooled worker layer under load: many stage rounds, more workers than cores, failures between rounds.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "imageio/error.h"
#include "reconstruction/threads.h"

namespace {

constexpr int kMaxWorkers = 256;

// More workers than the machine has cores: workers queue for the processor, and pooled
// threads are taken for the next stage while others of the same stage still finish.
int ManyWorkers() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min(2 * cores + 3, unsigned{kMaxWorkers} / 2));
}

// Shared between the main thread and the workers without locks, as the tomogram module
// shares its arrays: what the main thread writes before a start must be seen by the
// workers, and what a worker writes must be seen by the main thread after the join. The
// fields are plain on purpose, so that the thread sanitizer reports any ordering the layer
// fails to give.
struct Shared {
  long input[kMaxWorkers];   // written by the main thread, read by the first stage
  long middle[kMaxWorkers];  // written by the first stage, read by the second stage
  long output[kMaxWorkers];  // written by the second stage, read by the main thread
  int runs[kMaxWorkers];     // runs of each worker index, counted by that worker
};
Shared shared;
std::atomic<int> running{0};  // workers inside a procedure right now
// The most workers held at once so far in this process, so the most threads the pool can
// have: the other tests hold at most ManyWorkers(), the failure test more as it goes.
int mostHeld = 0;

unsigned FirstStage(std::uintptr_t t) {
  running.fetch_add(1);
  shared.middle[t] = shared.input[t] * 3 + 1;
  ++shared.runs[t];
  running.fetch_sub(1);
  return 0;
}

unsigned SecondStage(std::uintptr_t t) {
  running.fetch_add(1);
  shared.output[t] = shared.middle[t] + 7;
  running.fetch_sub(1);
  return 0;
}

long InputOf(int round, int t) { return long{round} * 1000 + t; }

void Reset() {
  shared = Shared{};
  running = 0;
}

// While alive, the thread library cannot create a thread: the default stack of a new thread
// is larger than any address space. (Process limits on threads do not bind root.)
class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 60);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoNewThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;

 private:
  pthread_attr_t saved_;
};

bool CanStartThread() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The two stages pipelined as the tomogram programs run them: the main thread writes the
// next round's input while the second stage of the previous round runs, joins it, then runs
// the first stage and starts the second. The worker count changes from round to round.
TEST(TomoThreadsStress, PipelinedRoundsSeeEveryWrite) {
  Reset();
  const int many = ManyWorkers();
  const std::vector<int> counts = {1, many, 2, 3, many, many - 1, 1, 7, many};
  const int rounds = 1500;
  std::vector<WorkerHandle> first(kMaxWorkers), second(kMaxWorkers);
  std::vector<int> expectedRuns(kMaxWorkers, 0);
  int previous = 0;
  for (int round = 0; round <= rounds; ++round) {
    const int count = counts[static_cast<std::size_t>(round) % counts.size()];
    if (round < rounds)
      for (int t = 0; t < count; ++t) shared.input[t] = InputOf(round, t);
    if (round > 0) {
      JoinStage("BackProjection", second.data(), previous);
      for (int t = 0; t < previous; ++t)
        ASSERT_EQ(shared.output[t], InputOf(round - 1, t) * 3 + 8) << round << " " << t;
    }
    if (round == rounds) break;
    StartStage("Convolution", FirstStage, count, first.data());
    JoinStage("Convolution", first.data(), count);
    for (int t = 0; t < count; ++t) {
      ASSERT_EQ(first[t], nullptr);
      ASSERT_EQ(shared.middle[t], InputOf(round, t) * 3 + 1) << round << " " << t;
      ++expectedRuns[t];
    }
    StartStage("BackProjection", SecondStage, count, second.data());
    previous = count;
  }
  EXPECT_EQ(running.load(), 0);
  for (int t = 0; t < kMaxWorkers; ++t) EXPECT_EQ(shared.runs[t], expectedRuns[t]) << t;
}

// Single workers waited for in reverse order and released in another order, so that the
// pool hands its threads out in an order unlike the stage's.
TEST(TomoThreadsStress, WorkersWaitedAndReleasedOutOfOrder) {
  Reset();
  const int many = ManyWorkers();
  std::vector<WorkerHandle> handles(static_cast<std::size_t>(many));
  for (int round = 0; round < 500; ++round) {
    for (int t = 0; t < many; ++t) {
      shared.input[t] = InputOf(round, t);
      handles[t] = StartWorker(FirstStage, static_cast<std::uintptr_t>(t));
      ASSERT_NE(handles[t], nullptr);
    }
    for (int t = many - 1; t >= 0; --t) ASSERT_TRUE(WaitWorker(handles[t]));
    for (int parity : {1, 0})
      for (int t = parity; t < many; t += 2) ASSERT_TRUE(ReleaseWorker(handles[t]));
    for (int t = 0; t < many; ++t)
      ASSERT_EQ(shared.middle[t], InputOf(round, t) * 3 + 1) << round << " " << t;
  }
  for (int t = 0; t < many; ++t) EXPECT_EQ(shared.runs[t], 500) << t;
}

// Failed starts and failed joins in the middle of a run of rounds: each ends with its
// stage's message after every worker already started has been waited for, and the rounds
// after it run normally, on new threads as well as on pooled ones.
TEST(TomoThreadsStress, FailuresBetweenRoundsLeaveTheLayerWorking) {
  Reset();
  const int many = ManyWorkers();
  int& peak = mostHeld;
  peak = std::max(peak, many);
  std::vector<WorkerHandle> handles(kMaxWorkers);
  std::vector<int> expectedRuns(kMaxWorkers, 0);
  for (int round = 0; round < 200; ++round) {
    for (int t = 0; t < kMaxWorkers; ++t) {
      shared.input[t] = InputOf(round, t);
      shared.middle[t] = 0;
    }
    const auto ran = [round](int t) { return shared.middle[t] == InputOf(round, t) * 3 + 1; };
    switch (round % 4) {
      case 1: {
        // More workers than the pool has threads, and no new thread can be created.
        NoNewThreads guard;
        ASSERT_FALSE(CanStartThread());
        try {
          StartStage("Convolution", FirstStage, peak + 1, handles.data());
          JoinStage("Convolution", handles.data(), peak + 1);
          FAIL() << "no failure";
        } catch (const Failure& f) {
          EXPECT_EQ(f.line, "Convolution : multi-threading initialization error.");
        }
        EXPECT_EQ(running.load(), 0);
        // The workers started before the failure ran once, those after it not at all.
        int started = 0;
        while (started <= peak && ran(started)) ++expectedRuns[started++];
        EXPECT_LE(started, peak) << round;
        for (int t = 0; t <= peak; ++t) {
          ASSERT_EQ(handles[t], nullptr) << t;
          if (t >= started) {
            ASSERT_EQ(shared.middle[t], 0) << round << " " << t;
          }
        }
        break;
      }
      case 3: {
        // A handle that cannot be waited for: the others are still waited for and released.
        StartStage("BackProjection", FirstStage, many, handles.data());
        const int lost = round % many;
        WorkerHandle real = handles[lost];
        handles[lost] = nullptr;
        try {
          JoinStage("BackProjection", handles.data(), many);
          ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
          EXPECT_EQ(f.line, "BackProjection : multi-threading termination error.");
        }
        for (int t = 0; t < many; ++t) {
          ASSERT_EQ(handles[t], nullptr) << t;
          if (t != lost) {
            ASSERT_TRUE(ran(t)) << round << " " << t;
          }
        }
        ASSERT_TRUE(WaitWorker(real));
        ASSERT_TRUE(ReleaseWorker(real));
        ASSERT_TRUE(ran(lost)) << round;
        for (int t = 0; t < many; ++t) ++expectedRuns[t];
        break;
      }
      default: {
        // Every other time one worker more than ever before, which needs a new thread.
        const int count = round % 4 == 0 || peak + 2 >= kMaxWorkers ? many : ++peak;
        StartStage("Convolution", FirstStage, count, handles.data());
        JoinStage("Convolution", handles.data(), count);
        for (int t = 0; t < count; ++t) {
          ASSERT_TRUE(ran(t)) << round << " " << t;
          ++expectedRuns[t];
        }
      }
    }
  }
  EXPECT_EQ(running.load(), 0);
  for (int t = 0; t < kMaxWorkers; ++t) EXPECT_EQ(shared.runs[t], expectedRuns[t]) << t;
}

}  // namespace
