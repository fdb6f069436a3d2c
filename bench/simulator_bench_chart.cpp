// The simulator frame benchmark's chart with a full track.
#include <cmath>

#include "instruments/chart_viewer.h"
#include "instruments/instrument_panel.h"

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
