// The chart exports as the programs call them: through libkvlib.so and its
// public header only.
#include "kvlib/kvlib.h"

#include <gtest/gtest.h>

namespace {

using namespace kvlib;

TEST(ChartsAbi, FactoriesHandOutCountedObjects) {
  CQNC2Bounds* bounds = nullptr;
  QNC2BoundsCreate(bounds);
  ASSERT_NE(bounds, nullptr);
  // The caller starts out owning the one reference, which the Release below gives back; each
  // factory object here is released once.
  EXPECT_EQ(bounds->GetRefCount(), 1);
  EXPECT_EQ(bounds->Validate(), 1);
  bounds->AddPoint({0, 0});
  bounds->AddPoint({10, 0});
  bounds->AddPoint({10, 10});
  // The three points form a triangle under the diagonal y = x; (8, 2) lies inside, as 2 is below
  // 8.
  EXPECT_TRUE(bounds->ContainsPoint({8, 2}));
  bounds->Release();
  CQNC2Errors* errors = nullptr;
  QNC2ErrorsCreate(errors);
  errors->SetCalibrationResult(13);
  EXPECT_EQ(errors->GetStatus(), 19);
  errors->Release();
  CQNC2Tag* tag = nullptr;
  QNC2TagCreate(tag);
  EXPECT_EQ(tag->GetNumber2(), 4096u);
  EXPECT_TRUE(tag->GetFlag1());
  tag->Release();
  CQNC2UpdateTag* update = nullptr;
  QNC2UpdateTagCreate(update);
  update->SetUpdateText("x");
  EXPECT_EQ(update->GetMemorySize(true), 2 + 56);
  update->Release();
}

TEST(ChartsAbi, MissingChartReportsStatus2) {
  GeodeticsInitialize();
  CQNCChart chart(CStr("/nonexistent/chart.qnc"));
  // A file that cannot be found does not make the constructor throw; the chart exists and carries
  // the failure in its status.
  EXPECT_EQ(chart.GetStatus().GetStatus(), 2);
}

}  // namespace
