// The instrument window on a desktop without a device: staying on screen,
// the 64-pixel minimum, the return onto a smaller back buffer, dragging by
// the body, the close button, the settings in a situation file with their
// cascade defaults, and the face, plate and logo geometry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine3d/input/input_sources.h"
#include "foundation/ini_file.h"
#include "instruments/d2d_instrument.h"
#include "overlaygui/d2d_desktop.h"

namespace {

TMessage Mouse(uint32_t msg, int x, int y, uintptr_t keys = 0) { return TMessage{msg, keys, PointLParam(x, y), 0}; }

class TTestInstrument : public TD2DInstrument {
 public:
  explicit TTestInstrument(const TD2DInstrumentStyle& Style = {}) : TD2DInstrument(nullptr, nullptr, nullptr, Style) {}
  ~TTestInstrument() override { DestroyTree(); }
  void SetSizeable(bool On) { SetFormOptions(On ? uint8_t(FormOptions() | foSizeable) : uint8_t(FormOptions() & ~foSizeable)); }
};

struct Desk {
  TD2DDesktop desk{nullptr, nullptr, nullptr};
  Desk(int32_t w = 1024, int32_t h = 768) {
    desk.SetBounds(0, 0, w, h);
    desk.CreateDeviceObjectsTree();
  }
  TTestInstrument* Add(int32_t l, int32_t t, int32_t w = 128, int32_t h = 128) {
    auto* i = new TTestInstrument;
    i->SetParent(&desk);
    i->SetBounds(l, t, w, h);
    return i;
  }
  void Send(TMessage m) { desk.MouseMessage(m); }
};

// A situation file in a folder of its own, removed afterwards.
class IniFile {
 public:
  explicit IniFile(const std::string& text = "") {
    dir_ = std::filesystem::temp_directory_path() / ("instrument_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "situation.ini").string();
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~IniFile() { std::filesystem::remove_all(dir_); }
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

struct PlaceCase {
  const char* what;
  const char* section;
  bool sizeable;
  int32_t left, top, width, height;
};

TEST(InstrumentPlace, LoadedSettingsStayOnScreenAndKeepTheMinimumSize) {
  const PlaceCase cases[] = {
      // A place from a file puts the instrument wholly on the desktop.
      {"far left comes in at the left edge", "Left=-1000\nTop=100\n", false, 0, 100, 128, 128},
      {"far right comes in at the right edge", "Left=5000\nTop=100\n", false, 1024 - 128, 100, 128, 128},
      {"low comes in at the bottom edge", "Left=100\nTop=5000\n", false, 100, 768 - 128, 128, 128},
      {"high comes in at the top edge", "Left=100\nTop=-5000\n", false, 100, 0, 128, 128},
      {"a tiny saved size grows to 64", "Left=10\nTop=20\nWidth=10\nHeight=10\n", true, 10, 20, 64, 64},
      {"size keys of a fixed instrument are ignored", "Left=10\nTop=20\nWidth=300\nHeight=90\n", false, 10, 20,
       128, 128},
      {"sizeable size is read", "Left=10\nTop=20\nWidth=300\nHeight=90\n", true, 10, 20, 300, 90},
      {"garbage numbers take the cascade", "Left=abc\nTop=$zz\n", false, 16, 16, 128, 128},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    IniFile file(std::string("[Log]\nVisible=1\n") + c.section);
    TKorvaalIniFile ini(file.Path(), true);
    Desk d;
    TTestInstrument* i = d.Add(300, 300);
    i->SetSizeable(c.sizeable);
    i->LoadSettings(ini, "Log");
    EXPECT_TRUE(i->Visible());
    EXPECT_EQ(i->Left(), c.left);
    EXPECT_EQ(i->Top(), c.top);
    EXPECT_EQ(i->Width(), c.width);
    EXPECT_EQ(i->Height(), c.height);
  }
}

TEST(InstrumentPlace, BoundsClampAgainstThePresentSizeAndOnlyWithAParent) {
  Desk d;
  TTestInstrument* i = d.Add(100, 100, 100, 100);
  i->SetSizeable(true);
  // Widened and moved in one call: the old width 100 sets the limit.
  i->SetBounds(-250, 100, 300, 100);
  EXPECT_EQ(i->Left(), 32 - 100);
  EXPECT_EQ(i->Width(), 300);
  i->SetBounds(10, 10, 1, 0);
  EXPECT_EQ(i->Width(), 64);
  EXPECT_EQ(i->Height(), 64);

  TTestInstrument loose;
  loose.SetBounds(-5000, 9000, 20, 20);
  EXPECT_EQ(loose.Left(), -5000);
  EXPECT_EQ(loose.Top(), 9000);
  EXPECT_EQ(loose.Width(), 64);
}

TEST(InstrumentPlace, AShrunkBackBufferBringsTheInstrumentBack) {
  Desk d(1280, 1024);
  TTestInstrument* i = d.Add(1200, 900);
  EXPECT_EQ(i->Left(), 1200);
  // A device reset releases and recreates the device objects of the tree.
  d.desk.SetBounds(0, 0, 800, 600);
  d.desk.ResetDeviceObjects();
  // Wholly on the smaller view.
  EXPECT_EQ(i->Left(), 800 - 128);
  EXPECT_EQ(i->Top(), 600 - 128);
}

// A window not laid out yet gives its device a back buffer of a pixel or
// so: the instruments stay where they are instead of all going to the
// corner, and the real size clamps them as usual.
TEST(InstrumentPlace, ABackBufferOfNoSizeMovesNothing) {
  Desk d(1280, 1024);
  TTestInstrument* i = d.Add(392, 392);
  d.desk.SetHasScreen(false);
  d.desk.SetBounds(0, 0, 1, 1);
  d.desk.ResetDeviceObjects();
  EXPECT_EQ(i->Left(), 392);
  EXPECT_EQ(i->Top(), 392);
  d.desk.SetHasScreen(true);
  d.desk.SetBounds(0, 0, 300, 300);
  d.desk.ResetDeviceObjects();
  EXPECT_EQ(i->Left(), 300 - 128);
  EXPECT_EQ(i->Top(), 300 - 128);
}

struct PressCase {
  const char* what;
  uint32_t msg;
  uintptr_t keys;
  bool drags;
};

TEST(InstrumentMouse, OnlyAPlainLeftPressOnTheBodyStartsADrag) {
  const PressCase cases[] = {
      {"left press", WM_LBUTTONDOWN, MK_LBUTTON, true},
      {"left press with Shift and Ctrl", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, true},
      {"left press with the right button down", WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, false},
      {"left double click", WM_LBUTTONDBLCLK, MK_LBUTTON, false},
      {"right press", WM_RBUTTONDOWN, MK_RBUTTON, false},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.what);
    Desk d;
    TTestInstrument* i = d.Add(100, 100);
    d.Send(Mouse(WM_MOUSEMOVE, 160, 160));
    d.Send(Mouse(c.msg, 160, 160, c.keys));
    EXPECT_EQ((i->ControlState() & csDragging) != 0, c.drags);
  }
}

TEST(InstrumentMouse, TheCloseButtonHidesTheInstrumentWithoutDragging) {
  Desk d;
  TTestInstrument* i = d.Add(100, 100);
  int closed = 0;
  i->OnClose = [&](TD2DControl* Sender) { closed += Sender == i; };
  ASSERT_NE(i->CloseButton(), nullptr);
  const int x = 100 + 10 + 3, y = 100 + 7 + 3;
  d.Send(Mouse(WM_MOUSEMOVE, x, y));
  d.Send(Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON));
  EXPECT_EQ(i->ControlState() & csDragging, 0);
  d.Send(Mouse(WM_LBUTTONUP, x, y));
  EXPECT_FALSE(i->Visible());
  EXPECT_EQ(i->ModalResult(), 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(i->Left(), 100);
}

TEST(InstrumentSettings, SaveAndLoadRestorePlaceAndVisibility) {
  IniFile file;
  {
    Desk d;
    TTestInstrument* i = d.Add(210, 120);
    TTestInstrument* j = d.Add(20, 40);
    j->SetVisible(false);
    TKorvaalIniFile ini(file.Path(), false);
    i->SaveSettings(ini, "Log", true);
    j->SaveSettings(ini, "Clock", false);
    ini.SaveToFile();
    EXPECT_FALSE(ini.ReadString("Log", "Width", "").size());
  }
  TKorvaalIniFile ini(file.Path(), true);
  Desk d;
  TTestInstrument* i = d.Add(0, 0);
  TTestInstrument* j = d.Add(0, 0);
  i->LoadSettings(ini, "Log");
  j->LoadSettings(ini, "Clock");
  EXPECT_TRUE(i->Visible());
  EXPECT_EQ(i->Left(), 210);
  EXPECT_EQ(i->Top(), 120);
  EXPECT_FALSE(j->Visible());
  EXPECT_EQ(j->Left(), 20);
  EXPECT_EQ(j->Top(), 40);
}

TEST(InstrumentSettings, WithoutAPanelTheCascadeStartsAtIndexZero) {
  IniFile file;
  TKorvaalIniFile ini(file.Path(), true);
  Desk d;
  TTestInstrument* i = d.Add(300, 300);
  EXPECT_EQ(i->PanelIndex(), 0);
  i->LoadSettings(ini, "Other");
  EXPECT_FALSE(i->Visible());
  EXPECT_EQ(i->Left(), 16);
  EXPECT_EQ(i->Top(), 16);
  EXPECT_EQ(i->GetOutputRecord(), nullptr);
}

TEST(InstrumentGeometry, FacePlateAndLogoSitWhereTheFrameLeavesRoom) {
  TD2DInstrumentStyle style;
  style.FaceColorTopLeft = 0xFF000001u;
  style.FaceColorBottomLeft = 0xFF000002u;
  style.FaceColorTopRight = 0xFF000003u;
  style.FaceColorBottomRight = 0xFF000004u;
  TTestInstrument i(style);
  i.SetBounds(0, 0, 131, 100);
  i.PlateRect = style.PlateRects[ipLog];  // 13 x 8
  i.UpdateVertices(50, 20);

  const TD2DVertex* f = i.FaceVertices();
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (int k = 0; k < 4; ++k) {
    minX = std::min(minX, f[k].x), maxX = std::max(maxX, f[k].x);
    minY = std::min(minY, f[k].y), maxY = std::max(maxY, f[k].y);
  }
  // Quads are shifted half a pixel onto texel centres. The face reaches
  // the frame's ring on every side, under the buttons along the bottom.
  EXPECT_FLOAT_EQ(minX + 0.5f, 55.f);
  EXPECT_FLOAT_EQ(minY + 0.5f, 25.f);
  EXPECT_FLOAT_EQ(maxX - minX, 131.f - 10.f);
  EXPECT_FLOAT_EQ(maxY - minY, 100.f - 10.f);
  for (int k = 0; k < 4; ++k) {
    const bool right = f[k].x > minX, bottom = f[k].y > minY;
    const uint32_t want = bottom ? (right ? 0xFF000004u : 0xFF000002u) : (right ? 0xFF000003u : 0xFF000001u);
    EXPECT_EQ(f[k].color, want) << k;
  }

  const TD2DVertex* dv = i.DecorationVertices();
  auto topLeft = [](const TD2DVertex* q) {
    float x = 1e9f, y = 1e9f;
    for (int k = 0; k < 6; ++k) x = std::min(x, q[k].x), y = std::min(y, q[k].y);
    return std::pair{x + 0.5f, y + 0.5f};
  };
  EXPECT_EQ(topLeft(dv), (std::pair{float(50 + 131 - 13 - 10), float(20 + 6)}));
  // 131 / 2 - 33 / 2 = 49 exactly; an odd difference rounds to nearest.
  EXPECT_EQ(topLeft(dv + 6), (std::pair{float(50 + 49), float(20 + 100 - 30)}));
  EXPECT_EQ(dv[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(dv[6].color, 0xA0FFFFFFu);

  i.SetFaceColors(1, 2, 3, 4);
  EXPECT_NE(i.ControlState() & csInvalid, 0);
}

}  // namespace
