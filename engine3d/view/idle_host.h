// The application object's idle event as the simulation loop's idle host.
#pragma once

#include "engine3d/loop/sim_loop.h"

class TApplicationIdleHost final : public ISimIdleHost {
 public:
  // Sets the application's OnIdle (empty clears it).
  void SetIdleHandler(TSimIdleEvent Handler) override;
};

// Makes the application's idle event the process's idle host (once).
void InstallApplicationIdleHost();
