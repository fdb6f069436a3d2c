// TD2DStatusBar: the strip across the bottom of the 3D view. It shows the
// active camera's field of view and its tracker's angles and distance, the
// own boat's rudder angle with a moving red marker, the scene's local time
// of day, and four state icons (engine ignition, bottom contact, mooring
// lines, mooring mode); its three buttons (view the own boat, mooring
// mode, steering-wheel mode) raise events that the simulator window
// answers.
//
// The bar is a caption-less form 30 pixels high spanning its parent's
// width at the bottom edge; its borders, pictures and button states are
// cut from one image ("statusbar.tga", 256 × 128). The fixed pictures are
// the rectangles below; the borders and the button states are this
// program's own layout (kStatusBar... constants), which the generated
// image follows. Values refresh every frame and on every setter.
//
// In run mode 2 (replay) the bar has playback controls in place of the
// values, icons, mooring and wheel buttons: to the start, reverse, pause,
// forward, to the end, the position in the replayed range and the speed.
// They drive the simulation clock; the boats replay from it. The simulator
// window's own runs never use mode 2: a caller that offers replay makes
// the bar in that mode and sets ReplayActive, ReplayStart and ReplayEnd
// before the run starts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_gui_style.h"

class TBoat;
class TCtrlBorder;
class TD2DLabel;
class TD2DPanel;
class TD2DTrackBar;
class TExtScene;
class TInstrumentPanel;
class TSimClock;
class TSimLoop;

// The pictures of the status-bar image, pixels (left, top, right, bottom).
namespace StatusBarPictures {
inline constexpr TD2DRect ControlDefault{140, 100, 168, 118};
inline constexpr TD2DRect ControlOneEngine{84, 100, 112, 118};
// Also the second and fourth further controls.
inline constexpr TD2DRect ControlTwoEngines{84, 81, 112, 99};
// The first, third and fifth further controls.
inline constexpr TD2DRect ControlFurther{112, 100, 140, 118};
inline constexpr TD2DRect ControlRudder1{28, 81, 56, 99};
inline constexpr TD2DRect ControlRudder2{56, 81, 84, 99};
inline constexpr TD2DRect ControlLast{28, 100, 56, 118};
inline constexpr TD2DRect Icon1On{167, 0, 178, 11}, Icon1Off{167, 11, 178, 22};
inline constexpr TD2DRect Icon2On{156, 0, 167, 11}, Icon2Off{156, 11, 167, 22};
inline constexpr TD2DRect Icon2bOn{198, 51, 213, 66}, Icon2bOff{168, 51, 183, 66};
inline constexpr TD2DRect Icon3On{145, 0, 156, 11}, Icon3Off{145, 11, 156, 22};
inline constexpr TD2DRect Icon3bOn{83, 51, 98, 66}, Icon3bOff{153, 51, 168, 66};

// This program's layout of the rest of the image. The bar's border: a
// 30-pixel strip, left and right caps with a stretched middle.
inline constexpr TD2DRect BarLeft{0, 0, 4, 30}, BarMiddle{4, 0, 136, 30}, BarRight{136, 0, 140, 30};
// The value panels' frame: a 24 × 24 square cut into 3-pixel edges.
inline constexpr TD2DRect PanelFrame{0, 32, 24, 56};
inline constexpr int32_t PanelEdge = 3;
// The buttons' state pictures, 20 × 20: button b (0 boat, 1 mooring,
// 2 wheel) in row b, the states disabled, pressed, hot and normal in
// columns 0 to 3, from (176, 68).
inline constexpr int32_t ButtonSize = 20, ButtonsLeft = 176, ButtonsTop = 68;
inline constexpr TD2DRect ButtonState(int32_t Button, int32_t State) {
  return {ButtonsLeft + ButtonSize * State, ButtonsTop + ButtonSize * Button,
          ButtonsLeft + ButtonSize * (State + 1), ButtonsTop + ButtonSize * (Button + 1)};
}

// The replay buttons (17 × 17): the faces of the eight states (the up
// states disabled, pressed, hot, normal from (0, 60), the down states
// from (180, 0)) under one glyph per button (11 × 11: enabled from
// (180, 20), disabled from (180, 32)); buttons 0 to 4 are to the start,
// reverse, pause, forward and to the end. The track bars' thumbs show the
// up faces.
inline constexpr int32_t ReplayButtonSize = 17, ReplayGlyphSize = 11;
inline constexpr TD2DRect ReplayFace(int32_t State) {
  return State < 4 ? TD2DRect{ReplayButtonSize * State, 60, ReplayButtonSize * (State + 1), 60 + ReplayButtonSize}
                   : TD2DRect{180 + ReplayButtonSize * (State - 4), 0, 180 + ReplayButtonSize * (State - 3),
                              ReplayButtonSize};
}
inline constexpr TD2DRect ReplayGlyph(int32_t Button, bool Enabled) {
  const int32_t top = Enabled ? 20 : 32;
  return {180 + ReplayGlyphSize * Button, top, 180 + ReplayGlyphSize * (Button + 1), top + ReplayGlyphSize};
}
}  // namespace StatusBarPictures

// The replay speeds of the speed bar's seven positions.
inline constexpr float kReplaySpeeds[7] = {0.1f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 10.0f};

// Pixels: the bar's height.
inline constexpr int32_t kStatusBarHeight = 30;

// The time of day of a date-time (days) written with a time picture of
// the runtime's format ("h", "hh", "n", "nn", "s", "ss", "ampm"; other
// characters as they are, text in double quotes literal).
std::string TimeOfDayText(double DateTime, const std::string& Picture, const std::string& AM = "AM",
                          const std::string& PM = "PM");

class TD2DStatusBar : public TD2DForm {
  KV_CLASS(TD2DStatusBar, TD2DForm)
 public:
  // Mode: the simulator window's run mode (0 single user, 1 multiplayer,
  // 3 demonstration, 2 replay); FadeMode: the user data of the fade-in
  // that a replay's restart at its start shows.
  // Style gives the labels' font and colour; TextureFile names the
  // status-bar image.
  TD2DStatusBar(TSimLoop* SimLoop, int32_t FadeMode, const TD2DGUIStyle& Style, const std::string& TextureFile,
                uint8_t Mode, TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DStatusBar() override;

  // Each setter does nothing when the value is unchanged and refreshes
  // the bar otherwise; the boat and the scene also choose the control-mode
  // picture again.
  void SetBoat(TBoat* Value);
  TBoat* Boat() const noexcept { return FBoat; }
  void SetInstrumentPanel(TInstrumentPanel* Value);
  TInstrumentPanel* InstrumentPanel() const noexcept { return FInstrumentPanel; }
  void SetScene(TExtScene* Value);
  TExtScene* Scene() const noexcept { return FScene; }
  void SetMooringMode(bool Value);
  bool MooringMode() const noexcept { return FMooringMode; }
  uint8_t Mode() const noexcept { return FMode; }
  int32_t FadeMode() const noexcept { return FFadeMode; }

  // The values again: labels, icons and the marker.
  void RefreshValues();
  // The camera's distance shows in the user's unit of short lengths (the
  // depth unit: metres, feet or fathoms), read from the stored unit
  // preferences at creation and again here (after the units window's OK).
  void ReadUnitPreferences();
  uint32_t LengthUnit() const noexcept { return FLengthUnit; }
  // The control-mode picture from the boat's active input controllers
  // (also when the window changes the boat's input assignment).
  void SelectControlMode();

  // ---- what the bar shows (for its users and tests)
  const std::string& FieldOfViewText() const;
  const std::string& PitchText() const;
  const std::string& YawText() const;
  const std::string& DistanceText() const;
  const std::string& RudderText() const;
  const std::string& TimeText() const;
  const TD2DRect& ControlModePicture() const;
  const TD2DRect& IgnitionIcon() const;
  const TD2DRect& BottomContactIcon() const;
  const TD2DRect& MooringLinesIcon() const;
  const TD2DRect& MooringModeIcon() const;
  // The marker's x in the bar (pixels) and the panel it is drawn in.
  int32_t MarkerX() const;
  TD2DPanel* MarkerPanel() const noexcept { return FMarkerPanel; }
  TD2DImageButton* BoatButton() const noexcept { return FBoatButton; }
  TD2DImageButton* MooringButton() const noexcept { return FMooringButton; }
  TD2DImageButton* WheelButton() const noexcept { return FWheelButton; }
  // The bar's own border and its panels' border (owned).
  TCtrlBorder* BarBorder() const noexcept { return FBarBorder.get(); }
  TCtrlBorder* PanelBorder() const noexcept { return FPanelBorder.get(); }

  // Moves the bar to the bottom of its parent at the parent's width and
  // lays the controls out.
  void PlaceAtBottom();
  void CreateDeviceObjects() override;
  void Simulate(const TSimInfo& SimInfo) override;

  // ---- replay (mode 2)
  // The replayed range of simulated time, s; the controls act only while
  // ReplayActive and the range is finite and not empty.
  bool ReplayActive = false;
  double ReplayStart = 0, ReplayEnd = 0;
  // The speed bar's factor, 0.1 to 10.
  float Speed() const noexcept { return FSpeed; }
  // The clock the replay controls drive and the time shows: the loop's
  // environment clock, else the scene's; none without either.
  TSimClock* Clock() const;
  TD2DImageButton* ToStartButton() const noexcept { return FToStart; }
  TD2DImageButton* ToEndButton() const noexcept { return FToEnd; }
  TD2DStateButton* ReverseButton() const noexcept { return FReverse; }
  TD2DStateButton* PauseButton() const noexcept { return FPause; }
  TD2DStateButton* ForwardButton() const noexcept { return FForward; }
  TD2DTrackBar* PositionBar() const noexcept { return FPositionBar; }
  TD2DTrackBar* SpeedBar() const noexcept { return FSpeedBar; }

  TD2DNotifyEvent OnBoatButtonClick;
  TD2DNotifyEvent OnMooringButtonClick;
  TD2DNotifyEvent OnWheelButtonClick;
  TD2DNotifyEvent OnReplayTimeChanged;

 private:
  void BuildControls(const TD2DGUIStyle& Style);
  void BuildValueControls(const TLabelStyle& Label, const TPanelStyle& Panel);
  void BuildReplayControls(const TPanelStyle& Panel);
  bool ReplayRunning() const;
  void SimulateReplay();
  void ReplayTimeChanged();
  // Pause, reverse or forward down (the other two up) and the clock's
  // factor 0, −Speed or Speed.
  void Play(TD2DStateButton* Button);
  void JumpTo(double Time);
  void Layout();
  // The rudder label's and the marker's angle (rad), false without one.
  bool RudderAngle(double& Angle) const;
  void RefreshBoatValues();
  void RefreshCamera();
  void PaintMarker(int32_t X, int32_t Y);

  TSimLoop* FSimLoop;
  int32_t FFadeMode;
  uint8_t FMode;
  std::string FTextureFile;
  TBoat* FBoat = nullptr;
  TInstrumentPanel* FInstrumentPanel = nullptr;
  TExtScene* FScene = nullptr;
  bool FMooringMode = false;
  std::unique_ptr<TCtrlBorder> FBarBorder, FPanelBorder;
  // The seven value panels, then the panel of the time and the boat
  // button (children of the bar, freed with it).
  std::array<TD2DPanel*, 8> FPanels{};
  TD2DPanel* FControlMode = nullptr;
  TD2DPanel* FIgnition = nullptr;
  TD2DPanel* FBottomContact = nullptr;
  TD2DPanel* FMooringLines = nullptr;
  TD2DPanel* FMooringModeIcon = nullptr;
  TD2DPanel* FMarkerPanel = nullptr;
  TD2DLabel* FFieldOfView = nullptr;
  TD2DLabel* FPitch = nullptr;
  TD2DLabel* FYaw = nullptr;
  TD2DLabel* FDistance = nullptr;
  TD2DLabel* FRudder = nullptr;
  TD2DLabel* FTime = nullptr;
  TD2DImageButton* FBoatButton = nullptr;
  TD2DImageButton* FMooringButton = nullptr;
  TD2DImageButton* FWheelButton = nullptr;
  double FMarkerAngle = 0;
  uint32_t FLengthUnit = 0x6800B;
  // Replay mode's panel and controls (children of the bar).
  TD2DPanel* FReplayPanel = nullptr;
  TD2DImageButton* FToStart = nullptr;
  TD2DImageButton* FToEnd = nullptr;
  TD2DStateButton* FReverse = nullptr;
  TD2DStateButton* FPause = nullptr;
  TD2DStateButton* FForward = nullptr;
  TD2DTrackBar* FPositionBar = nullptr;
  TD2DTrackBar* FSpeedBar = nullptr;
  float FSpeed = 1.0f;
};
