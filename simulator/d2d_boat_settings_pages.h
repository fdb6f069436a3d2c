// The three pages of the boat settings window, each an overlay panel made
// with the current values in SI units (kilograms, metres per second) and
// shown in the user's units of measure: the extra load (mass and place on
// board), the options (the mooring speed limit and the turning sense of up
// to two screws) and the crew (who is on board, each member's mass factor,
// activity and range). The window reads them back on OK; the pages store
// nothing themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kvlib/units/units.h"
#include "overlaygui/d2d_panel.h"
#include "simulator/boat_sim.h"

class TD2DEditBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DListView;
class TD2DRadioButton;
class TD2DTrackBar;
struct TD2DGUIStyle;

// The crew page holds at most this many members.
inline constexpr int32_t kMaxCrewMembers = 12;
using TCrewArray = std::array<TCrewMemberSettings, kMaxCrewMembers>;

// The unit the user chose when it converts to and from SI (the stored code
// may be anything), else the SI unit.
uint32_t UsableUnit(uint32_t Code, uint32_t SIUnit);

// A typed number of an edit box: its value, or Fallback when the text is
// not a number or does not fit a 32-bit float.
float EditBoxNumber(TD2DEditBox* Edit, float Fallback);

class TD2DPanelBoatLoad : public TD2DPanel {
  KV_CLASS(TD2DPanelBoatLoad, TD2DPanel)
 public:
  // LoadMass in kg; LoadPosition: along, across and up, fractions 0..1.
  TD2DPanelBoatLoad(TD2DControl* Parent, float LoadMass, const float (&LoadPosition)[3],
                    const TD2DGUIStyle& Style);
  // Both pictures show their parts of FileName.
  void SetBoatImage(const std::string& FileName);
  // Every bar to the middle of the boat, the mass to 0.
  void DefaultsClick(TD2DControl* Sender, uint8_t Shift);
  // A negative mass (or one that is not a number) becomes 0 at once; any
  // other is written back formatted.
  void MassChange(TD2DControl* Sender);
  void UpdateTexts();

  TD2DImageButton* DefaultsButton = nullptr;
  TD2DEditBox* MassEdit = nullptr;
  TD2DPanel* TopViewPanel = nullptr;
  TD2DPanel* SideViewPanel = nullptr;
  TD2DLabel* MassLabel = nullptr;
  TD2DLabel* MassUnitLabel = nullptr;
  TD2DLabel* PositionLabel = nullptr;
  TD2DTrackBar* LongitudinalBar = nullptr;
  TD2DTrackBar* LateralBar = nullptr;
  TD2DTrackBar* VerticalBar = nullptr;
  uint32_t MassUnit = kvlib::ucKilogram;
  float LoadMass = 0;
  float LoadPosition[3] = {0.5f, 0.5f, 0.5f};
};

class TD2DPanelBoatOptions : public TD2DPanel {
  KV_CLASS(TD2DPanelBoatOptions, TD2DPanel)
 public:
  // ScrewDir: 1 left, -1 right, anything else hides that screw's group.
  TD2DPanelBoatOptions(TD2DControl* Parent, float MaxMoorSpeed, int32_t ScrewDir1, int32_t ScrewDir2,
                       const TD2DGUIStyle& Style);
  // 0.5 m/s, screw 1 left and screw 2 right (also when hidden).
  void DefaultsClick(TD2DControl* Sender, uint8_t Shift);
  void UpdateTexts();

  TD2DImageButton* DefaultsButton = nullptr;
  TD2DEditBox* MoorSpeedEdit = nullptr;
  TD2DLabel* MoorSpeedLabel = nullptr;
  TD2DLabel* MoorSpeedUnitLabel = nullptr;
  std::array<TD2DPanel*, 2> ScrewFrames{};
  std::array<TD2DLabel*, 2> ScrewTitles{};
  TD2DRadioButton* Screw1LeftRadio = nullptr;
  TD2DRadioButton* Screw1RightRadio = nullptr;
  TD2DRadioButton* Screw2LeftRadio = nullptr;
  TD2DRadioButton* Screw2RightRadio = nullptr;
  uint32_t VelocityUnit = kvlib::ucMetrePerSecond;
  float MaxMoorSpeed = 0.5f;
};

class TD2DPanelBoatCrew : public TD2DPanel {
  KV_CLASS(TD2DPanelBoatCrew, TD2DPanel)
 public:
  // CrewCount is limited to 0..12.
  TD2DPanelBoatCrew(TD2DControl* Parent, int32_t CrewCount, const TCrewArray& Crew, const TD2DGUIStyle& Style);
  // The row's member is on board when its box is checked or it is the
  // first; the box shows that, and the row its texts.
  void UpdateRow(int32_t Row);
  // The selected member on the three sliders and their labels.
  void UpdateSliders();
  // A slider moved: the selected member takes all three values.
  void SliderChange(TD2DControl* Sender);
  // Mass, as in the list: the member's mass times its factor in the
  // user's unit, rounded, with the unit text.
  std::string MassText(const TCrewMemberSettings& Member) const;
  void UpdateTexts();

  TD2DListView* CrewList = nullptr;
  TD2DPanel* SliderFrame = nullptr;
  TD2DTrackBar* MassBar = nullptr;
  TD2DTrackBar* ActivityBar = nullptr;
  TD2DTrackBar* RangeBar = nullptr;
  std::array<TD2DLabel*, 3> NameLabels{};
  std::array<TD2DLabel*, 3> ValueLabels{};
  uint32_t MassUnit = kvlib::ucKilogram;
  std::string MassUnitText;
  int32_t CrewCount = 0;
  TCrewArray Crew{};

 private:
  bool FUpdating = false;
};
