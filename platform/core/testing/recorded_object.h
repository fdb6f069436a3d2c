// An object that logs its id when destroyed, for tests of the lists and
// helpers that free the objects they hold (which ones, and in what order).
#pragma once

#include <vector>

#include "platform/core/object.h"

struct Recorded : TObject {
  Recorded(std::vector<int>& log, int id) : Log(log), Id(id) {}
  ~Recorded() override { Log.push_back(Id); }
  std::vector<int>& Log;
  int Id;
};
