// The simulator frame benchmark's chart with a full track, and the desktop's
// controls apart from the instruments.
#include <algorithm>
#include <cmath>
#include <vector>

#include "instruments/chart_viewer.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_desktop.h"

// Rings of 150 to 400 m round (X, Y), a point every 5 m as the boat lays
// them, most of them in the chart's view.
void FillChartTrack(TInstrumentPanel& Panel, double X, double Y) {
  TDXChartViewer* chart = Panel.Chart();
  double angle = 0;
  for (int32_t i = 0; i < ChartTrackMax; ++i) {
    const double radius = 150 + 250.0 * i / ChartTrackMax;
    angle += 5 / radius;
    const TCoord2DDbl scene{X + radius * std::cos(angle), Y + radius * std::sin(angle)};
    chart->AddTrackPoint({}, scene, chart->SceneToImage(scene.x, scene.y));
  }
}

// The controls on Desktop that show now, less the panel's instruments.
std::vector<TD2DControl*> ShownControlsButInstruments(TD2DDesktop& Desktop, const TInstrumentPanel* Panel) {
  std::vector<TD2DControl*> shown;
  for (int32_t i = 0; i < Desktop.ChildCount(); ++i) {
    auto* c = dynamic_cast<TD2DControl*>(Desktop.GetChild(i));
    if (!c || !c->Visible()) continue;
    if (Panel && std::find(Panel->Instruments.begin(), Panel->Instruments.end(), c) != Panel->Instruments.end())
      continue;
    shown.push_back(c);
  }
  return shown;
}

void SetControlsVisible(const std::vector<TD2DControl*>& Controls, bool Visible) {
  for (TD2DControl* c : Controls) c->SetVisible(Visible);
}
