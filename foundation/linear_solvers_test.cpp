#include "foundation/linear_solvers.h"

#include <gtest/gtest.h>

namespace {

TEST(LinearSolversTest, Solve2) {
  TCoord2DDbl x{9, 9};
  EXPECT_TRUE(Solve2({2, 0}, {0, 4}, {2, 8}, x));
  EXPECT_EQ(x.x, 1);
  EXPECT_EQ(x.y, 2);
  // 3a + b = 5, a − 2b = −3.
  EXPECT_TRUE(Solve2({3, 1}, {1, -2}, {5, -3}, x));
  EXPECT_DOUBLE_EQ(x.x, 1);
  EXPECT_DOUBLE_EQ(x.y, 2);
  x = {9, 9};
  EXPECT_FALSE(Solve2({1, 2}, {2, 4}, {1, 1}, x));
  EXPECT_EQ(x.x, 9);
  EXPECT_EQ(x.y, 9);
}

TEST(LinearSolversTest, Solve3) {
  // x + 2y + 3z = 14, 2x + y + z = 7, 3x + 2y + z = 10.
  TCoord3DDbl x{9, 9, 9};
  EXPECT_TRUE(Solve3({1, 2, 3}, {2, 1, 2}, {3, 1, 1}, {14, 7, 10}, x));
  EXPECT_NEAR(x.x, 1, 1e-6);
  EXPECT_NEAR(x.y, 2, 1e-6);
  EXPECT_NEAR(x.z, 3, 1e-6);
  x = {9, 9, 9};
  EXPECT_FALSE(Solve3({1, 2, 3}, {2, 4, 6}, {0, 1, 1}, {1, 1, 1}, x));
  EXPECT_EQ(x.x, 9);
  EXPECT_EQ(x.z, 9);
}

TEST(LinearSolversTest, Determinant4) {
  EXPECT_EQ(Determinant4({1, 0, 2, -1}, {3, 0, 0, 5}, {2, 1, 4, -3}, {1, 0, 5, 0}), 30);
  EXPECT_EQ(Determinant4({2, 7, 1, 8}, {0, 3, 9, 4}, {0, 0, -1, 5}, {0, 0, 0, 4}), -24);  // triangular
  EXPECT_EQ(Determinant4({0, 3, 9, 4}, {2, 7, 1, 8}, {0, 0, -1, 5}, {0, 0, 0, 4}), 24);   // two rows swapped
  EXPECT_EQ(Determinant4({1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {5, 5, 5, 6}), 0);
}

TEST(LinearSolversTest, Solve4) {
  // Rows of the system: 2a + b − c + 3d = 9, a − 3b + 2c + d = 17,
  // 3a + 2b + c − d = −2, a + b + c + d = 6; solution (1, −2, 3, 4).
  TVector4Dbl x{9, 9, 9, 9};
  EXPECT_TRUE(Solve4({2, 1, 3, 1}, {1, -3, 2, 1}, {-1, 2, 1, 1}, {3, 1, -1, 1}, {9, 17, -2, 6}, x));
  EXPECT_DOUBLE_EQ(x[0], 1);
  EXPECT_DOUBLE_EQ(x[1], -2);
  EXPECT_DOUBLE_EQ(x[2], 3);
  EXPECT_DOUBLE_EQ(x[3], 4);
  x = {9, 9, 9, 9};
  EXPECT_FALSE(Solve4({1, 2, 0, 5}, {2, 4, 1, 5}, {3, 6, 0, 5}, {4, 8, 1, 6}, {1, 1, 1, 1}, x));
  EXPECT_EQ(x[0], 9);
  EXPECT_EQ(x[3], 9);
}

}  // namespace
