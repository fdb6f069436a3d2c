// The readout instruments' texts on the recording device: each page sends
// the texts of one font together, so that the overlay draws each font's
// texts at once and sets up the text state once a font, whatever order the
// values take on the face.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/device_test_support.h"
#include "instruments/clock.h"
#include "instruments/compass.h"
#include "instruments/echo_sounder.h"
#include "instruments/gps.h"
#include "instruments/log.h"
#include "kvlib/units/units.h"

namespace {

const std::string Content = std::string(KV_SOURCE_DIR) + "/content/resource/";

struct TTextCase {
  const char* Name;
  std::function<std::unique_ptr<TD2DInstrument>(TDirect3D*, const TD2DInstrumentStyle&)> Make;
  // The fonts the page writes in.
  size_t Fonts;
};

template <class T>
std::unique_ptr<TD2DInstrument> Page(TDirect3D* D3D, const TD2DInstrumentStyle& Style,
                                     const std::function<void(T&)>& Set) {
  auto i = std::make_unique<T>(D3D, nullptr, nullptr, Style);
  Set(*i);
  return i;
}

TEST(InstrumentTexts, EachPageSendsItsTextsInOneRunAFont) {
  SetFontFolder(Content + "fonts", "Arial8");
  kvlib::UnitsInitialize();
  TDeviceRig rig;
  rig.Create();
  TD2DInstrumentStyle style;
  const TTextCase cases[] = {
      {"GPS position", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TGPS>(D, S, [](TGPS& G) { G.SetPage(0); });
       }, 3},
      {"GPS waypoint", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TGPS>(D, S, [](TGPS& G) { G.SetPage(1); });
       }, 3},
      {"compass readout", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TCompass>(D, S, [](TCompass& C) { C.Page = 1; });
       }, 2},
      {"clock date", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TClock>(D, S, [](TClock& C) { C.ClockPage = 0; });
       }, 3},
      {"clock stopwatch", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TClock>(D, S, [](TClock& C) { C.ClockPage = 1; });
       }, 3},
      {"log", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TLog>(D, S, [](TLog&) {});
       }, 2},
      {"echo sounder", [](TDirect3D* D, const TD2DInstrumentStyle& S) {
         return Page<TEchoSounder>(D, S, [](TEchoSounder&) {});
       }, 2},
  };
  for (const TTextCase& c : cases) {
    std::unique_ptr<TD2DInstrument> instrument = c.Make(&rig.D3D, style);
    instrument->SetBounds(0, 0, instrument->Width(), instrument->Height());
    instrument->CreateDeviceObjectsTree();
    rig.D3D.BeginScene3D();
    rig.D3D.Begin2D();
    rig.Log().Clear();
    instrument->Paint(0, 0);
    rig.D3D.EndFrame();
    // The overlay saves the state it leaves once for each run of texts
    // in one font.
    EXPECT_EQ(rig.Log().Count("CaptureStateBlock"), c.Fonts) << c.Name;
  }
  SetFontFolder("", "Trebuchet MS10");
}

}  // namespace
