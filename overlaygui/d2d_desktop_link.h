// The overlay desktop as the loop and the view see it, and the factory the
// overlay registers so that views with a desktop get one.
#pragma once

#include <memory>

#include "engine3d/loop/desktop_link.h"
#include "overlaygui/d2d_desktop.h"

// Owns a TD2DDesktop and forwards the view's calls to it.
class TD2DDesktopLink final : public ID2DDesktop {
 public:
  TD2DDesktopLink(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  TD2DDesktop& Desktop() { return *FDesktop; }

  void CreateDeviceObjects() override { FDesktop->CreateDeviceObjectsTree(); }
  void ReleaseDeviceObjects() override { FDesktop->ReleaseDeviceObjectsTree(); }
  void PreSimulate() override { FDesktop->PreSimulateTree(); }
  void Simulate(const TSimInfo& SimInfo) override { FDesktop->SimulateTree(SimInfo); }
  void StartSimulation(const TSimInfo& SimInfo) override { FDesktop->StartSimulationTree(SimInfo); }
  void StopSimulation() override { FDesktop->StopSimulationTree(); }
  void StartSound() override { FDesktop->StartSoundTree(); }
  void StopSound() override { FDesktop->StopSoundTree(); }
  void Render() override;
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override {
    FDesktop->SetBounds(Left, Top, Width, Height);
  }
  void KeyMessage(TMessage& Message) override { FDesktop->KeyMessage(Message); }
  void MouseMessage(TMessage& Message) override { FDesktop->MouseMessage(Message); }
  bool NCHitTest(TMessage& Message, bool AsForm) override { return FDesktop->NCHitTest(Message, AsForm); }
  bool FreeForm(TD2DFormHandle Handle) override { return FDesktop->FreeForm(Handle); }

 private:
  std::unique_ptr<TD2DDesktop> FDesktop;
};

// Registers the overlay desktop as the process's desktop maker.
void RegisterD2DDesktopFactory();
