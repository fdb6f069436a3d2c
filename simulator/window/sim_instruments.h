// TSimInstruments: the simulator window's instruments. It fills the
// instrument skin from "instruments.tga" of the interface folder, creates
// the panel of the eleven instruments on the view's overlay desktop, binds
// the own boat (a new dashboard for each new boat, then the boat, then the
// boat's feed) and the scenery, hands the panel the user's units, keeps
// the instruments in the situation file, cycles the boat's lights from the
// dashboard's lights button and shows and hides the instruments with the
// keys 1 to 9 and 0.
//
// Kept in a file of its own that the window calls: the overlay's headers
// and the view's name the same modifier constants. Make it once the
// desktop exists and free it before the desktop goes (the panel frees its
// instruments itself) and before the boat it is bound to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBoat;
class TBoatList;
class TBuoy;
class TCamera;
class TCtrlBorder;
class TD2DDesktop;
class TDirectInput;
class TDirectInputAction;
class TEngineInstr;
class TExtScene;
class TInstrumentPanel;
class TKorvaalIniFile;
class TObject;
class TScenery;
struct TSimInfo;
struct TD2DInstrumentStyle;
struct TPlacedBuoy;
struct TOverlayRect;

// Scan codes of the keys 1 to 9 and 0 (the instruments menu's shortcuts).
inline constexpr uint16_t kKeyInstrument1 = 0x02, kKeyInstrument0 = 0x0B;

class TSimInstruments {
 public:
  // InterfaceFolder holds "instruments.tga", the dashboard images, the
  // instrument sounds and "EmptyChart.bmp"; it ends with a delimiter.
  // Input, when given, gets the instrument keys.
  TSimInstruments(TD2DDesktop& Desktop, TExtScene* Environment, TDirectInput* Input,
                  const std::string& InterfaceFolder);
  ~TSimInstruments();
  TSimInstruments(const TSimInstruments&) = delete;
  TSimInstruments& operator=(const TSimInstruments&) = delete;

  TInstrumentPanel& Panel() const noexcept { return *FPanel; }
  TD2DDesktop& Desktop() const noexcept { return FDesktop; }
  const TD2DInstrumentStyle& Style() const noexcept { return *FStyle; }
  // The present dashboard; it is replaced for every new boat, so ask
  // again rather than keep it.
  TEngineInstr* Dashboard() const;
  // The places of the instruments and the dashboard on the desktop, for
  // the head-up texts to keep clear of.
  void AddHeadUpObstacles(std::vector<TOverlayRect>& Rects) const;

  // The own boat, or null when it went. A boat other than the bound one
  // gets its own dashboard (at the old one's place), is bound, and feeds
  // the panel; the boat that is left stops feeding it. The dashboard is on
  // the desktop only while the boat has a propulsion unit: a boat without
  // (a sailing boat) or no boat at all takes it off.
  void SetBoat(TBoat* Boat);
  TBoat* Boat() const noexcept { return FBoat; }
  void SetScenery(TScenery* Scenery);
  // Every instrument starts its simulation again and resets.
  void Restart(const TSimInfo& SimInfo);
  // The chart's links to the run: the boats it draws, whether the run is
  // a session's (its buoys are the session's), where the pointer is in
  // the desktop's pixels, and where a chart that cannot be read is told.
  // The chart's place-boat tool moves the bound boat.
  void HookChart(TBoatList* Boats, bool Multiplayer, std::function<bool(int32_t& X, int32_t& Y)> Cursor,
                 std::function<void(const std::string& Message)> OnError);
  // The chart's buoys: their files' and icons' folder and where a buoy
  // that cannot be made is told; a buoy placed in the scene (kind 0..3;
  // the scene keeps owning it) and the listed buoys' kinds and present
  // positions.
  // The chart's camera tool: a new camera at a scene point, whether a
  // camera is shown and may be moved, a camera moved to a scene point.
  void HookCameras(std::function<void(double X, double Y)> Add, std::function<bool(TCamera* Camera)> Movable,
                   std::function<void(TCamera* Camera, double X, double Y)> Move);
  void HookBuoys(const std::string& Folder, std::function<void(const std::string& Message)> OnError);
  void AddBuoy(int32_t Kind, TBuoy* Buoy);
  std::vector<TPlacedBuoy> PlacedBuoys() const;
  // The user's six display units from the registry.
  void ReadDisplayUnits();
  // The desktop takes the device's back-buffer size, or before the device
  // has one the view's size (Width × Height), so that the instruments a
  // situation places are not pulled back onto a desktop of another size.
  void FitDesktop(int32_t Width, int32_t Height);
  void LoadSettings(TKorvaalIniFile& Ini);
  // Flag: true only in the ordinary run mode.
  void SaveSettings(TKorvaalIniFile& Ini, bool Flag);
  // Shows a hidden instrument and hides a shown one; Index 0..10.
  void ToggleInstrument(int32_t Index);
  bool InstrumentVisible(int32_t Index) const;
  // The instrument the key Key (a scan code) toggles, or -1: keys 1 to 9
  // the autopilot to the meteo, 0 the vector.
  static int32_t InstrumentOfKey(uint16_t Key) noexcept;

  // The boat's light groups that are on after the lights button, as a bit
  // set (group 0 in bit 0); a session run sends it to the session.
  std::function<void(uint8_t ActiveGroups)> OnLightsChanged;
  // The chart's place-boat tool: asked before the own boat moves (empty:
  // it may), told after it moved.
  std::function<bool()> MayPlaceBoat;
  std::function<void()> OnBoatPlaced;

 private:
  void DashboardLights();
  void InstrumentKey(TObject* Sender);
  void HookDashboard();

  TD2DDesktop& FDesktop;
  std::vector<std::unique_ptr<TCtrlBorder>> FBorders;
  std::unique_ptr<TD2DInstrumentStyle> FStyle;
  std::unique_ptr<TInstrumentPanel> FPanel;
  TBoat* FBoat = nullptr;
  std::vector<TDirectInputAction*> FKeys;
};

// Switches the boat's light groups one step on: every lit group goes out;
// then, when none was lit, the first goes on, otherwise the one after the
// lowest-numbered lit one (none after the last). Answers the lit groups
// as a bit set.
uint8_t CycleLightGroups(TBoat& Boat);
