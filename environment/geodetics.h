// The program's side of the geodesy binding: starts the library's geodesy,
// keeps the two datums the program uses everywhere and a geographic
// reference on WGS 84, and turns an unknown datum code into an exception.
//
// Both programs call GeodeticsInit once at start-up, before any scenery is
// read; the handles belong to the library for the life of the process and
// are never freed.
#pragma once

#include <string>

#include "kvlib/geodesy/geodesy.h"
#include "kvlib/core/interfaced.h"
#include "platform/core/exceptions.h"

// A geodesy failure with the library's error code (3: unknown datum code).
class EGeodeticsError : public Exception {
 public:
  EGeodeticsError(int Code, std::string Message) : Exception(std::move(Message)), FCode(Code) {}
  int Code() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "EGeodeticsError"; }

 private:
  int FCode;
};

// The calibration objects of the library as the program uses them: the
// first operation copies another calibration, Calibrate2 is the two-point
// calibration.
using IGeodeticCalibration = kvlib::IGeodeticCalibration;
// {8B3E61C4-5A0F-4D2B-9E17-3C6A0D42F5B8}
inline constexpr kvlib::TGUID IID_IGeodeticCalibration = {
    0x8B3E61C4, 0x5A0F, 0x4D2B, {0x9E, 0x17, 0x3C, 0x6A, 0x0D, 0x42, 0xF5, 0xB8}};

// Starts the library's geodesy and makes the WGS 84 ("WGE") and Dutch RD
// ("RD-OLD") handles and the WGS 84 geographic reference. A second call
// does nothing. Raises EGeodeticsError when a datum is missing, which stops
// the start-up.
void GeodeticsInit();
bool GeodeticsInitialised() noexcept;

// Raise EGeodeticsError (code 1) before GeodeticsInit.
const kvlib::SGeodeticDatum* WGS84Datum();
const kvlib::SGeodeticDatum* RDDatum();
const kvlib::SGeodeticRef& WGS84GeoRef();

// The datum of a library code; raises EGeodeticsError (code 3)
// "GeodeticDatumCreateSafe: Unknown datum code "XYZ"".
const kvlib::SGeodeticDatum* GeodeticDatumCreateSafe(const std::string& Code);

// A fresh, uncalibrated calibration object; the caller owns its one
// reference and releases it.
IGeodeticCalibration* CreateGeodeticCalibration();
