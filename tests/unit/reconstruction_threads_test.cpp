// The worker thread layer: every index runs once per stage, joins wait for all, handles are released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "imageio/error.h"
#include "reconstruction/threads.h"

namespace {

std::atomic<int> runs[64];
std::atomic<int> finished;

unsigned Count(std::uintptr_t index) {
  // Late workers: the join must still wait for them.
  if (index % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  runs[index].fetch_add(1);
  finished.fetch_add(1);
  return 0;
}

TEST(TomoThreads, StageRunsEveryIndexOnceAndJoinsAll) {
  for (int count : {1, 3, 64}) {
    for (auto& r : runs) r = 0;
    finished = 0;
    std::vector<WorkerHandle> handles(count);
    for (int round = 0; round < 3; ++round) {
      StartStage("Convolution", Count, count, handles.data());
      JoinStage("Convolution", handles.data(), count);
      EXPECT_EQ(finished.load(), (round + 1) * count);
      for (WorkerHandle h : handles) EXPECT_EQ(h, nullptr);
    }
    for (int t = 0; t < 64; ++t) EXPECT_EQ(runs[t].load(), t < count ? 3 : 0) << t;
  }
}

TEST(TomoThreads, SingleWorkerContract) {
  finished = 0;
  WorkerHandle h = StartWorker(Count, 5);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(ReleaseWorker(h));  // not waited for yet
  EXPECT_TRUE(WaitWorker(h));
  EXPECT_EQ(finished.load(), 1);
  EXPECT_TRUE(ReleaseWorker(h));
  EXPECT_FALSE(WaitWorker(nullptr));
  EXPECT_FALSE(ReleaseWorker(nullptr));
}

// A handle that cannot be waited for fails the join with the stage's message, after the
// stage's other workers have been waited for.
TEST(TomoThreads, FailedJoinNamesTheStage) {
  finished = 0;
  std::vector<WorkerHandle> handles(3);
  StartStage("BackProjection", Count, 3, handles.data());
  WorkerHandle real = handles[1];
  handles[1] = nullptr;
  try {
    JoinStage("BackProjection", handles.data(), 3);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.line, "BackProjection : multi-threading termination error.");
  }
  EXPECT_TRUE(WaitWorker(real));
  EXPECT_TRUE(ReleaseWorker(real));
  EXPECT_EQ(finished.load(), 3);
}

}  // namespace
