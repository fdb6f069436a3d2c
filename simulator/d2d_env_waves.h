// The waves page of the environment settings window: the wave mode, the
// two automatic wind waves (slope, development and the angle between them,
// with the length, height and period the wave model derives from the wind
// and the water depth) and the five given waves (height, length,
// direction, enabled, with each wave's period), ending in a live side view
// of the resulting water surface. The page edits the window's wave record
// in place (m, rad, s); heights and lengths are typed and shown in the
// user's depth unit.
//
// The preview: a line of 397 points over the chosen length of water, one
// pixel per point and the same scale up as across, moving at the waves'
// own periods in wall-clock time. A point is red where the summed wave
// number times elevation passes the record's Breaking threshold, black
// elsewhere; troughs (negative elevation) are never red. The line is
// clamped to the 80-pixel plot, so a high wave at a short scale shows as
// a flat-topped band instead of crossing the whole view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine3d/device/d2d_services.h"
#include "environment/environment_records.h"
#include "overlaygui/d2d_panel.h"

class TD2DCheckBox;
class TD2DEditBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DRadioButton;
class TD2DTrackBar;
struct TD2DGUIStyle;

inline constexpr int32_t kPreviewPoints = 397;
// The plot's height in pixels; the mean level lies at its middle.
inline constexpr int32_t kPreviewPlotHeight = 80;

class TD2DPanelEnvWaves : public TD2DPanel {
  KV_CLASS(TD2DPanelEnvWaves, TD2DPanel)
 public:
  // WaveParams: the window's record (not owned). Depth: the water depth
  // of the automatic waves, m.
  TD2DPanelEnvWaves(TD2DControl* Parent, TWaveRecord& WaveParams, float Depth, const TD2DGUIStyle& Style);
  ~TD2DPanelEnvWaves() override;

  // Binds the record and brings its values into the page's ranges.
  void SetWaveParams(TWaveRecord& WaveParams);
  // m/s; a change redraws the automatic waves.
  void SetWindSpeed(float Speed);
  // In user-defined mode, the five rows into the record's given waves.
  void ReadUserWaves();
  void UpdateTexts();
  void UpdateDisplay();
  // The five given waves of the default record.
  void DefaultsClick(TD2DControl* Sender, uint8_t Shift);
  void ModeClick(TD2DControl* Sender, uint8_t Shift);

  // The preview's vertices for a plot at screen (X, Y): two for the mean
  // level, then the 397 points of the line. Does nothing while the page
  // has no device objects.
  void BuildPreviewVertices(int32_t X, int32_t Y);
  void PreviewRender(TD2DControl* Sender, int32_t X, int32_t Y);
  const std::vector<Vertex2D>& PreviewVertices() const { return FVertices; }
  // Scale slider position 1 .. 10.
  void ScaleChange(TD2DControl* Sender);
  void BreakingChange(TD2DControl* Sender);

  void Simulate(const TSimInfo& SimInfo) override;
  void CreateDeviceObjects() override;
  void ReleaseDeviceObjects() override;

  TWaveRecord* WaveParams = nullptr;
  uint32_t DepthUnit = 0;
  float WaterDepth = 25.0f;  // m
  float WindSpeed = 0;       // m/s
  float L1 = 0, L2 = 0, H1 = 0, H2 = 0;  // m
  std::array<float, kWaveSlots> Periods{};  // s
  // Preview: the length of water shown (m), the height factor of the
  // scale (1 in metres, 3 in feet) and the waves' phases (rad, 0 .. 2π).
  float PreviewLength = 55.0f;
  float HeightFactor = 1.0f;
  std::array<float, kWaveSlots> Phases{};
  std::array<float, kPreviewPoints> HeightTable{};
  std::array<float, kPreviewPoints> SlopeTable{};

  TD2DRadioButton* NoneRadio = nullptr;
  TD2DRadioButton* AutomaticRadio = nullptr;
  TD2DRadioButton* UserRadio = nullptr;
  TD2DPanel* AutoPanel = nullptr;
  TD2DPanel* UserPanel = nullptr;
  // Automatic waves 1 and 2: slope and development sliders and texts,
  // their labels and the three result cells.
  std::array<TD2DTrackBar*, 2> SlopeSliders{}, DevSliders{};
  std::array<TD2DLabel*, 2> SlopeTexts{}, DevTexts{}, SlopeLabels{}, DevLabels{};
  std::array<std::array<TD2DLabel*, 3>, 2> ResultCells{};
  std::array<TD2DLabel*, 3> AutoTitles{};
  TD2DTrackBar* AngleSlider = nullptr;
  TD2DLabel* AngleText = nullptr;
  // The table of given waves.
  std::array<TD2DLabel*, 5> HeadLabels{};
  std::array<TD2DCheckBox*, kWaveSlots> ActiveBoxes{};
  std::array<TD2DEditBox*, kWaveSlots> HeightEdits{}, LengthEdits{}, DirectionEdits{};
  std::array<TD2DLabel*, kWaveSlots> HeightUnits{}, LengthUnits{}, PeriodTexts{}, DirectionUnits{};
  TD2DImageButton* DefaultsButton = nullptr;
  // The preview band: one transparent holder that moves between the two
  // panels, with the title bar, the plot and the sliders' band in it.
  TD2DPanel* PreviewBand = nullptr;
  TD2DPanel* PreviewPlot = nullptr;
  TD2DLabel* PreviewTitle = nullptr;
  TD2DLabel* HeightScaleText = nullptr;
  TD2DLabel* LengthText = nullptr;
  TD2DLabel* ScaleLabel = nullptr;
  TD2DLabel* BreakingLabel = nullptr;
  TD2DTrackBar* ScaleSlider = nullptr;
  TD2DTrackBar* BreakingSlider = nullptr;

 private:
  void PlaceSliderBehind(TD2DLabel* Label, TD2DTrackBar* Slider);
  void UpdatePreviewBand();
  std::vector<Vertex2D> FVertices;
};
