/*
 * Checks the freeing order through a log that the destroyed objects write their numbers to.
 */
#include "foundation/string_list_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/testing/recorded_object.h"

TEST(FreeStringsObjects, FreesObjectsLastToFirstThenTheList) {
  std::vector<int> log;
  TStringList* field = new TStringList;
  field->AddObject("a", new Recorded(log, 1));
  field->Add("no object");
  field->AddObject("c", new Recorded(log, 3));
  field->AddObject("d", new Recorded(log, 4));
  FreeStringsObjects(field);
  EXPECT_EQ(log, (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(field, nullptr);
  // The field is nil by now, so this call must return without touching a list.
  FreeStringsObjects(field);
  EXPECT_EQ(field, nullptr);
}
