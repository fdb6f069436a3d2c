// The instruments the panel creates besides the engine dashboards, each in
// a file of its own, gathered here for the panel.
#pragma once

#include "instruments/autopilot.h"
#include "instruments/chart_viewer.h"
#include "instruments/clock.h"
#include "instruments/compass.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/log.h"
#include "instruments/meteo.h"
#include "instruments/vector.h"
