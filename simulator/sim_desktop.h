// TSimDesktop: what the simulator window puts on the overlay desktop of its
// 3D view, for as long as that desktop lives: the two skins (the widgets'
// and the instruments' style records with the borders they share), the
// status bar at the bottom and the steering wheel standing on it.
//
// The window makes one when the view has created its desktop and frees it
// when the view is about to free the desktop; freeing it takes the bar
// and the wheel off the desktop before the borders go. The bar's three
// buttons call the window's handlers, except in a demonstration run.
//
// This header names the overlay's classes only by declaration, so that
// the window's code, which includes the view's headers, can use it.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/view_overlays.h"

class TBoat;
class TD2DDesktop;
class TD2DStatusBar;
class TD2DSteeringWheel;
class TExtScene;
class TInstrumentPanel;
class TSimLoop;
struct TD2DGUIStyle;
struct TD2DInstrumentStyle;

class TSimDesktop {
 public:
  struct THandlers {
    std::function<void()> ViewOwnBoat;
    std::function<void()> ToggleMooring;
    std::function<void()> CycleSteeringWheel;
  };
  // InterfaceFolder: the skin images' folder, ending with a delimiter.
  // Mode: the window's run mode (3 a demonstration, whose wheel never
  // steers and whose buttons do nothing).
  TSimDesktop(TD2DDesktop& Desktop, TSimLoop* SimLoop, uint8_t Mode, const std::string& InterfaceFolder,
              THandlers Handlers);
  ~TSimDesktop();
  TSimDesktop(const TSimDesktop&) = delete;
  TSimDesktop& operator=(const TSimDesktop&) = delete;

  const TD2DGUIStyle& InterfaceSkin() const;
  const TD2DInstrumentStyle& InstrumentSkin() const;
  TD2DStatusBar* StatusBar() const;
  TD2DSteeringWheel* SteeringWheel() const;

  // Null when the run has none (the scene torn down); both are told
  // before the boat or the scene goes.
  void SetBoat(TBoat* Boat);
  void SetScene(TExtScene* Scene);
  void SetInstrumentPanel(TInstrumentPanel* Panel);
  void SetMooringMode(bool Value);
  // The boat's active lever or steering changed: the bar shows it.
  void ControlsChanged();
  // The bar hidden, the wheel stands on the view's bottom edge.
  void SetStatusBarVisible(bool Value);
  // 0 hidden, 1 large, 2 small.
  void SetSteeringWheelMode(int32_t Mode);
  // The places of the wheel and the bar while they show, for the head-up
  // texts to keep clear of.
  void AddHeadUpObstacles(std::vector<TOverlayRect>& Rects) const;
  // The stored units changed: the bar reads them again.
  void ReadUnitPreferences();

 private:
  struct TParts;
  std::unique_ptr<TParts> F;
};
