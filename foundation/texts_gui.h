// Labels of the simulator's configuration and in-view windows.

#pragma once

#include <span>
#include <string_view>

#include "foundation/lang.h"

namespace StrGUI {

// Units of measure window.
extern const TLangText Units;  // "Units"
extern const TLangText UnitsMetric;  // "Metric"
extern const TLangText UnitsNautical;  // "Nautical"
extern const TLangText UnitsNauticalUS;  // "Nautical US"
extern const TLangText UnitsUS;  // "US"
extern const TLangText Distance;  // "Distance"
extern const TLangText Depth;  // "Depth"
extern const TLangText Velocity;  // "Velocity"
extern const TLangText Temperature;  // "Temperature"
extern const TLangText Mass;  // "Mass"
extern const TLangText Volume;  // "Volume"
extern const TLangText UnitMeters;  // "m (meters)"
extern const TLangText UnitKilometers;  // "km (kilometers)"
extern const TLangText UnitNauticalMiles;  // "nm (nautical miles)"
extern const TLangText UnitStatuteMiles;  // "mi (statute miles)"
extern const TLangText UnitFeet;  // "ft (feet)"
extern const TLangText UnitMetersPerSecond;  // "m/s (meters per second)"
extern const TLangText UnitKilometersPerHour;  // "km/h (kilometers per hour)"
extern const TLangText UnitKnots;  // "kn (knots)"
extern const TLangText UnitMilesPerHour;  // "mph (miles per hour)"
extern const TLangText UnitCelsius;  // "°C (degrees Celsius)"
extern const TLangText UnitFahrenheit;  // "°F (degrees Fahrenheit)"
extern const TLangText UnitKilograms;  // "kg (kilograms)"
extern const TLangText UnitPounds;  // "lb (pounds)"
extern const TLangText UnitLitres;  // "l (litres)"
extern const TLangText UnitUSGallons;  // "gal (US gallons)"

// Performance window.
extern const TLangText Performance;  // "Performance"
extern const TLangText Fast;  // "Fast"
extern const TLangText HighestQuality;  // "Highest quality"
extern const TLangText SceneryResolution;  // "Scenery resolution"
extern const TLangText SprayResolution;  // "Spray resolution"
extern const TLangText WaterResolution;  // "Water resolution"
extern const TLangText TextureMipmapFilter;  // "Texture mipmap filter"
extern const TLangText Defaults;  // "Defaults"
extern const TLangText ObjectDetail;  // "Object detail"

// Configuration window.
extern const TLangText Configuration;  // "Configuration"
extern const TLangText Control;  // "Control"
extern const TLangText Display;  // "Display"
extern const TLangText GraphicsAdapter;  // "Graphics Adapter"
extern const TLangText DisplayMode;  // "Display mode"
extern const TLangText Windowed;  // "Windowed"
extern const TLangText Joystick;  // "Joystick"
extern const TLangText NoJoystick;  // "No joystick"
extern const TLangText ReverseXAxis;  // "Reverse X-as"
extern const TLangText Language;  // "Language"

// Situations.
extern const TLangText Situation;  // "Situation"
extern const TLangText LoadSituation;  // "Load Situation"
extern const TLangText SaveSituation;  // "Save Situation"
extern const TLangText LastSituation;  // "Last situation"
extern const TLangText NoBoat;  // "No boat"
extern const TLangText NoScenery;  // "No scenery"
extern const TLangText SelectDemo;  // "Select Demo"
extern const TLangText InvalidFilename;  // "Invalid filename."
extern const TLangText SituationExistsQuery;  // "This situation already exists. Do you want to replace it?"
extern const TLangText DeleteQuery;  // "Do you want to delete %s?"

// Date and time.
extern const TLangText Date;  // "Date"
extern const TLangText Time;  // "Time"
extern const TLangText DateAndTime;  // "Date && Time"
extern const TLangText SimulationDate;  // "Simulation date"
extern const TLangText SimulationTime;  // "Simulation time"
extern const TLangText SystemTime;  // "System time"
extern const TLangText Fixed;  // "Fixed"
extern const TLangText UserDefined;  // "User-defined"
extern const TLangText Year;  // "Year"

// Environment windows.
extern const TLangText EnvironmentSettings;  // "Environment settings"
extern const TLangText Atmosphere;  // "Atmosphere"
extern const TLangText Water;  // "Water"
extern const TLangText Waves;  // "Waves"
extern const TLangText Wind;  // "Wind"
extern const TLangText Current;  // "Current"
extern const TLangText Speed;  // "Speed"
extern const TLangText Direction;  // "Direction"
extern const TLangText Variation;  // "Variation:"
extern const TLangText VisualWind;  // "Visual wind"
extern const TLangText Height;  // "Height"
extern const TLangText Period;  // "Period"
extern const TLangText Length;  // "Length"
extern const TLangText Wave;  // "Wave"
extern const TLangText Breaking;  // "Breaking"
extern const TLangText PreviewWaves;  // "Preview waves"
extern const TLangText Scale;  // "Scale"
extern const TLangText Angle;  // "Angle"
extern const TLangText Automatic;  // "Automatic"
extern const TLangText Development;  // "Development"
extern const TLangText Enabled;  // "Enabled"
extern const TLangText None;  // "None"
extern const TLangText SlopeHeightLength;  // "Slope (height/length)"
extern const TLangText Air;  // "Air"
extern const TLangText Altitude;  // "Altitude"
extern const TLangText Pressure;  // "Pressure"
extern const TLangText Visibility;  // "Visibility"
extern const TLangText Clouds;  // "Clouds"
extern const TLangText Cloud;  // "Cloud"
extern const TLangText CloudType;  // "Cloud Type"
extern const TLangText Layer;  // "Layer"

// Camera options window.
extern const TLangText CameraOptions;  // "Camera Options"
extern const TLangText CameraDistance;  // "Distance"
extern const TLangText Horizontal;  // "Horizontal"
extern const TLangText Vertical;  // "Vertical"
extern const TLangText Rotation;  // "Rotation"
extern const TLangText Zoom;  // "Zoom"


// Every row of the table, in the order above.
std::span<const TLangText* const> Rows();
}  // namespace StrGUI
