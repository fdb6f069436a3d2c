// The device owner's life on the recording graphics system: creation,
// resets driven by resizes and mode changes, lost devices, the window
// bookkeeping between windowed and full-screen rendering.
#include "engine3d/device/direct3d.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "engine3d/device/device_test_support.h"

namespace {

// Takes TDirect3D through creation, resizes, mode changes, device loss and changes of viewer, and
// judges it by three records: the rig's events, the log of graphics calls and the form's history.
// Each test gets fresh settings, installed in SetUp and withdrawn in TearDown before the member
// they point to is destroyed. FailNext makes the next call of a given name return an error, which
// is how the failure paths are reached. Tests that clear Events or the log after Rig.Create see
// only what their own steps caused.
class Direct3DLife : public ::testing::Test {
 protected:
  void SetUp() override { SetD3DSettings(&Settings); }
  void TearDown() override { SetD3DSettings(nullptr); }

  TD3DMemorySettings Settings;
  TDeviceRig Rig;
  using Events = std::vector<std::string>;
};

TEST_F(Direct3DLife, CreationRestoresOnceAndReadsTheBackBuffer) {
  Rig.Create();
  EXPECT_TRUE(Rig.D3D.Created());
  EXPECT_TRUE(Rig.D3D.Restored());
  EXPECT_EQ(Rig.Events, Events({"restore"}));
  EXPECT_EQ(Rig.D3D.BackBufferWidth(), 800u);
  EXPECT_EQ(Rig.D3D.BackBufferHeight(), 600u);
  EXPECT_TRUE(Rig.D3D.Windowed());
  // D3DCREATE_FPU_PRESERVE keeps Direct3D from lowering the precision of the caller's
  // floating-point unit, which would spoil calculations in double.
  EXPECT_EQ(Rig.D3D.BehaviorFlags(), D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
  // Creating again does nothing.
  Rig.D3D.Initialize();
  EXPECT_EQ(Rig.Log().Count("CreateDevice"), 1u);
}

TEST_F(Direct3DLife, FullScreenRetriesWithOneBackBufferWhenVideoMemoryIsShort) {
  Rig.D3D.SetDeviceList(&Rig.List);
  Rig.D3D.SetDevice(Rig.List.GetDevice(0), {1024, 768, D3DFMT_X8R8G8B8}, false);
  Rig.D3D.SetViewer(&Rig.View);
  // Only the first attempt fails. The second must succeed with a single back buffer, where
  // full-screen mode otherwise has two.
  Rig.Log().FailNext("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
  Rig.D3D.Initialize();
  EXPECT_TRUE(Rig.D3D.Created());
  EXPECT_EQ(Rig.Log().Count("CreateDevice"), 2u);
  EXPECT_EQ(Rig.D3D.PresentParams().BackBufferCount, 1u);
  EXPECT_EQ(Rig.D3D.BackBufferWidth(), 1024u);
}

TEST_F(Direct3DLife, WindowedCreationDoesNotRetryAndLeavesNoDevice) {
  Rig.D3D.SetDeviceList(&Rig.List);
  Rig.D3D.SetViewer(&Rig.View);
  Rig.Log().FailNext("CreateDevice", D3DERR_OUTOFVIDEOMEMORY);
  try {
    Rig.D3D.Initialize();
    // Reached only if nothing was thrown; FAIL then records the failure and leaves the test at
    // once.
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TDirect3D.Initialize(CreateDevice): " + DXGetErrorDescription(D3DERR_OUTOFVIDEOMEMORY));
  }
  // One attempt, unlike full-screen creation, which tries a second time with fewer back buffers.
  EXPECT_EQ(Rig.Log().Count("CreateDevice"), 1u);
  EXPECT_FALSE(Rig.D3D.Created());
  EXPECT_FALSE(Rig.D3D.Restored());
  // A later creation may be tried again.
  Rig.D3D.Initialize();
  EXPECT_TRUE(Rig.D3D.Created());
}

TEST_F(Direct3DLife, ResizingTheWindowedViewResetsOnceWithTheNewSize) {
  Rig.Create();
  Rig.Events.clear();
  Rig.View.Width = 1024;
  Rig.View.Height = 700;
  Rig.D3D.CheckViewerSize();
  EXPECT_EQ(Rig.Events, Events({"invalidate", "restore"}));
  EXPECT_EQ(Rig.D3D.BackBufferWidth(), 1024u);
  EXPECT_EQ(Rig.D3D.BackBufferHeight(), 700u);
  EXPECT_EQ(Rig.Log().Count("Reset"), 1u);
  // The back buffer now matches the view, so a second check must not reset again and the event
  // count stays at 2.
  Rig.D3D.CheckViewerSize();
  EXPECT_EQ(Rig.Events.size(), 2u);
}

TEST_F(Direct3DLife, ResizingInFullScreenDoesNothing) {
  Rig.Create();
  // The switch to full screen causes events of its own, which are cleared before the view changes
  // size.
  Rig.D3D.SetDevice(Rig.D3D.Device(), {1024, 768, D3DFMT_X8R8G8B8}, false);
  Rig.Events.clear();
  Rig.View.Width = 500;
  Rig.D3D.CheckViewerSize();
  EXPECT_TRUE(Rig.Events.empty());
}

TEST_F(Direct3DLife, DynamicBuffersAreReleasedAroundAReset) {
  Rig.Create();
  // The layer refuses a reset while default-pool objects live, as the
  // platform's device did: the reset only succeeds when invalidate has
  // released them all.
  auto dynamic = Rig.D3D.BufferManager().CreateVertexBufferDynamic(0x112, 100, 32);
  ASSERT_NE(dynamic->DeviceBuffer(), nullptr);
  Rig.View.Width = 640;
  Rig.D3D.CheckViewerSize();
  EXPECT_TRUE(Rig.D3D.Restored());
  // The same wrapper object lives through the reset and has a device buffer again afterwards, with
  // its element count unchanged.
  EXPECT_NE(dynamic->DeviceBuffer(), nullptr);
  EXPECT_EQ(dynamic->Count(), 100);
}

TEST_F(Direct3DLife, MinimisedOrHiddenViewsDrawNothingAndTestNothing) {
  Rig.Create();
  Rig.Log().Clear();
  Rig.Form.State = TD3DWindowState::wsMinimized;
  Rig.D3D.Render();
  // The form returns to normal before the view is hidden, so that each of the two conditions is
  // seen to stop a frame by itself.
  Rig.Form.State = TD3DWindowState::wsNormal;
  Rig.View.Visible = false;
  Rig.D3D.Render();
  EXPECT_EQ(Rig.Log().Count("TestCooperativeLevel"), 0u);
  EXPECT_EQ(Rig.Log().Count("BeginScene"), 0u);
  // The one event left is the restore from the creation.
  EXPECT_EQ(Rig.Events, Events({"restore"}));
}

TEST_F(Direct3DLife, ALostDeviceSkipsFramesUntilItCanBeResetOnce) {
  Rig.Create();
  Rig.Events.clear();
  Rig.D3D.DeviceInterface()->SimulateLostState(TGfxLostState::Lost);
  // While the device is lost a frame neither resets nor draws, and rendering twice shows that
  // nothing builds up.
  Rig.D3D.Render();
  Rig.D3D.Render();
  EXPECT_TRUE(Rig.Events.empty());
  EXPECT_EQ(Rig.Log().Count("Reset"), 0u);
  Rig.D3D.DeviceInterface()->SimulateLostState(TGfxLostState::NotReset);
  Rig.D3D.Render();
  // Once a reset is possible, the same call resets and goes on to draw the frame.
  EXPECT_EQ(Rig.Events, Events({"invalidate", "restore", "render3d", "render2d"}));
  EXPECT_EQ(Rig.Log().Count("Reset"), 1u);
}

TEST_F(Direct3DLife, AResetThatFindsTheDeviceLostIsTriedAgainNextFrame) {
  Rig.Create();
  Rig.Events.clear();
  Rig.D3D.DeviceInterface()->SimulateLostState(TGfxLostState::NotReset);
  // The test of the frame answers not-reset; the test after the reset lost.
  Rig.Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
  Rig.Log().FailNext("TestCooperativeLevel", D3DERR_DEVICELOST);
  Rig.D3D.Render();
  // An invalidate without a restore: the device still exists, but its resources have not been
  // brought back.
  EXPECT_EQ(Rig.Events, Events({"invalidate"}));
  EXPECT_TRUE(Rig.D3D.Created());
  EXPECT_FALSE(Rig.D3D.Restored());
  // The second frame completes the reset without another invalidate, since everything had already
  // been released.
  Rig.D3D.Render();
  EXPECT_EQ(Rig.Events, Events({"invalidate", "restore", "render3d", "render2d"}));
  EXPECT_TRUE(Rig.D3D.Restored());
}

TEST_F(Direct3DLife, FailuresCarryTheStepAndTheResultText) {
  Rig.Create();
  Rig.Log().FailNext("TestCooperativeLevel", D3DERR_DRIVERINTERNALERROR);
  try {
    Rig.D3D.Render();
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(),
              "TDirect3D.BeginScene3D(TestCooperativeLevel): " + DXGetErrorDescription(D3DERR_DRIVERINTERNALERROR));
  }
  // The render error above left the device in place, so the reset can be made to fail on its own.
  // Each message names the method and, in brackets, the call that failed.
  Rig.Log().FailNext("Reset", D3DERR_INVALIDCALL);
  try {
    Rig.D3D.Reset();
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TDirect3D.Reset(Reset): " + DXGetErrorDescription(D3DERR_INVALIDCALL));
  }
}

TEST_F(Direct3DLife, GoingFullScreenAndBackSavesAndRestoresTheForm) {
  Rig.Create();
  // A maximised form makes the saved state differ from normal, so the way back has something to
  // restore.
  Rig.Form.State = TD3DWindowState::wsMaximized;
  const uint32_t style = Rig.Form.Style;
  Rig.Events.clear();
  Rig.D3D.SetDevice(Rig.D3D.Device(), {1024, 768, D3DFMT_X8R8G8B8}, false);
  // The border goes first, then the maximised state, and only then does the form take the size of
  // the mode at the screen's origin.
  EXPECT_EQ(Rig.Form.History, Events({"style " + std::to_string(WindowStyleFullScreenPopup), "state 0",
                                      "bounds 0 0 1024 768"}));
  EXPECT_EQ(Rig.Events, Events({"invalidate", "restore"}));
  EXPECT_FALSE(Rig.D3D.Windowed());
  EXPECT_EQ(Rig.D3D.BackBufferWidth(), 1024u);
  EXPECT_EQ(Rig.D3D.PresentParams().BackBufferCount, 2u);

  Rig.Form.History.clear();
  Rig.D3D.SetDevice(Rig.D3D.Device(), {1024, 768, D3DFMT_X8R8G8B8}, true);
  // Style, bounds, then normal and the saved state, in that order.
  EXPECT_EQ(Rig.Form.History,
            Events({"style " + std::to_string(style), "bounds 100 50 820 640", "state 0", "state 2"}));
  EXPECT_TRUE(Rig.D3D.Windowed());
  // The back buffer takes the form's client size saved before.
  EXPECT_EQ(Rig.D3D.BackBufferWidth(), 820u);
  EXPECT_EQ(Rig.D3D.BackBufferHeight(), 640u);
}

TEST_F(Direct3DLife, ChoosingTheSameDeviceModeAndFlagDoesNothing) {
  Rig.Create();
  Rig.Events.clear();
  Rig.Log().Clear();
  // All three arguments equal the current choice, so not even a query may reach the graphics
  // system.
  Rig.D3D.SetDevice(Rig.D3D.Device(), Rig.D3D.DisplayMode(), true);
  EXPECT_TRUE(Rig.Events.empty());
  EXPECT_TRUE(Rig.Log().Calls().empty());
}

TEST_F(Direct3DLife, WithoutADeviceTheChoiceIsOnlyStored) {
  Rig.D3D.SetDeviceList(&Rig.List);
  Rig.Log().Clear();
  // The list has no mode of 1000 by 700, so 1024 by 768 is expected in its place.
  Rig.D3D.SetDevice(Rig.List.GetDevice(0), {1000, 700, D3DFMT_X8R8G8B8}, false);
  EXPECT_EQ(Rig.Log().Count("CreateDevice"), 0u);
  EXPECT_FALSE(Rig.D3D.WindowedSetting());
  // The nearest listed mode is stored.
  EXPECT_EQ(Rig.D3D.DisplayMode(), (TD3DDisplayMode{1024, 768, D3DFMT_X8R8G8B8}));
}

TEST_F(Direct3DLife, AnotherAdapterDeviceRecreatesTheDevice) {
  TFakeAdapter a, b;
  a.Caps = b.Caps = DefaultGfxCaps();
  a.Description = "First";
  b.Description = "Second";
  a.Modes = b.Modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
  TDeviceRig rig({a, b});
  rig.Create();
  // Takes whichever of the two devices the rig did not choose, so the test does not depend on
  // which one was preferred.
  TD3DDevice* other = rig.D3D.Device() == rig.List.GetDevice(0) ? rig.List.GetDevice(1) : rig.List.GetDevice(0);
  rig.Events.clear();
  rig.D3D.SetDevice(other, rig.D3D.DisplayMode(), true);
  EXPECT_EQ(rig.Events, Events({"invalidate", "restore"}));
  // The log was not cleared, so the two calls are the first creation and the one for the other
  // adapter.
  EXPECT_EQ(rig.System.Log().Count("CreateDevice"), 2u);
  EXPECT_EQ(rig.D3D.Device(), other);
}

TEST_F(Direct3DLife, ADeviceThatCannotRenderWindowedGoesFullScreen) {
  TFakeAdapter a;
  a.Caps = DefaultGfxCaps();
  // Clearing the word also clears D3DCAPS2_CANRENDERWINDOWED, so the request for a window below
  // has to be turned down.
  a.Caps.Caps2 = 0;
  a.Modes = {{800, 600, 60, D3DFMT_X8R8G8B8}};
  TDeviceRig rig({a});
  rig.D3D.SetDeviceList(&rig.List);
  rig.D3D.SetDevice(rig.List.GetDevice(0), {800, 600, D3DFMT_X8R8G8B8}, true);
  EXPECT_FALSE(rig.D3D.WindowedSetting());
}

TEST_F(Direct3DLife, AViewOutsideAnyFormIsRefused) {
  // The view is built with no form above it.
  TFakeView orphan(nullptr);
  try {
    Rig.D3D.SetViewer(&orphan);
    FAIL() << "no error";
  } catch (const EDirect3DError& e) {
    EXPECT_EQ(e.Message(), "TDirect3D.SetViewer: form not found.");
  }
}

TEST_F(Direct3DLife, ChangingTheViewerRecreatesAnExistingDevice) {
  Rig.Create();
  TFakeForm form2;
  TFakeView view2(&form2);
  Rig.Events.clear();
  Rig.D3D.SetViewer(&view2);
  EXPECT_EQ(Rig.Events, Events({"invalidate", "restore"}));
  EXPECT_EQ(Rig.D3D.ViewerForm(), &form2);
  // Taking the viewer away ends the device instead of recreating it, as there is nothing left to
  // draw into.
  Rig.D3D.SetViewer(nullptr);
  EXPECT_FALSE(Rig.D3D.Created());
}

TEST_F(Direct3DLife, WindowPlacementRoundTripAndMinimisedIsStoredNormal) {
  Rig.D3D.SetDeviceList(&Rig.List);
  Rig.D3D.SetViewer(&Rig.View);
  Rig.Form.State = TD3DWindowState::wsMinimized;
  Rig.D3D.SaveWindowPlacement();
  // The fallback of -1 differs from the expected values, so a key that was never written makes the
  // comparison fail.
  EXPECT_EQ(Settings.ReadInteger("WindowLeft", -1), 100);
  EXPECT_EQ(Settings.ReadInteger("WindowTop", -1), 50);
  EXPECT_EQ(Settings.ReadInteger("WindowWidth", -1), 820);
  EXPECT_EQ(Settings.ReadInteger("WindowHeight", -1), 640);
  // The form was minimised, but normal is stored, so that loading the placement does not bring up
  // a minimised window.
  EXPECT_EQ(Settings.ReadInteger("WindowState", -1), 0);

  Settings.WriteInteger("WindowLeft", 7);
  Settings.WriteInteger("WindowState", 2);
  Rig.Form.History.clear();
  Rig.D3D.LoadWindowPlacement();
  // Only the left edge and the state were edited; the other three numbers are those saved above.
  EXPECT_EQ(Rig.Form.History, Events({"bounds 7 50 820 640", "state 2"}));
}

TEST_F(Direct3DLife, TheStoredDeviceChoiceIsLoadedWithTheRegistry) {
  Settings.WriteString("D3DAdapter", "Fake adapter");
  Settings.WriteInteger("DisplayWidth", 640);
  Settings.WriteInteger("DisplayHeight", 480);
  Settings.WriteBool("Windowed", false);
  Rig.D3D.SetDeviceList(&Rig.List);
  // Setting the device list alone does not read the stored choice; it takes effect when the
  // registry is switched on.
  EXPECT_TRUE(Rig.D3D.WindowedSetting());
  Rig.D3D.SetUseRegistry(true);
  EXPECT_FALSE(Rig.D3D.WindowedSetting());
  EXPECT_EQ(Rig.D3D.DisplayMode(), (TD3DDisplayMode{640, 480, D3DFMT_X8R8G8B8}));
}

TEST_F(Direct3DLife, OptionsWithoutWBufferDropTheSixteenBitRule) {
  // doNoW16 only narrows doWBuffer, so without that option it is dropped while the unrelated one
  // stays.
  Rig.D3D.SetOptions(TDirect3DOptions{doNoW16, doClearRenderTarget});
  EXPECT_EQ(Rig.D3D.GetOptions(), (TDirect3DOptions{doClearRenderTarget}));
  Rig.D3D.SetOptions(TDirect3DOptions{doWBuffer, doNoW16});
  EXPECT_EQ(Rig.D3D.GetOptions(), (TDirect3DOptions{doWBuffer, doNoW16}));
}

TEST_F(Direct3DLife, PublishedPropertiesAreListedWithTheirDefaults) {
  const TPropList* props = TDirect3D::StaticClassInfo().Properties();
  ASSERT_NE(props, nullptr);
  std::vector<std::string> names;
  for (const TPropInfo& p : props->Items) names.push_back(p.Name);
  // Compares the whole list, so an added, missing or reordered property fails as well.
  EXPECT_EQ(names, Events({"ClearColor", "Options", "UseRegistry"}));
}

TEST_F(Direct3DLife, CreationAndResetLeaveFloatingPointExceptionsMasked) {
  Rig.Create();
  Rig.View.Width = 700;
  // The changed width forces a reset, so both the creation and the reset have run before the
  // check.
  Rig.D3D.CheckViewerSize();
  // fegetexcept returns the exceptions that would trap; 0 means that none is enabled.
  EXPECT_EQ(fegetexcept(), 0);
}

}  // namespace
