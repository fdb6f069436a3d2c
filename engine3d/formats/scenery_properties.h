// The properties of scenery files: what the object text parser does with a
// property line of an object whose class is exactly TScenery.
//
// Plain values go to the scenery's published properties by name (through
// the property tables, so the scenery class needs nothing of this reader);
// everything else goes through ISceneryReadTarget, which the scenery class
// implements: buoys and placed objects, the default boat position, the
// terrain's geodetic reference, the chart calibration, the thumbnail and
// the patch height lists.
//
// The geodetic properties use the datum named last before them in the
// file ("DEMRef.DatumName" or "ChartCalibration.Ref.DatumName"); an
// unknown datum name, a geodetic value with no datum named before it and a
// calibration that the geodesy library refuses raise ERTTIError.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/formats/object_text_parser.h"
#include "foundation/math_types.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/geodesy/geodetic_ref.h"

class TD3DFrame;
class TSingleList;
class TStream;

// What the scenery file reader needs of a scenery besides its published
// properties.
class ISceneryReadTarget {
 public:
  // Default start position of boats, scene metres.
  virtual void SetDefaultBoatPos(double X, double Y) = 0;
  // Default start heading, radians.
  virtual void SetDefaultBoatRz(float Value) = 0;
  // The geodetic reference of the terrain model (a scene reference).
  virtual void SetDEMRef(const kvlib::SGeodeticRef& Ref) = 0;
  // A buoy from the file of that name in the scenery's buoy folder, at
  // Position (scene metres).
  virtual void AddBuoy(const std::string& FileName, const TCoord3DDbl& Position) = 0;
  // A placed 3D object from the file of that name with its local matrix.
  virtual void AddObject(const std::string& FileName, const std::string& Description,
                         const TD3DMatrixDbl& Matrix) = 0;
  // The maximum and minimum height of each terrain patch; the scenery
  // takes over the list.
  virtual void SetPatchMaxList(TSingleList* List) = 0;
  virtual void SetPatchMinList(TSingleList* List) = 0;
  // The calibration object of the scenery's chart, held by the scenery.
  virtual kvlib::IGeodeticCalibration* GetChartCalibration() = 0;
  // The thumbnail bitmap loads itself from Stream (its streamed data
  // without the 32-bit length prefix).
  virtual void LoadThumbnail(TStream& Stream) = 0;
  // After the scenery's object was read: build the terrain.
  virtual void RebuildTerrain() = 0;

 protected:
  ~ISceneryReadTarget() = default;
};

// One item of the height colour lists (HeightColors, HeightColorsChart),
// as the scenery's list stores it; the flag and the colour are the
// scenery's to interpret.
struct THeightColorItem {
  float Height;
  bool Flag;
  float Color[4];
};
static_assert(sizeof(THeightColorItem) == 24);

// Reads the value of property Name at the cursor and applies it to
// Scenery. Raises ERTTIError for syntax errors and unknown names.
void SetSceneryProperty(TD3DFrame& Scenery, const std::string& Name, TObjectTextRead& Read);
