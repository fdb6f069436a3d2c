/*
 * Runs one simulator window from its construction to its exit code: Run builds the form, joins a
 * session first in mode 1, shows the window and waits in an event loop until it closes. StartScene
 * opens the 3D device once; SetupScene then builds the scene from a situation file and
 * TeardownScene frees it, and a reload repeats that pair on the same device. Frames pass through
 * SimLoopSimCalculate, which advances the boats, keys and menu, and SimViewRender, which draws the
 * texts. Overlay parts come and go with the view's desktop, so handlers look them up when they
 * run. Work that would free its own caller is posted to the event loop, and failures gather as
 * warnings shown together.
 */
#include "simulator/window/frm_ohx1_client.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "boat/boat_files.h"
#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/crew.h"
#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d2d_services.h"
#include "engine3d/device/d3d_enum.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/loop/sim_loop.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/sound/direct_sound.h"
#include "engine3d/view/sim_view_window.h"
#include "environment/ext_scene.h"
#include "environment/loop_clock_link.h"
#include "environment/scenery.h"
#include "environment/sim_clock.h"
#include "environment/wind_layer.h"
#include "foundation/lang.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/system_info.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_client.h"
#include "foundation/vcl/message_box.h"
#include "kvlib/core/dates.h"
#include "multiplayer/boat_net_link.h"
#include "multiplayer/mp_client.h"
#include "platform/core/content_paths.h"
#include "platform/core/host_window.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/qt/qt_graphics.h"
#include "platform/vcl/cursors.h"
#include "simulator/boat_sim.h"
#include "simulator/client_status.h"
#include "simulator/input_bindings.h"
#include "simulator/match_race.h"
#include "simulator/port_motion_animation.h"
#include "simulator/session/frm_find_session.h"
#include "simulator/session/qt_event_pump.h"
#include "simulator/session_boat_events.h"
#include "simulator/sim_desktop.h"
#include "simulator/sim_main_menu.h"
#include "simulator/sim_overlays.h"
#include "simulator/view_overlays.h"
#include "simulator/window/qt_screen_cursor.h"
#include "simulator/window/sim_instruments.h"
#include "simulator/window/sim_registrations.h"
#include "simulator/window/system_key_hook.h"

KV_IMPLEMENT_CLASS(TFormOHX1Client, TObject)

namespace {

// The constructor centres a window of this client size on the primary screen before it loads the
// stored placement.
constexpr int kClientWidth = 750, kClientHeight = 550;
// The smallest size the user can drag the window to, in pixels.
constexpr int kMinWidth = 600, kMinHeight = 460;
// How long a session line (chat, joins and leaves, the race) stays, s.
constexpr double kSessionLineSeconds = 10.0;
// The chat window's colours: the session's notices and users' lines.
constexpr uint32_t kNoticeColour = 0xFF0000C0u, kChatColour = 0xFF000000u;

TFormOHX1Client::TQuestion& Question() {
  static TFormOHX1Client::TQuestion q;
  return q;
}
TFormOHX1Client::TNotice& Notice() {
  static TFormOHX1Client::TNotice n;
  return n;
}
// The window whose run the scenery's late reports (a terrain tile that
// failed while sailing) go to; one simulator window at a time.
TFormOHX1Client* gSceneryLogWindow = nullptr;

// Receives the scenery log's lines. With no window they go to the error stream; otherwise the line
// is recorded at once but its box is posted, so that no box opens in the middle of the scenery
// work that reported it.
void SceneryLogToWindow(const std::string& Line) {
  if (!gSceneryLogWindow) {
    std::cerr << Line << "\n";
    return;
  }
  gSceneryLogWindow->SituationWarning(Line);
  gSceneryLogWindow->PostShowWarnings();
}

// Called once by Run with the shown window, after StartScene was posted and before the event loop
// is entered, so the observer sees a window whose scene does not exist yet.
std::function<void(TFormOHX1Client&)>& RunObserver() {
  static std::function<void(TFormOHX1Client&)> o;
  return o;
}

// The caption bar's buttons work the simulator's top-level window.
class TSimHostWindow final : public IHostWindow {
 public:
  explicit TSimHostWindow(TFormOHX1Client* Form) : FForm(Form) {}
  void PostClose() override {
    TFormOHX1Client* form = FForm;
    // Deferred to the event loop because the close can free the overlay whose caption button is
    // still being handled. The window is the timer's context, so the call is dropped if the window
    // goes first.
    QTimer::singleShot(0, form->Window(), [form] { form->Close(); });
  }
  THostWindowState WindowState() const override {
    const Qt::WindowStates s = FForm->Window()->windowStates();
    // Minimized is tested first because Qt can report it together with Maximized: a maximized
    // window sent to the task bar has both flags. Full screen counts as maximized.
    if (s & Qt::WindowMinimized) return THostWindowState::Minimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return THostWindowState::Maximized;
    return THostWindowState::Normal;
  }
  void SetWindowState(THostWindowState State) override {
    QWindow* w = FForm->Window();
    switch (State) {
      case THostWindowState::Normal: w->showNormal(); break;
      case THostWindowState::Minimized: w->showMinimized(); break;
      case THostWindowState::Maximized: w->showMaximized(); break;
    }
  }
  bool IsActiveWindow() const override { return FForm->Window()->isActive(); }
  bool IsMainOrModal() const override { return true; }
  void MinimizeApplication() override { FForm->Window()->showMinimized(); }

 private:
  TFormOHX1Client* FForm;
};

// The window system's close of the top-level window goes through the
// window's own question.
class TCloseFilter final : public QObject {
 public:
  explicit TCloseFilter(TFormOHX1Client* Form) : FForm(Form) {}
  // The event is refused and swallowed, because the answer may come much later than the event.
  // Close asks, and FinishClose hides the window once the answer is Yes; other events pass through
  // untouched.
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() != QEvent::Close) return false;
    E->ignore();
    FForm->Close();
    return true;
  }

 private:
  TFormOHX1Client* FForm;
};

// The error-code overload makes an unreadable or malformed path count as missing instead of
// throwing. A folder of that name gives false as well.
bool FileExists(const std::string& File) {
  std::error_code ec;
  return std::filesystem::is_regular_file(File, ec);
}

// The metrics file of an overlay font, found as the font manager finds it.
std::string FontFile(const std::string& Name) {
  // The font folder is set with backslashes, which are turned into slashes before the lookup, and
  // an empty folder means the current one. When the lookup finds nothing the plain path is
  // returned all the same, so callers still have to test it with FileExists.
  std::string folder = FontFolder();
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.empty()) folder = "./";
  if (auto resolved = TryResolveContentPath(folder, Name + ".ktf")) return *resolved;
  return folder + Name + ".ktf";
}


}  // namespace

void TFormOHX1Client::SetQuestion(TQuestion Q) { Question() = std::move(Q); }
void TFormOHX1Client::SetNotice(TNotice N) { Notice() = std::move(N); }
void TFormOHX1Client::SetRunObserver(std::function<void(TFormOHX1Client&)> Observer) {
  RunObserver() = std::move(Observer);
}

// ---------------------------------------------------------------- run

uint8_t TFormOHX1Client::Run(uint8_t Mode, const std::string& FileName, TD3DDeviceList* DeviceList) {
  RegisterSimulatorClasses();
  std::unique_ptr<TD3DDeviceList> own;
  if (!DeviceList) {
    // Made only when the caller brings no list. It is declared before the form, so it outlives the
    // form, whose Direct3D object is given a bare pointer to it.
    own = std::make_unique<TD3DDeviceList>(640, 1024, 480, 768, 0, 3, 0, 0, nullptr);
    DeviceList = own.get();
  }
  auto form = std::make_unique<TFormOHX1Client>(Mode, FileName, DeviceList);
  // A multiplayer run starts with the find-session window; cancelled, it
  // ends before its window shows.
  if (Mode == 1 && !form->JoinSession()) return 0;
  QEventLoop loop;
  // Set before the window is shown, so that a close at any later moment ends the loop. If the
  // window closes before the loop starts, the Closed test below skips the loop, which would
  // otherwise never be told to quit.
  form->FOnClosed = [&loop] { loop.quit(); };
  form->Window()->show();
  // Posted rather than called, so that the window is up and the event loop is running before the
  // long load begins.
  form->Post([f = form.get()] { f->StartScene(); });
  if (RunObserver()) RunObserver()(*form);
  // The window's own modal loop, until it closes.
  if (!form->Closed()) loop.exec();
  // The callback refers to the local loop, so it is taken off before that loop goes out of scope.
  form->FOnClosed = nullptr;
  // Read while the form still exists; the next line frees it.
  const uint8_t code = form->ExitCode();
  form.reset();
  return code;
}

// Builds the view and the loop, hooks their callbacks and applies the stored settings. The 3D
// device is not opened here but in StartScene, so a window can be constructed, and a session
// joined or cancelled, without one.
TFormOHX1Client::TFormOHX1Client(uint8_t Mode, const std::string& FileName, TD3DDeviceList* DeviceList)
    : FForm(std::make_unique<TSimWindowForm>(nullptr)), FMode(Mode) {
  // The context object of every posted call. When it is destroyed with the form, Qt drops the
  // calls still queued, so none of them runs on a freed form.
  FPoster = std::make_unique<QObject>();
  gSceneryLogWindow = this;
  SetSceneryLog(&SceneryLogToWindow);
  // Both objects are owned by FForm; these members are plain pointers, which the destructor clears
  // before it frees the form.
  FSimView = new TSimView(FForm.get());
  FSimLoop = new TSimLoop(FForm.get());
  FSimClock = &UseEnvironmentClock(*FSimLoop);
  FSimLoop->OnSimCalculate = MakeDelegate<&TFormOHX1Client::SimLoopSimCalculate>(this);
  FSimLoop->OnSimStart = MakeDelegate<&TFormOHX1Client::SimLoopSimStart>(this);
  FSimView->OnRender = MakeDelegate<&TFormOHX1Client::SimViewRender>(this);
  FSimView->OnRenderFadeIn = MakeDelegate<&TFormOHX1Client::SimViewRenderFadeIn>(this);
  FSimView->OnKeyDown = MakeDelegate<&TFormOHX1Client::SimViewKeyDown>(this);
  FSimView->OnDesktopCreated = MakeDelegate<&TFormOHX1Client::SimViewDesktopCreated>(this);
  FSimView->OnDesktopDestroy = MakeDelegate<&TFormOHX1Client::SimViewDesktopDestroy>(this);
  if (TQtGLContext* context = SimulatorGraphicsContext()) {
    FForm->SetGraphicsContext(context);
    FSimView->SetGraphicsContext(context);
  }
  // The launcher names the same folder; a run of its own needs it too.
  SetFontFolder(ProgramFile("resource\\fonts\\"), "Trebuchet MS10");
  // Every overlay control draws with the default font: without it the view
  // runs with no overlay desktop rather than not at all.
  if (!FileExists(FontFile(DefaultFontName()))) {
    SituationWarning("The font " + DefaultFontName() + " is missing: the view runs without its overlay.");
    FSimView->SetHasDesktop(false);
  }
  FSimLoop->SetViewer(FSimView);
  // The window has no system frame: its caption buttons are drawn on the overlay and act through
  // FHost.
  Window()->setFlags(Window()->flags() | Qt::FramelessWindowHint);
  Window()->setMinimumSize(QSize(kMinWidth, kMinHeight));
  Window()->setTitle(QString::fromLatin1("Simulator"));
  FCloseFilter = std::make_unique<TCloseFilter>(this);
  FHost = std::make_unique<TSimHostWindow>(this);
  Window()->installEventFilter(FCloseFilter.get());

  // The launcher's configuration window stores the adapter, the display
  // mode, the windowed flag, the joystick and its axis reversal; the run
  // takes them from there.
  FSimLoop->Direct3D()->SetUseRegistry(true);
  FSimLoop->DirectInput()->SetUseRegistry(true);
  if (DeviceList) FSimLoop->Direct3D()->SetDeviceList(DeviceList);
  FKeys = std::make_unique<TSimInputBindings>(FSimLoop->DirectInput());
  // The handlers read the members when they are called instead of keeping pointers, because the
  // instrument panel, the boat simulation and the client are made and freed with each scene while
  // the bindings live as long as the window.
  TSimInputBindings::THandlers& keys = FKeys->Handlers;
  keys.Dashboard = [this] { return FInstrumentPanel ? FInstrumentPanel->Dashboard() : nullptr; };
  keys.ToggleMooring = [this] { MooringKeyToggle(nullptr); };
  keys.LookAtNextBoat = [this] {
    if (FBoatSim) FBoatSim->ViewNextBoat();
  };
  keys.LightsChanged = [this] { SendLights(); };
  // Only raises a flag. SimLoopSimCalculate passes it on and clears it, so several changes within
  // one frame cause a single update of the desktop.
  keys.ControlsChanged = [this] { FControlsChanged = true; };
  // Global pointer coordinates are mapped into the view's own window before the desktop is asked.
  // Without a view window the pointer counts as not over the desktop.
  keys.PointerOverDesktop = [this] {
    if (!FSimView || !FSimView->Window()) return false;
    const QPoint p = FSimView->Window()->mapFromGlobal(QCursor::pos());
    return BareDesktopAt(OverlayDesktop(), {p.x(), p.y()});
  };
  FSituationFile = FileName;
  SetNumLock(true);
  FSystemKeys = std::make_unique<TSystemKeyHook>();
  // The controller's hourglass shows on this window's screen.
  FScreenCursor = std::make_unique<TQtScreenCursor>();
  // The earlier cursor object is kept so that the destructor can put it back.
  FPreviousScreenCursor = SetScreenCursor(FScreenCursor.get());
  // With nothing stored the default -1 becomes 0xFFFFFFFF in the cast below, so every sound group
  // starts switched on.
  const int32_t groups = RegReadInteger(rsUserProgram, "Devices", "SoundGroup", -1);
  FSimLoop->DirectSound()->SetActiveSoundGroups(uint32_t(groups));
  FSimLoop->DirectSound()->SetSoundEnabled(RegReadBool(rsUserProgram, "Devices", "SoundActive", true));
  int left = 0, top = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // On a screen of 1920 by 1080 this gives (1920 - 750) / 2 = 585 and (1080 - 550) / 2 = 265.
    // Without a primary screen the window starts at 0, 0.
    left = (screen->geometry().width() - kClientWidth) / 2;
    top = (screen->geometry().height() - kClientHeight) / 2;
  }
  FForm->SetBounds(left, top, kClientWidth, kClientHeight);
  // Comes after the centred bounds, so that those do not overwrite the placement it loads.
  FSimLoop->Direct3D()->LoadWindowPlacement();
  const std::string fade = ProgramFile("resource\\interface\\init.jpg");
  // The fade image is optional: a missing file is passed over in silence, and one that cannot be
  // read costs only a warning.
  if (FileExists(fade)) {
    try {
      FSimLoop->Direct3D()->SetFadeImage(fade);
    } catch (const std::exception& e) {
      SituationWarning(fade + ": " + e.what());
    }
  }
}

// Frees in reverse order of dependence: the scene first, then the fonts and the key bindings, then
// the device they were made from, and last the form with the view and the loop. TeardownScene has
// usually run already in FormClose; a second call finds nothing left to free.
TFormOHX1Client::~TFormOHX1Client() {
  // Tested so that the log is taken back only if it still points here; a window made later keeps
  // its own.
  if (gSceneryLogWindow == this) {
    gSceneryLogWindow = nullptr;
    SetSceneryLog(nullptr);
  }
  UnhookProgInfoError();
  TeardownScene();
  Window()->removeEventFilter(FCloseFilter.get());
  // The fonts came from the device's font manager, so they are released before the device is
  // finalized.
  FSmallFont.reset();
  FBigFont.reset();
  FKeys.reset();
  if (FSimLoop) {
    FSimLoop->Stop();
    FSimLoop->Direct3D()->Finalize();
  }
  FSystemKeys.reset();
  // The earlier cursor returns only if this window's cursor is still the current one. A cursor
  // object that somebody set afterwards is left in place.
  if (ScreenCursor() == FScreenCursor.get()) SetScreenCursor(FPreviousScreenCursor);
  FScreenCursor.reset();
  // The form frees the view and the loop.
  FSimView = nullptr;
  FSimLoop = nullptr;
  FForm.reset();
}

QWindow* TFormOHX1Client::Window() const { return FForm->Window(); }

// Runs F on a later turn of the event loop, after the current handler has returned. A call still
// queued when the form is freed is dropped with FPoster.
void TFormOHX1Client::Post(std::function<void()> F) {
  QTimer::singleShot(0, FPoster.get(), std::move(F));
}

void TFormOHX1Client::LoadFonts() {
  // A missing font file gives null without a warning, while a file that is there but cannot be
  // loaded is reported. Without the small font SimViewRender draws no text; without the large one
  // the small font takes its place. Fonts loaded by an earlier call are kept.
  auto load = [this](const char* Name) -> std::shared_ptr<ID2DFont> {
    if (!FileExists(FontFile(Name))) return nullptr;
    try {
      return FSimLoop->Direct3D()->FontManager().GetFont(Name);
    } catch (const std::exception& e) {
      SituationWarning(std::string("The font ") + Name + " is missing: " + e.what());
      return nullptr;
    }
  };
  if (!FSmallFont) FSmallFont = load("Trebuchet MS10");
  if (!FBigFont) FBigFont = load("Trebuchet MS16");
}

// ---------------------------------------------------------------- messages

void TFormOHX1Client::StartScene() {
  // Runs at most once, and not at all if the window was closed before the posted call arrived.
  if (FStarted || FClosed) return;
  FStarted = true;
  if (TProgInfo* info = ProgInfo(); info && !FErrorHooked) {
    // The earlier handler is kept, since ProgInfoError calls it after its own work and
    // UnhookProgInfoError puts it back.
    FPreviousOnError = info->OnError;
    info->OnError = MakeDelegate<&TFormOHX1Client::ProgInfoError>(this);
    FErrorHooked = true;
  }
  try {
    FSimLoop->Direct3D()->Initialize();
  } catch (const std::exception& e) {
    SituationWarning(std::string("The 3D view could not be started: ") + e.what());
    ShowWarnings();
    // Without a device there is nothing to save or confirm, so the close goes through without its
    // question.
    FCanClose = true;
    Close();
    return;
  }
  // The fonts are loaded before the first stage is rendered, because SimViewRenderFadeIn draws the
  // loading text with them.
  LoadFonts();
  RenderStage(kStageInitializing);
  SetupScene();
  // The keys steer from the first frame, without a click into the view.
  if (FSceneReady && FSimView->Window()) FSimView->Window()->requestActivate();
  ShowWarnings();
}

// Handles a program error by stopping the loop and releasing the device, then hands on to the
// handler that was there before. FCanClose is set first so that a close from then on asks nothing.
void TFormOHX1Client::ProgInfoError(TObject* Sender) {
  FCanClose = true;
  // The loop stops as well, so that no frame is drawn on the released
  // device while the error window is up.
  if (FSimLoop) {
    FSimLoop->Stop();
    FSimLoop->Direct3D()->Finalize();
  }
  if (FPreviousOnError) FPreviousOnError(Sender);
}

void TFormOHX1Client::UnhookProgInfoError() {
  if (!FErrorHooked) return;
  FErrorHooked = false;
  TProgInfo* info = ProgInfo();
  // The earlier handler is restored only while the hook is still this form's own. If another
  // handler was installed on top, it stays.
  if (info && info->OnError == MakeDelegate<&TFormOHX1Client::ProgInfoError>(this)) info->OnError = FPreviousOnError;
  FPreviousOnError = nullptr;
}

// Replaces the whole scene with the one in FSituationFile while the window and the 3D device stay.
// The loading text is rendered between teardown and setup, because no frames are drawn by the loop
// in that time.
void TFormOHX1Client::ReloadSituation() {
  if (FClosed) return;
  TeardownScene();
  RenderStage(kStageLoadingSituation);
  SetupScene();
  ShowWarnings();
}

// The name is stored at once and the load is posted, so the window that chose the file can finish
// closing first. Two requests made in the same turn both load the later file, because the name is
// read only when the posted call runs.
void TFormOHX1Client::RequestReload(const std::string& FileName) {
  FSituationFile = FileName;
  Post([this] { ReloadSituation(); });
}

// Acts on the end of the session. LParam holds the reason in its low 16 bits and the detail in the
// bits above, as PostSessionEnded packs them. Once the scene has started, a close needs no
// confirmation any more, whichever action the status asks for.
void TFormOHX1Client::ClientStatus(intptr_t LParam) {
  const TClientStatusAction a = ClientStatusAction(LParam, FStarted);
  if (!FStarted) return;
  FCanClose = true;
  if (a.SetsExitCode) FExitCode = a.ExitCode;
  if (a.ReportsError) SituationWarning("The connection to the session failed.");
  if (a.Closes) Close();
}

// ---------------------------------------------------------------- closing

std::string TFormOHX1Client::CloseSaveFile() const {
  // Mode 0 and mode 1 each have their own file to resume from. Other modes give an empty name,
  // which FormClose takes as nothing to save.
  switch (FMode) {
    case 0: return ProgramFile("data\\situations\\default.ini");
    case 1: return ProgramFile("data\\situations\\multiplayer.ini");
    default: return "";
  }
}

// Returns true only when the close may go on now. Otherwise it puts the question and returns
// false; a Yes sets FCanClose and posts a second Close, which then passes the first test. The
// caller therefore never waits here for an answer.
bool TFormOHX1Client::FormCloseQuery() {
  if (FCanClose) return true;
  // A question is already open: further attempts to close neither stack a second box nor go
  // through.
  if (FCloseAsked) return false;
  FCloseAsked = true;
  const std::string text =
      LangText(FMode == 1 ? StrClient::ConfirmLeaveSession : StrClient::ConfirmStopSimulation);
  // Shared by the box and by the answer set with SetQuestion. The weak pointer to FAlive tells
  // whether the form still exists, since the answer may arrive after it is gone.
  auto answered = [this, alive = std::weak_ptr<int>(FAlive)](bool Yes) {
    if (alive.expired()) return;
    FCloseAsked = false;
    FCloseBox = 0;
    FCanClose = Yes;
    // Posted so that the teardown, which can free the desktop, does not start inside the callback
    // of a box on that desktop.
    if (Yes) Post([this] { Close(); });
  };
  TD2DDesktop* desk = OverlayDesktop();
  if (!desk || !FDesktop) {
    // No overlay to ask on: the tests' answer, else the close goes on.
    if (Question())
      Question()(text, answered);
    else
      answered(true);
    // Even when the question was answered on the spot the result is false; the close is finished
    // by the call that was posted.
    return false;
  }
  // Escape counts as No: the box closes with Cancel then.
  FCloseBox = AskOnDesktop(*desk, text, 3, YesNoButtons(), [answered](int32_t Result) { answered(Result == 6); },
                           FDesktop->InterfaceSkin());
  // A set answer closes the real box with 6 for Yes or 7 for No, so it takes the same path as a
  // click on the button.
  if (Question())
    Question()(text, [this, alive = std::weak_ptr<int>(FAlive)](bool Yes) {
      // FCloseBox is zero once the box has been answered, so a late second answer is ignored.
      if (alive.expired() || !FCloseBox) return;
      if (TD2DDesktop* d = OverlayDesktop()) CloseBoxOnDesktop(*d, FCloseBox, Yes ? 6 : 7);
    });
  return false;
}

void TFormOHX1Client::Close() {
  // FClosed is tested first, so a window that has closed asks nothing more and is torn down
  // through here only once.
  if (FClosed || !FormCloseQuery()) return;
  FinishClose();
}

void TFormOHX1Client::FinishClose() {
  // Set before the teardown, so that a Close or a reload arriving meanwhile returns at once and
  // ShowWarnings uses a message box instead of the overlay.
  FClosed = true;
  FormClose();
  Window()->hide();
  // Comes last, because it ends the loop in Run, which then frees the form.
  if (FOnClosed) FOnClosed();
}

// Stores what the next run needs and then frees the scene. The situation has to be written before
// TeardownScene, which destroys the boat simulation it is read from. Neither failure stops the
// close.
void TFormOHX1Client::FormClose() {
  try {
    FSimLoop->Direct3D()->SaveWindowPlacement();
  } catch (const std::exception& e) {
    SituationWarning(e.what());
  }
  // A scene that never finished building, or one whose boat never
  // loaded, would overwrite the user's last situation with one that
  // cannot be sailed again: only a complete run with its boat is saved.
  const std::string file = CloseSaveFile();
  if (FSceneReady && FBoatSim && FBoatSim->OwnBoat() && !file.empty()) {
    try {
      WriteSituation(file, "");
    } catch (const std::exception& e) {
      SituationWarning("The situation could not be saved: " + std::string(e.what()));
      ShowWarnings();
    }
  }
  TeardownScene();
}

// ---------------------------------------------------------------- session

bool TFormOHX1Client::JoinSession() {
  // Without program information the client is given empty identifiers. On success FClient stays
  // for SetupScene to pass to the boat simulation; on cancel or failure it is shut down and freed,
  // and the result is false.
  const TProgInfo* info = ProgInfo();
  FClient = std::make_unique<TClient>(this, &QtEventPump(), info ? info->ProductGUID : TGUID{},
                                      info ? info->SystemGUID : TGUID{}, *FSimClock, FTransportClock);
  // The hooks are set before the session is joined. Those that need the boat simulation return at
  // once while there is none, as is the case while the find-session window is up.
  HookClient();
  bool joined = false;
  try {
    joined = TFormFindSession::Execute(FClient.get(), ProgramFile("sceneries\\"), ProgramFile("boats\\"));
  } catch (const std::exception& e) {
    SituationWarning(std::string("The session could not be joined: ") + e.what());
  }
  if (!joined) {
    FClient->Quit();
    FClient.reset();
  }
  return joined;
}

void TFormOHX1Client::PostSessionEnded(uint64_t ClientId, uint16_t Reason, uint16_t Detail) {
  // The receive thread: the window hears of it on its own thread, and only
  // while it is the same client.
  QMetaObject::invokeMethod(
      FPoster.get(),
      [this, ClientId, Reason, Detail] {
        if (!FClient || FClient->Id() != ClientId) return;
        // Packs both values into one number: reason 3 with detail 2 gives 0x00020003. ClientStatus
        // takes it in this form.
        ClientStatus(intptr_t(uint32_t(Reason) | uint32_t(Detail) << 16));
      },
      Qt::QueuedConnection);
}

// True only if the line really reached the chat window. Callers use false as the signal to show
// the text some other way, for instance when there is no overlay.
bool TFormOHX1Client::ChatLine(const std::string& Prefix, const std::string& Text, uint32_t Colour) {
  TD2DDesktop* desk = OverlayDesktop();
  return desk && FChat && ChatAddMessage(*desk, FChat, Prefix, Text, Colour);
}

void TFormOHX1Client::ShowSessionLine(const std::string& Text) {
  FLastSessionNotice = Text;
  // Notices of the session stand in the chat window when there is one.
  if (ChatLine("", Text, kNoticeColour)) return;
  // A line of its own under the status line, so that it never hides the
  // race's head-up text.
  FSessionLine = Text;
  // Counted from the wall time of the last calculated frame: a line that arrives at 120.0 s is
  // drawn while the time is below 130.0 s. A newer line replaces the older one and starts its own
  // ten seconds.
  FSessionLineUntil = FWallTime + kSessionLineSeconds;
}

// The client names a boat by its link, so the entry is found by comparing addresses. Null means
// that the boat has left the list, and the callers then drop the command or sound.
TBoat* TFormOHX1Client::SessionBoatOf(const IBoatNetState& Link) const {
  for (const auto& [id, b] : FSessionBoats)
    if (b.Link.get() == &Link) return b.Boat;
  return nullptr;
}

void TFormOHX1Client::SendLights() {
  TBoat* own = FBoatSim ? FBoatSim->OwnBoat() : nullptr;
  if (FClient && own) FClient->SendCommand(BoatLightState(*own));
}

// Places one buoy of the session's course and notes it through BuoyPlaced. A position that is not
// finite is thrown into the same handler as a failed load, so both count toward the single report.
void TFormOHX1Client::SessionBuoy(const TBuoyInfo& Buoy) {
  if (!FBoatSim) return;
  try {
    // The session's numbers are outside input.
    if (!std::isfinite(Buoy.X) || !std::isfinite(Buoy.Y))
      throw EBoatSimError("TBoatSim.PlaceBuoy: the buoy's position is not a number.");
    BuoyPlaced(Buoy.BuoyType, FBoatSim->PlaceBuoy(ProgramFile("resource\\buoys\\"), Buoy.BuoyType, Buoy.X, Buoy.Y));
  } catch (const std::exception& e) {
    // A course arrives all at once: one report for a run is enough.
    if (FBuoyReported) return;
    FBuoyReported = true;
    SituationWarning(std::string("A buoy of the session could not be placed: ") + e.what());
    PostShowWarnings();
  }
}

// The text keeps its own colour in the chat window. Without one it becomes a session line on the
// view.
void TFormOHX1Client::BoatSimMessage(TObject*, const std::string& Text, int32_t, uint32_t Colour) {
  if (!ChatLine("", Text, Colour)) ShowSessionLine(Text);
}

// The one-line result appears even without an overlay; the results window needs the desktop and
// its skin. An empty list shows nothing.
void TFormOHX1Client::MatchResults(TObject*, const std::vector<std::unique_ptr<TParticipant>>& Participants) {
  if (Participants.empty()) return;
  ShowSessionLine(MatchResultsLine(Participants));
  TD2DDesktop* desk = OverlayDesktop();
  if (!desk || !FDesktop) return;
  // Closes the window of an earlier race before the new one is made, so that no more than one
  // stands open and FMatchResults names the newest.
  if (FMatchResults) CloseWindowOnDesktop(*desk, FMatchResults, 1);
  FMatchResults = ShowMatchResultsOnDesktop(*desk, Participants, FDesktop->InterfaceSkin(),
                                            [this, alive = std::weak_ptr<int>(FAlive)] {
                                              if (!alive.expired()) FMatchResults = 0;
                                            });
}

void TFormOHX1Client::MatchStarted(TObject*) {
  if (TD2DDesktop* desk = OverlayDesktop(); desk && FMatchResults) CloseWindowOnDesktop(*desk, FMatchResults, 1);
  FMatchResults = 0;
}

void TFormOHX1Client::SaveSituationAs(const std::string& FileName, const std::string& Description, bool NewFile) {
  try {
    WriteSituation(FileName, Description);
  } catch (const std::exception& e) {
    SituationWarning("The situation could not be saved: " + std::string(e.what()));
    PostShowWarnings();
  }
  // The empty file the window made for a new save is not left behind
  // when nothing was written to it.
  std::error_code ec;
  namespace fs = std::filesystem;
  // Removed only if all of this holds: the file was made for this save, it exists, its size is
  // zero and no query failed. An existing file that the user chose to overwrite is never deleted
  // here.
  if (NewFile && fs::exists(FileName, ec) && fs::file_size(FileName, ec) == 0 && !ec) fs::remove(FileName, ec);
}

// Swaps the scenery in the running scene, without the teardown that a new situation needs. After a
// failure the picture still fades in again and the warning is shown.
void TFormOHX1Client::ChangeScenery(const TGUID& Scenery) {
  if (!FBoatSim || FClosed) return;
  RenderStage(kStageLoadingScenery);
  try {
    FBoatSim->LoadScenery(Scenery);
  } catch (const std::exception& e) {
    SituationWarning("The scenery could not be loaded: " + std::string(e.what()));
  }
  FSimLoop->Direct3D()->FadeIn(kStageLoadingScenery, 0);
  RefreshMenu();
  ShowWarnings();
}

void TFormOHX1Client::HookClient() {
  FClient->OnLocalJoined = [this](TUDPClient&, TUDPClientUser& U) {
    if (!FBoatSim) return;
    auto& user = static_cast<TClientUser&>(U);
    try {
      TBoat* boat = FBoatSim->ClientJoined(FClient->SceneryGUID(), user.EnvironmentBlock, user.BoatGUID, user.Name,
                                           user.StartX, user.StartY, user.StartHeading, user.Id);
      if (boat) {
        // The map owns the link and the user holds a bare pointer to it. That is why the code that
        // drops an entry clears user.Boat first.
        TSessionBoat& b = FSessionBoats[user.Id];
        b.Boat = boat;
        b.Link = std::make_unique<TBoatNetLink>(*boat);
        user.Boat = b.Link.get();
      }
    } catch (const std::exception& e) {
      SituationWarning(std::string("The session could not be entered: ") + e.what());
    }
  };
  FClient->OnUserJoined = [this](TUDPClient&, TUDPClientUser& U) {
    if (!FBoatSim) return;
    auto& user = static_cast<TClientUser&>(U);
    // The plain form of the line, with the name only. It stands if the boat cannot be loaded, so
    // the user's arrival is announced either way; a loaded boat replaces it with the form that
    // adds the boat's description.
    std::string line = Substitute(LangText(StrClient::ChatLoggedIn), {user.Name});
    try {
      if (TBoat* boat = FBoatSim->AddRemoteBoat(user.BoatGUID, user.Name, user.StartX, user.StartY,
                                                user.StartHeading, user.Id)) {
        TSessionBoat& b = FSessionBoats[user.Id];
        b.Boat = boat;
        b.Link = std::make_unique<TBoatNetLink>(*boat);
        user.Boat = b.Link.get();
        line = Substitute(LangText(StrClient::ChatLoggedInWith), {user.Name, ChooseDescription(boat->Descriptions())});
        // The newcomer sees the own boat's lights as they are.
        SendLights();
      }
    } catch (const std::exception& e) {
      SituationWarning(std::string("The boat of ") + user.Name + " could not be loaded: " + e.what());
    }
    ShowSessionLine(line);
  };
  FClient->OnUserLeft = [this](TUDPClient&, TUDPClientUser& user) {
    ShowSessionLine(Substitute(LangText(StrClient::ChatLoggedOut), {user.Name}));
    // Cleared before the entry is erased, since erasing frees the link it points to.
    user.Boat = nullptr;
    auto it = FSessionBoats.find(user.Id);
    // A user whose boat never loaded has no entry, and then there is no boat to remove.
    if (it == FSessionBoats.end()) return;
    // Forgotten before it goes, so that the boat list's report of it finds
    // nothing left to clear.
    TBoat* boat = it->second.Boat;
    FSessionBoats.erase(it);
    if (FBoatSim && boat) FBoatSim->RemoveRemoteBoat(boat);
  };
  FClient->OnChat = [this](TUDPClient& Client, uint8_t Sender, const std::string& Text) {
    const std::string name = ChatSenderName(Sender, Client.GetUserName(Sender));
    if (!ChatLine(name + ": ", Text, kChatColour)) ShowSessionLine(name + ": " + Text);
  };
  FClient->OnBuoy = [this](TClient&, const TBuoyInfo& Buoy) { SessionBuoy(Buoy); };
  FClient->OnCommand = [this](TClient&, IBoatNetState& Link, uint8_t Value) {
    if (TBoat* boat = SessionBoatOf(Link)) ApplyBoatLightState(*boat, Value);
  };
  FClient->OnSound = [this](TClient&, IBoatNetState& Link, uint8_t Value) {
    if (TBoat* boat = SessionBoatOf(Link)) ApplyBoatSoundEvent(*boat, Value);
  };
}

// ---------------------------------------------------------------- scene

void TFormOHX1Client::SetupScene() {
  // Builds the scene in dependent steps: simulation, hooks, instruments, sound and input,
  // situation, desktop, and only then the loop. An exception from any step leads to the one
  // handler below, which takes down whatever was already made.
  TDirect3D* d3d = FSimLoop->Direct3D();
  try {
    d3d->SetFadeDuration(1.5f);
    FBoatSim = std::make_unique<TBoatSim>(FSimLoop, FMode, FClient.get(), DefaultBoatSimFiles(),
                                          MakeDelegate<&TFormOHX1Client::CameraCreated>(this));
    // The hooks are in place before ReadSituation, so that the boat, crew and scenery it loads
    // reach the keys, the panel and the desktop.
    FBoatSim->OnCrewCreated = MakeDelegate<&TFormOHX1Client::CrewCreated>(this);
    FBoatSim->OnActiveBoatChanged = MakeDelegate<&TFormOHX1Client::BoatChanged>(this);
    FBoatSim->OnSceneryChanging = MakeDelegate<&TFormOHX1Client::SceneryChanging>(this);
    FBoatSim->OnMessage = MakeDelegate<&TFormOHX1Client::BoatSimMessage>(this);
    FBoatSim->OnMatchResults = MakeDelegate<&TFormOHX1Client::MatchResults>(this);
    FBoatSim->OnMatchStarted = MakeDelegate<&TFormOHX1Client::MatchStarted>(this);
    FBoatSim->OnSceneryChanged = MakeDelegate<&TFormOHX1Client::SceneryChanged>(this);
    FBoatSim->OnBoatRemoved = MakeDelegate<&TFormOHX1Client::BoatRemoved>(this);
    CreateInstruments();
    FSimLoop->DirectSound()->Initialize();
    FSimLoop->DirectInput()->Initialize();
    ReadSituation(FSituationFile);
    SyncDesktop();
    FSimLoop->Start();
    d3d->FadeIn(kStageUpdatingEnvironment, 0);
    // Set last, so FormClose saves a situation only after every step has succeeded. TeardownScene
    // clears it first.
    FSceneReady = true;
  } catch (const std::exception& e) {
    // Back to the launcher with the situation file as it was.
    SituationWarning("The simulation could not be started: " + std::string(e.what()));
    TeardownScene();
    // Told before the close is posted, so that the window does not go
    // while the message is up.
    ShowWarnings();
    FCanClose = true;
    Post([this] { Close(); });
  }
}

void TFormOHX1Client::TeardownScene() {
  // Remembers whether there was a scene or a client at all. Repeated calls, such as the one from
  // the destructor after a normal close, neither finalize sound and input again nor count as a
  // teardown.
  const bool any = FBoatSim || FClient;
  FSceneReady = false;
  // The client stops first, so that no state reaches a boat being freed;
  // it is freed after the controller, which takes its hooks off it.
  if (FClient) FClient->Quit();
  // The links can go now that the client has quit. Clearing the map here also means that boats
  // freed later find no entry left to unhook.
  FSessionBoats.clear();
  if (FSimLoop) {
    FSimLoop->Stop();
    if (any) {
      FSimLoop->DirectInput()->Finalize();
      FSimLoop->DirectSound()->Finalize();
    }
  }
  // The bindings hold the boat's controllers, the bar and the wheel the
  // boat and the scene, the panel the boat's parts: they leave them first.
  if (FKeys) FKeys->Unbind();
  if (FDesktop) FDesktop->SetBoat(nullptr), FDesktop->SetScene(nullptr);
  FreeInstruments();
  FHarbourAnimation.reset();
  FBoatSim.reset();
  FClient.reset();
  if (any) ++FTeardowns;
}

void TFormOHX1Client::ReadSituation(const std::string& FileName) {
  ::ReadSituation(FileName, *FBoatSim, *this, ProgramFile("resource\\buoys\\"));
}

void TFormOHX1Client::WriteSituation(const std::string& FileName, const std::string& Description) {
  if (!FBoatSim) return;
  ::WriteSituation(FileName, Description, *FBoatSim, *this);
}

void TFormOHX1Client::LoadInstrumentSettings(TKorvaalIniFile& Ini) {
  if (FInstrumentPanel) {
    // The panel is fitted to the view's present size before the stored settings are applied, so
    // that they are applied to a desktop of the right size.
    FInstrumentPanel->FitDesktop(FSimView->ClientWidth(), FSimView->ClientHeight());
    FInstrumentPanel->LoadSettings(Ini);
  } else
    FInstrumentSections.LoadSettings(Ini);
}

// Without a panel the sections read by LoadInstrumentSettings are written back from
// FInstrumentSections, so a run without an overlay does not lose the user's instrument layout.
void TFormOHX1Client::SaveInstrumentSettings(TKorvaalIniFile& Ini) {
  if (FInstrumentPanel)
    FInstrumentPanel->SaveSettings(Ini, FMode == 0);
  else
    FInstrumentSections.SaveSettings(Ini);
}

// Notes a placed buoy where PlacedBuoys will look for it: in the panel if there is one, otherwise
// as kind and position in FBuoysWithoutChart. A null buoy is ignored.
void TFormOHX1Client::BuoyPlaced(int32_t Kind, TBuoy* Buoy) {
  if (!Buoy) return;
  if (FInstrumentPanel) {
    FInstrumentPanel->AddBuoy(Kind, Buoy);
  } else {
    const TCoord3DDbl p = Buoy->Position();
    FBuoysWithoutChart.push_back({Kind, p.x, p.y});
  }
}

std::vector<TPlacedBuoy> TFormOHX1Client::PlacedBuoys() const {
  return FInstrumentPanel ? FInstrumentPanel->PlacedBuoys() : FBuoysWithoutChart;
}

// Makes the instrument panel once per scene and connects it to the boats, chart, cameras and
// buoys. It does nothing without an overlay. A panel that cannot be made leaves the pointer null,
// and the run goes on without instruments.
void TFormOHX1Client::CreateInstruments() {
  TD2DDesktop* desk = OverlayDesktop();
  if (FInstrumentPanel || !desk || !FBoatSim) return;
  try {
    // The keys 1 to 0 are the Instruments menu's.
    FInstrumentPanel = std::make_unique<TSimInstruments>(*desk, FBoatSim->Scene(), nullptr,
                                                         ProgramFile("resource\\interface\\"));
  } catch (const std::exception& e) {
    SituationWarning(std::string("The instruments could not be made: ") + e.what());
    return;
  }
  // The chart places the own boat outside a demonstration; the boat starts
  // again there at rest and the cameras follow it. The instruments keep
  // their log, trip and track: the place is a jump of the boat, not a new
  // voyage.
  FInstrumentPanel->MayPlaceBoat = [this] { return FMode != 3; };
  FInstrumentPanel->OnBoatPlaced = [this] {
    // Flag 1 restarts the boat, and with it the wind and the waves, but leaves out flag 4, the
    // restart of the instruments.
    ApplySettings(1);
    ReattachFollowCameras();
  };
  FInstrumentPanel->OnLightsChanged = [this](uint8_t Groups) {
    if (FClient && FMode == 1) FClient->SendCommand(Groups);
  };
  FInstrumentPanel->HookChart(
      FBoatSim->BoatList(), FMode == 1,
      [this](int32_t& X, int32_t& Y) {
        if (!FSimView || !FSimView->Window()) return false;
        const QPoint p = FSimView->Window()->mapFromGlobal(QCursor::pos());
        X = p.x(), Y = p.y();
        return true;
      },
      [this](const std::string& Message) { SituationWarning("The chart could not be shown: " + Message); });
  FInstrumentPanel->HookCameras([this](double X, double Y) { FBoatSim->AddChartCamera(X, Y); },
                                 [](TCamera* Camera) { return TBoatSim::ChartCameraMovable(Camera); },
                                 [this](TCamera* Camera, double X, double Y) { FBoatSim->MoveChartCamera(Camera, X, Y); });
  FInstrumentPanel->HookBuoys(ProgramFile("resource\\buoys\\"), [this](const std::string& Message) {
    SituationWarning("The buoy could not be placed: " + Message);
    PostShowWarnings();
  });
  FInstrumentPanel->SetScenery(FBoatSim->Scenery());
  FInstrumentPanel->SetBoat(FBoatSim->OwnBoat());
}

void TFormOHX1Client::FreeInstruments() { FInstrumentPanel.reset(); }

void TFormOHX1Client::SceneryChanged(TObject*) {
  // The harbour's traffic belongs to its scenery, however it was loaded.
  MakeHarbourAnimation(nullptr);
  ReattachFollowCameras();
  if (FInstrumentPanel && FBoatSim) FInstrumentPanel->SetScenery(FBoatSim->Scenery());
}

// Sets up each camera's following tracker again with its own present values. The user's angle,
// distance and offset stay as they were while the tracker attaches anew to a boat that has jumped.
// Cameras with another kind of tracker, or none, fail the cast and are skipped.
void TFormOHX1Client::ReattachFollowCameras() {
  TExtScene* scene = FBoatSim ? FBoatSim->Scene() : nullptr;
  if (!scene || !FBoatSim->OwnBoat()) return;
  for (int32_t c = 0; c < scene->GetCameraCount(); ++c)
    if (auto* f = dynamic_cast<TFollowLookAtTracker*>(scene->GetCamera(c)->ActiveTracker()))
      f->Setup(f->Followed(), f->HeadingFrame(), f->Smooth(), f->Yaw(), f->Pitch(), f->Distance(), f->Offset());
}

// Restarts parts of a running simulation by flag: 1 the own boat, 2 wind and waves, 4 the
// instruments. Flag 1 brings flag 2 with it, so a call with 1 acts as 3 and leaves the instruments
// alone. Before the simulation runs it does nothing.
void TFormOHX1Client::ApplySettings(uint8_t Flags) {
  TExtScene* scene = FBoatSim ? FBoatSim->Scene() : nullptr;
  if (!scene || !scene->Simulating()) return;
  // One copy serves all the restarts, so that they start from the same moment.
  const TSimInfo info = scene->SimInfo();
  if (Flags & 1) Flags |= 2;
  if (Flags & 2) {
    scene->StartWindRamp(true, 3.0f);
    scene->WaveEngine().StartSimulation(info);
  }
  if (Flags & 1)
    if (TBoat* own = FBoatSim->OwnBoat()) own->RestartSimulation(info);
  if ((Flags & 4) && FInstrumentPanel) FInstrumentPanel->Restart(info);
}

// Runs when the boat list drops a boat. The panel, the key bindings and the session's map each let
// go of it, but only if it is the boat they hold.
void TFormOHX1Client::BoatRemoved(TScene*, TBoat* Boat) {
  if (FInstrumentPanel && FInstrumentPanel->Boat() == Boat) FInstrumentPanel->SetBoat(nullptr);
  if (FKeys && FKeys->Boat() == Boat) FKeys->Unbind();
  ForgetSessionBoat(Boat);
}

void TFormOHX1Client::ForgetSessionBoat(TBoat* Boat) {
  // A user's boat that the boat list frees leaves the user too: no state
  // reaches it any more, and the user's leaving frees nothing again.
  for (auto it = FSessionBoats.begin(); it != FSessionBoats.end();) {
    if (it->second.Boat != Boat) {
      ++it;
      continue;
    }
    if (FClient) {
      // The user record is also used by the client's receive thread, so the link is taken off it
      // under the client's lock.
      TLockGuard guard(FClient->Lock());
      // Compared with this entry's link, so a user who has meanwhile been given another one keeps
      // it.
      if (TUDPClientUser* user = FClient->FindUser(it->first); user && user->Boat == it->second.Link.get())
        user->Boat = nullptr;
    }
    // Erasing frees the link, so it comes after the user has let go of it; the returned iterator
    // continues the walk.
    it = FSessionBoats.erase(it);
  }
}

void TFormOHX1Client::CameraCreated(TScene*, TCamera* Camera) {
  if (FKeys) FKeys->BindCameraControls(Camera);
}

void TFormOHX1Client::CrewCreated(TObject*, TObject* Crew) {
  if (FKeys) FKeys->CrewCreated(dynamic_cast<TCrew*>(Crew));
}

// Moves everything that follows the own boat to the new one. The boat may be null, in which case
// the panel, the keys and the desktop are set to none. A new boat starts with all its light groups
// switched off.
void TFormOHX1Client::BoatChanged(TObject*) {
  TBoat* boat = FBoatSim ? FBoatSim->OwnBoat() : nullptr;
  if (FInstrumentPanel) FInstrumentPanel->SetBoat(boat);
  // A bollard grabbed on the old boat goes with it.
  FMooringAid.Forget();
  if (FKeys) FKeys->BindBoatControls(boat);
  if (boat)
    for (int32_t i = 0; i < boat->GetLightGroupCount(); ++i) boat->GetLightGroup(i)->SetActive(false);
  SyncDesktop();
}

void TFormOHX1Client::SetMooring(bool Value) {
  FMooringAid.SetMooring(Value, OverlayDesktop());
  // Shows the state the mooring aid reports after the call, which need not be the value that was
  // asked for.
  if (FDesktop) FDesktop->SetMooringMode(Mooring());
}

void TFormOHX1Client::SetStatusBarVisible(bool Value) {
  FStatusBarVisible = Value;
  if (FDesktop) FDesktop->SetStatusBarVisible(Value);
}

void TFormOHX1Client::SetSteeringWheelMode(int32_t Value) {
  // The modes are 0, 1 and 2; anything else, such as 3 or -1 from a settings file, becomes 0. The
  // toggles step through them with (mode + 1) % 3, so 2 is followed by 0.
  FSteeringWheelMode = Value >= 0 && Value <= 2 ? Value : 0;
  if (FDesktop) FDesktop->SetSteeringWheelMode(FSteeringWheelMode);
}

void TFormOHX1Client::SimViewDesktopCreated(TObject*) {
  TD2DDesktop* desk = OverlayDesktop();
  if (!desk) return;
  TSimDesktop::THandlers handlers;
  handlers.ViewOwnBoat = [this] {
    if (FBoatSim && FBoatSim->OwnBoat()) FBoatSim->ViewOwnBoat();
  };
  handlers.ToggleMooring = [this] { SetMooring(!Mooring()); };
  handlers.CycleSteeringWheel = [this] { SetSteeringWheelMode((FSteeringWheelMode + 1) % 3); };
  try {
    // Made before the menu and the boxes, which take their skin from it. If it fails, neither menu
    // nor chat is made; if only the menu fails, the desktop and the chat still work.
    FDesktop = std::make_unique<TSimDesktop>(*desk, FSimLoop, FMode, ProgramFile("resource\\interface\\"),
                                             std::move(handlers));
  } catch (const std::exception& e) {
    SituationWarning(std::string("The status bar could not be made: ") + e.what());
    return;
  }
  try {
    const TProgInfo* info = ProgInfo();
    FMenu = std::make_unique<TSimMainMenu>(*desk, *FSimLoop->DirectInput(), FHost.get(),
                                           info && !info->ProductName.empty() ? info->ProductName : "Simulator",
                                           ProgramFile("resource\\interface\\"), FDesktop->InterfaceSkin(),
                                           MenuHandlers());
  } catch (const std::exception& e) {
    SituationWarning(std::string("The main menu could not be made: ") + e.what());
  }
  // A session's chat window: what the user types goes to the session.
  if (FMode == 1)
    FChat = CreateChatOnDesktop(*desk, [this](const std::string& Text) {
      if (FClient && !Text.empty()) FClient->SendChat(Text);
    });
  SyncDesktop();
  RefreshMenu();
}

// Frees what stands on the desktop while the desktop still exists. The menu goes before FDesktop,
// whose skin it was given, and clearing the chat handle makes ChatLine report false, so that
// notices turn to the line on the view.
void TFormOHX1Client::SimViewDesktopDestroy(TObject*) {
  // The panel frees its instruments itself, before the desktop does.
  FreeInstruments();
  FMenu.reset();
  FChat = 0;
  FDesktop.reset();
}

// Hands the whole state kept by the form to the desktop. It is called both when a desktop is made
// and when a scene or boat is ready, so either may come first; missing parts are passed as null.
void TFormOHX1Client::SyncDesktop() {
  if (!FDesktop) return;
  FDesktop->SetStatusBarVisible(FStatusBarVisible);
  FDesktop->SetSteeringWheelMode(FSteeringWheelMode);
  FDesktop->SetMooringMode(Mooring());
  FDesktop->SetScene(FBoatSim ? FBoatSim->Scene() : nullptr);
  FDesktop->SetBoat(FBoatSim ? FBoatSim->OwnBoat() : nullptr);
}

void TFormOHX1Client::SelectBoat(const TGUID& Boat, const std::string& Style) {
  if (!FBoatSim) return;
  RenderStage(kStageLoadingBoat);
  FSimLoop->Direct3D()->FadeIn(kStageLoadingBoat, 0);
  try {
    // Without a situation the new boat takes the old one's place.
    FBoatSim->LoadBoat(Boat, "", 0, 0, 0, 0, nullptr, Style);
  } catch (const std::exception& e) {
    SituationWarning(std::string("The boat could not be loaded: ") + e.what());
    PostShowWarnings();
  }
  RefreshMenu();
}

void TFormOHX1Client::SetTimeFactor(float Value) {
  // Written as a negated comparison so that a value that is not a number is caught along with zero
  // and negative ones. These and infinity all become 1, real time.
  if (!(Value > 0) || !std::isfinite(Value)) Value = 1.0f;
  if (FBoatSim && FBoatSim->Scene() && FBoatSim->Scene()->Clock()) FBoatSim->Scene()->Clock()->SetTimeFactor(Value);
}

// Draws one loading stage outside the loop's own frames. A failure here is only a warning, and the
// loading it accompanies goes on.
void TFormOHX1Client::RenderStage(uint32_t Stage) {
  try {
    FSimLoop->Direct3D()->RenderOverlayOnly(Stage);
  } catch (const std::exception& e) {
    SituationWarning(e.what());
  }
}

// Notes a warning in two lists and on the error stream, without showing a box. FWarnings keeps the
// text of the whole run; FUnshownWarnings holds what the next ShowWarnings will display.
void TFormOHX1Client::SituationWarning(const std::string& Text) {
  FWarnings += Text + "\n";
  FUnshownWarnings += Text + "\n";
  std::cerr << Text << "\n";
}

// For callers inside a frame, a callback or an overlay window. Several posts in one turn give one
// box, since the first takes all the text and the rest find none.
void TFormOHX1Client::PostShowWarnings() {
  Post([this] { ShowWarnings(); });
}

void TFormOHX1Client::ShowWarnings() {
  if (FUnshownWarnings.empty()) return;
  // The text is taken out before the box opens, because a modal box can let further warnings
  // arrive; those wait for the next box. The explicit clear is needed, as a moved-from string is
  // not guaranteed to be empty.
  std::string text = std::move(FUnshownWarnings);
  FUnshownWarnings.clear();
  // Drops the final line break. The text cannot be empty here, since each warning ends with one.
  text.pop_back();
  if (Notice()) {
    Notice()(text);
    return;
  }
  // A closing window has no view left to show a box on.
  TD2DDesktop* desk = OverlayDesktop();
  if (desk && FDesktop && !FClosed)
    AskOnDesktop(*desk, text, 0, OKButton(), nullptr, FDesktop->InterfaceSkin());
  else
    MsgBox(text, mtWarning, TMsgDlgButtons{mbOK});
}

// ---------------------------------------------------------------- frames

void TFormOHX1Client::SimLoopSimCalculate(TObject*, const TSimInfo& SimInfo) {
  // The work of one frame, in order: the boats move first, and the keys, the mooring cursor, the
  // harbour traffic and the menu then work from the new state.
  ++FFrames;
  FFrameRate = SimInfo.FrameRate;
  if (FBoatSim) FBoatSim->SimCalculate(SimInfo);
  if (FKeys) FKeys->Refresh({FMode, FBoatSim && FBoatSim->BoatList() ? FBoatSim->BoatList()->GetCount() : 0});
  if (FControlsChanged && FDesktop) FDesktop->ControlsChanged();
  // Cleared even when there is no desktop to tell, so that an old change is not reported to a
  // desktop made later.
  FControlsChanged = false;
  TD2DDesktop* desk = OverlayDesktop();
  // Taken once a frame and read by the Stop command. The input that closes a modal window
  // therefore still finds it marked as shown and does not ask to end the run as well.
  FModalShown = desk && ModalWindowShown(*desk);
  FWallTime = SimInfo.WallTime;
  MooringCursorCheck();
  if (FHarbourAnimation) FHarbourAnimation->Update(SimInfo);
  RefreshMenu();
}

// Setting Key to zero marks Escape as used. Through the comma it belongs to the same condition as
// the post, so every other key passes on unchanged.
void TFormOHX1Client::SimViewKeyDown(TObject*, uint16_t& Key, uint8_t) {
  // The keys reach the window through the menu's actions; only a view
  // without an overlay (and so without a menu) ends the run on Escape.
  if (!FMenu && Key == 0x1B) Post([this] { Close(); }), Key = 0;
}

void TFormOHX1Client::SimLoopSimStart(TObject*, const TSimInfo& SimInfo) {
  if (FBoatSim) FBoatSim->SimStart();
  MakeHarbourAnimation(&SimInfo);
}

// Makes the traffic anew for the current scenery, and only if its identifier is the harbour's.
// SceneryChanged calls it with null during the load, when the simulation may not run yet;
// SimLoopSimStart then makes it again and starts it with the frame's data.
void TFormOHX1Client::MakeHarbourAnimation(const TSimInfo* SimInfo) {
  FHarbourAnimation.reset();
  TScenery* scenery = FBoatSim ? FBoatSim->Scenery() : nullptr;
  if (!scenery || GUIDToStr(scenery->GUID()) != kHarbourSceneryGUID) return;
  FHarbourAnimation = std::make_unique<TPortMotionAnimation>(*scenery);
  // A harbour loaded during a run sets its traffic going at once; one
  // loaded before the start waits for it.
  TExtScene* scene = FBoatSim->Scene();
  if (SimInfo)
    FHarbourAnimation->Start(*SimInfo);
  else if (scene && scene->Simulating())
    FHarbourAnimation->Start(scene->SimInfo());
}

// The animation refers to the scenery it was made for, so it is freed before that scenery is
// replaced. SceneryChanged makes the next one.
void TFormOHX1Client::SceneryChanging(TObject*) { FHarbourAnimation.reset(); }

void TFormOHX1Client::SimViewRender(TObject*, const TSimInfo& SimInfo) {
  // The texts need the small font and a boat simulation; StatisticsLines relies on the latter
  // without testing it.
  if (!FSmallFont || !FBoatSim) return;
  TViewOverlayState s;
  TD2DDesktop* desk = OverlayDesktop();
  s.Width = FSimView->ClientWidth();
  s.Height = FSimView->ClientHeight();
  // With a desktop its own size replaces the view's, so that the texts line up with the obstacles,
  // which are desktop rectangles.
  if (desk) DesktopSize(*desk, s.Width, s.Height);
  if (FStatistics) s.Statistics = StatisticsLines(SimInfo);
  if (TMatchRace* race = FBoatSim->MatchRace(); race && race->State() != TMatchRace::stIdle) {
    s.RaceRunning = true;
    s.Countdown = race->State() == TMatchRace::stCountdown;
    s.RaceTime = race->GetRaceTime(SimInfo.Time);
  }
  s.RaceMessage = FBoatSim->MessageText;
  s.Paused = SimInfo.Paused;
  s.TimeFactor = SimInfo.TimeFactor;
  s.FixedPosition = FBoatSim->OwnBoat() && FBoatSim->Moored();
  s.Obstacles = HeadUpObstacles();
  DrawViewOverlays(FSmallFont.get(), FBigFont ? FBigFont.get() : FSmallFont.get(), s);
  // The session's line (chat, joins, leaves), with a dark shadow that
  // keeps it legible over a bright sky.
  if (SimInfo.WallTime < FSessionLineUntil) {
    // Leaves room for two rows of text under a margin of 6 pixels: a line height of 14 gives 6 + 2
    // * 16 = 38. The shadow is drawn first, one pixel to the right and below, so that the white
    // text covers it.
    const float y = 6 + 2 * float(FSmallFont->GetLineHeight() + 2);
    FSmallFont->DrawText(0xA0000000u, FSessionLine, 9, y + 1, false);
    FSmallFont->DrawText(0xFFFFFFFFu, FSessionLine, 8, y, false);
  }
}

// Collected anew for each frame, so the race texts follow instruments and a wheel that are moved,
// shown or hidden.
std::vector<TOverlayRect> TFormOHX1Client::HeadUpObstacles() const {
  std::vector<TOverlayRect> rects;
  if (FDesktop) FDesktop->AddHeadUpObstacles(rects);
  if (FInstrumentPanel) FInstrumentPanel->AddHeadUpObstacles(rects);
  return rects;
}

std::vector<std::string> TFormOHX1Client::StatisticsLines(const TSimInfo& SimInfo) const {
  // A value that is not finite is shown as 0. The buffer bounds the output, so a huge number is
  // cut off after 63 characters instead of running over.
  auto fixed = [](double V, int Decimals) {
    char t[64];
    std::snprintf(t, sizeof t, "%.*f", Decimals, std::isfinite(V) ? V : 0.0);
    return std::string(t);
  };
  auto coord = [&](const TCoord3DDbl& P) {
    return "(" + fixed(P.x, 2) + ", " + fixed(P.y, 2) + ", " + fixed(P.z, 2) + ")";
  };
  auto dateTime = [](double Days) {
    int y, mo, d, h, mi, se, ms;
    kvlib::DecodeDateTime(Days, y, mo, d, h, mi, se, ms);
    char t[64];
    std::snprintf(t, sizeof t, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
    return std::string(t);
  };
  std::vector<std::string> lines;
  lines.push_back("fps = " + fixed(SimInfo.FrameRate, 1));
  TDirect3D* d3d = FSimLoop->Direct3D();
  const std::string renderer = d3d->Device() ? d3d->Device()->Description : std::string();
  lines.push_back("Device = " + renderer + ", " + (IsSoftwareRenderer(renderer) ? "software" : "hardware"));
  TExtScene* scene = FBoatSim->Scene();
  lines.push_back("Skydome radius: " + fixed(scene ? scene->SkyDome().Range() / 1000.0 : 0.0, 1) + " km");
  TCamera* camera = scene ? scene->ActiveCamera() : nullptr;
  const TCoord3DDbl eye = camera ? camera->WorldPosition() : TCoord3DDbl{};
  // Without a camera the lines still appear, with the eye at the origin and a front of (0, 0, 1).
  const TCoord3D f = camera ? camera->Front() : TCoord3D{0, 0, 1};
  lines.push_back("Camera at " + coord(eye));
  lines.push_back("Camera z: " + coord({f.x, f.y, f.z}));
  if (TBoat* own = FBoatSim->OwnBoat()) {
    const TCoord3DDbl p = own->WorldPosition();
    lines.push_back("Distance to boat: " + fixed(std::hypot(p.x - eye.x, p.y - eye.y, p.z - eye.z), 3));
  } else {
    // An empty line takes the place of the distance, so that the time lines below do not jump when
    // there is no own boat.
    lines.emplace_back();
  }
  lines.push_back("Time UTC: " + dateTime(SimInfo.DateTime));
  // The offset is in hours and the date in days, hence the division by 24: two hours ahead adds
  // 0.0833 of a day. Without a scenery local time equals UTC.
  const double zone = FBoatSim->Scenery() ? TimeZoneOffset(FBoatSim->Scenery()->TimeZone()) : 0.0;
  lines.push_back("Time local: " + dateTime(SimInfo.DateTime + zone / 24.0));
  return lines;
}

void TFormOHX1Client::SimViewRenderFadeIn(TObject*, uint8_t Alpha, uint32_t UserData) {
  DrawFadeInText(FBigFont ? FBigFont.get() : FSmallFont.get(), FSimView->ClientWidth(), FSimView->ClientHeight(),
                 Alpha, UserData);
}

void TFormOHX1Client::ShowHelpControls() {
  if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop) ShowHelpOnDesktop(*desk, FDesktop->InterfaceSkin());
}

// ---------------------------------------------------------------- mooring aid

TD2DDesktop* TFormOHX1Client::OverlayDesktop() const {
  // Null while there is no view or its desktop does not exist. Callers ask again each time instead
  // of keeping the pointer, because the view can destroy and remake its desktop.
  return FSimView ? OverlayDesktopOf(FSimView->Desktop()) : nullptr;
}

TMooringCamera TFormOHX1Client::MooringCamera() const {
  return MooringCameraOf(FSimLoop->Direct3D()->Camera(), OverlayDesktop());
}

void TFormOHX1Client::HookMooringDesktop() {
  TD2DDesktop* desk = OverlayDesktop();
  // Called every frame, but goes on only when the mooring aid reports that this desktop still
  // needs its hooks, as after the desktop was remade.
  if (!FMooringAid.NeedsHook(desk)) return;
  TMooringDesktopHooks hooks;
  hooks.Move = [this](TViewPixel Cursor) { MooringPull(Cursor); };
  // The first form of the input bindings' mooring pick and toggle: mouse
  // button 1 on the bare desktop, outside a demonstration.
  hooks.Press = [this](TViewPixel Cursor) {
    if (FMode != 3 && FBoatSim) FMooringAid.Grab(OverlayDesktop(), FBoatSim->OwnBoat(), Cursor, MooringCamera());
  };
  hooks.Release = [this](TViewPixel Cursor) {
    if (!FBoatSim) return;
    FMooringAid.Release(
        FBoatSim->OwnBoat(), Cursor, FBoatSim->MooringSpeedLimit,
        [this](TViewPixel At) {
          if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop)
            NoteOnDesktop(*desk, LangText(StrClient::StatusMooringSpeedExceeded), At.X, At.Y, 2.0f,
                          FDesktop->InterfaceSkin());
        },
        FBoatSim->Marker());
  };
  hooks.ShowCursor = [this](int16_t Cursor) {
    if (FSimView && FSimView->Window()) FSimView->Window()->setCursor(CursorFor(Cursor));
  };
  FMooringAid.HookDesktop(desk, hooks);
}

// Checks the pointer each frame instead of only when it moves, so that its shape stays right while
// the boat drifts under a still mouse.
void TFormOHX1Client::MooringCursorCheck() {
  HookMooringDesktop();
  TD2DDesktop* desk = OverlayDesktop();
  if (!FMooringAid.Mooring() || !desk || !FBoatSim || !FSimView->Window()) return;
  const QPoint p = FSimView->Window()->mapFromGlobal(QCursor::pos());
  FMooringAid.CheckCursor(desk, FBoatSim->OwnBoat(), {p.x(), p.y()}, MooringCamera());
}

void TFormOHX1Client::MooringPull(TViewPixel Cursor) {
  if (FBoatSim) FMooringAid.MooringPull(FBoatSim->OwnBoat(), Cursor, MooringCamera(), FBoatSim->Marker());
}

void TFormOHX1Client::MooringKeyToggle(TObject*) {
  if (FMode != 3) SetMooring(!Mooring());
}

// ---------------------------------------------------------------- main menu

TSimMenuState TFormOHX1Client::MenuState() const {
  // Takes a snapshot of everything the menu marks or greys out. It may be asked for before a scene
  // exists or after it has gone, so each part is tested and a missing one leaves the record's
  // default.
  TSimMenuState s;
  s.Mode = FMode;
  s.Client = FClient != nullptr;
  TBoat* own = FBoatSim ? FBoatSim->OwnBoat() : nullptr;
  s.OwnBoat = own != nullptr;
  s.Paused = FSimClock && FSimClock->IsPaused();
  if (TMatchRace* race = FBoatSim ? FBoatSim->MatchRace() : nullptr) {
    s.HasRace = true;
    s.RaceRunning = race->State() != TMatchRace::stIdle;
    // Only the user the server's start named may stop the race: asking
    // for a start that another's overtook, or that was refused, gives
    // no say over the race that runs.
    s.RaceStartedHere = s.RaceRunning && FBoatSim->MatchStartedHere();
  }
  TDirect3D* d3d = FSimLoop ? FSimLoop->Direct3D() : nullptr;
  // Counts as windowed while there is no device object to ask.
  s.Windowed = !d3d || d3d->Windowed();
  if (TExtScene* scene = FBoatSim ? FBoatSim->Scene() : nullptr) {
    s.TimeFactor = scene->Clock() ? scene->Clock()->TimeFactor() : 1.0f;
    if (auto* wind = dynamic_cast<TWindLayer*>(&scene->WindLayer())) s.WindVisible = wind->GetVisible();
    s.CameraCount = scene->GetCameraCount();
    for (int32_t i = 0; i < scene->GetCameraCount(); ++i)
      if (scene->GetCamera(i) == scene->ActiveCamera()) s.ActiveCamera = i;
    s.Tracker = TBoatSim::TrackerIndex(scene->ActiveCamera());
    s.BoatCount = FBoatSim->BoatList() ? FBoatSim->BoatList()->GetCount() : 0;
  }
  s.AutoCamera = FBoatSim && FBoatSim->GetAutoCam();
  if (FInstrumentPanel)
    for (int32_t i = 0; i < 10; ++i) s.InstrumentVisible[size_t(i)] = FInstrumentPanel->InstrumentVisible(i);
  if (own && own->Parts()) {
    // Five bytes hold feature numbers 0 to 39, with number B at bit B % 8 of byte B / 8. Number 22
    // is bit 6 of byte 2, and 32 is bit 0 of byte 4.
    const std::array<uint8_t, 5>& f = own->Features();
    // Features 22 (unit-1 engine), 27 (unit-1 SLC jet) and 32 (helmsman).
    auto bit = [&f](int B) { return (f[size_t(B / 8)] >> (B % 8) & 1) != 0; };
    s.EngineControl = bit(22) || bit(27);
    s.HelmsmanView = bit(32) || own->Parts()->HasCrew();
    s.RudderLift1 = bit(18);
    s.RudderLift2 = bit(19);
  }
  s.SteeringWheelMode = FSteeringWheelMode;
  s.Statistics = FStatistics;
  s.FixedPosition = FBoatSim && FBoatSim->Moored();
  s.StatusBarVisible = FStatusBarVisible;
  if (TDirectSound* sound = FSimLoop ? FSimLoop->DirectSound() : nullptr) {
    s.SoundEnabled = sound->SoundEnabled();
    s.SoundGroups = sound->ActiveSoundGroups();
  }
  return s;
}

void TFormOHX1Client::RefreshMenu() {
  if (!FMenu) return;
  FMenu->Refresh(MenuState());
  // The camera entries are rebuilt in a posted call, because a refresh also runs from within the
  // menu's own commands. The flag keeps to one rebuild in the queue although the refresh comes
  // every frame.
  if (FMenu->CamerasStale() && !FCamerasRebuildPosted) {
    FCamerasRebuildPosted = true;
    Post([this, alive = std::weak_ptr<int>(FAlive)] {
      if (alive.expired()) return;
      FCamerasRebuildPosted = false;
      if (FMenu) FMenu->RebuildCameras();
    });
  }
}

void TFormOHX1Client::ToggleSoundGroup(uint32_t Mask) {
  TDirectSound* sound = FSimLoop->DirectSound();
  // The exclusive-or flips just the bits of Mask: groups 0x7E with mask 0x04 become 0x7A. The
  // result is stored at once, and the constructor reads it back in the next run.
  sound->SetActiveSoundGroups(sound->ActiveSoundGroups() ^ Mask);
  StoreSoundSwitches(int32_t(sound->ActiveSoundGroups()), sound->SoundEnabled());
}

TSimMenuHandlers TFormOHX1Client::MenuHandlers() {
  TSimMenuHandlers h;
  auto on = [&h](TSimCommand C, std::function<void()> F) { h.Commands[size_t(C)] = std::move(F); };
  // Copied into the handlers that need it and evaluated when they run, so they meet the scene of
  // that moment, or null, and not the one from when the menu was made.
  auto scene = [this] { return FBoatSim ? FBoatSim->Scene() : nullptr; };
  on(TSimCommand::Pause, [this] {
    if (!FSimClock) return;
    if (FSimClock->IsPaused())
      FSimClock->Resume();
    else
      FSimClock->Pause();
  });
  on(TSimCommand::FullScreen, [this] {
    TDirect3D* d3d = FSimLoop->Direct3D();
    try {
      // Keeps the adapter and the display mode and flips only the windowed setting.
      d3d->SetDevice(d3d->Device(), d3d->DisplayMode(), !d3d->WindowedSetting());
    } catch (const std::exception& e) {
      SituationWarning(std::string("The screen mode could not be changed: ") + e.what());
      PostShowWarnings();
    }
  });
  on(TSimCommand::Statistics, [this] { FStatistics = !FStatistics; });
  on(TSimCommand::FixedPosition, [this] {
    if (FBoatSim) FBoatSim->SetMoored(!FBoatSim->Moored());
  });
  on(TSimCommand::HelpControls, [this] { ShowHelpControls(); });
  on(TSimCommand::BoatSettings, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop && FBoatSim)
      ShowBoatSettingsOnDesktop(*desk, *FBoatSim, ProgramFile("resource\\interface\\boat.tga"),
                                FDesktop->InterfaceSkin());
  });
  // The instruments show the new units at once.
  on(TSimCommand::Units, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop)
      ShowUnitsOnDesktop(*desk, FDesktop->InterfaceSkin(), [this] {
        // The units window can outlast the panel, so both pointers are tested again when its
        // result arrives.
        if (FInstrumentPanel) FInstrumentPanel->ReadDisplayUnits();
        if (FDesktop) FDesktop->ReadUnitPreferences();
      });
  });
  // The situation and scenery windows; their results act once the input
  // dispatch that closed them is over.
  on(TSimCommand::LoadSituation, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop)
      ShowSituationLoadOnDesktop(*desk, FDesktop->InterfaceSkin(),
                                 [this](const std::string& File) { RequestReload(File); });
  });
  on(TSimCommand::SaveSituation, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop)
      ShowSituationSaveOnDesktop(*desk, FDesktop->InterfaceSkin(),
                                 [this](const std::string& File, const std::string& Description, bool NewFile) {
                                   SaveSituationAs(File, Description, NewFile);
                                 });
  });
  on(TSimCommand::Scenery, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop && FBoatSim)
      ShowScenerySelectOnDesktop(*desk, *FBoatSim, FDesktop->InterfaceSkin(),
                                 [this](const TGUID& Scenery) { Post([this, Scenery] { ChangeScenery(Scenery); }); });
  });
  // Restarts boat, wind and waves through flag 1; the instruments keep running.
  on(TSimCommand::BoatReset, [this] { ApplySettings(1); });
  on(TSimCommand::Performance, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop && FBoatSim)
      ShowPerformanceOnDesktop(*desk, *FBoatSim, FDesktop->InterfaceSkin());
  });
  on(TSimCommand::CameraOptions, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop && FBoatSim)
      ShowCameraOptionsOnDesktop(*desk, *FBoatSim, FDesktop->InterfaceSkin());
  });
  on(TSimCommand::BoatSelect, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop && FBoatSim)
      ShowBoatSelectOnDesktop(*desk, *FBoatSim, FDesktop->InterfaceSkin(),
                              [this](const TGUID& Boat, const std::string& Style) { SelectBoat(Boat, Style); });
  });
  // The new sea, sky and wind take over from calm.
  on(TSimCommand::EnvironmentSettings, [this, scene] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FDesktop)
      if (TExtScene* s = scene())
        ShowEnvironmentOnDesktop(*desk, *s, FDesktop->InterfaceSkin(), [this] { ApplySettings(1 | 2); });
  });
  h.Help = [this] { ShowHelpControls(); };
  on(TSimCommand::SlowMotion, [this] { SetTimeFactor(0.5f); });
  on(TSimCommand::RealTime, [this] { SetTimeFactor(1.0f); });
  on(TSimCommand::FastMotion, [this] { SetTimeFactor(4.0f); });
  on(TSimCommand::StartMatch, [this] {
    if (FBoatSim) FBoatSim->RequestMatchStartStop();
  });
  on(TSimCommand::Chat, [this] {
    if (TD2DDesktop* desk = OverlayDesktop(); desk && FChat) ChatSetTyping(*desk, FChat, true);
  });
  on(TSimCommand::Stop, [this] {
    // Posted because the close can free the menu that is just carrying out this command.
    if (!FModalShown) Post([this] { Close(); });
  });
  on(TSimCommand::ShowWind, [scene] {
    if (TExtScene* s = scene())
      if (auto* wind = dynamic_cast<TWindLayer*>(&s->WindLayer())) wind->SetVisible(!wind->GetVisible());
  });
  // The position in the table is the instrument's index in the panel, from 0 for the autopilot to
  // 9 for the vector diagram. MenuState reads the visibility marks by the same index, so the order
  // must not change on its own.
  const TSimCommand instruments[10] = {TSimCommand::Autopilot, TSimCommand::Chart,   TSimCommand::Clock,
                                       TSimCommand::Compass,   TSimCommand::EchoSounder,
                                       TSimCommand::EngineControl, TSimCommand::GPS, TSimCommand::Log,
                                       TSimCommand::Meteo,     TSimCommand::VectorDiagram};
  for (int32_t i = 0; i < 10; ++i)
    on(instruments[i], [this, i] {
      if (FInstrumentPanel) FInstrumentPanel->ToggleInstrument(i);
    });
  // The position is the tracker index given to SelectCameraTracker, so the order of this table
  // matters as well.
  const TSimCommand views[6] = {TSimCommand::ViewFree,          TSimCommand::ViewLookAtBoat,
                                TSimCommand::ViewFollowBoat,    TSimCommand::ViewFollowBoatFixed,
                                TSimCommand::ViewHelmsman,      TSimCommand::ViewHelmsmanFixed};
  for (int32_t i = 0; i < 6; ++i)
    on(views[i], [this, i] {
      if (FBoatSim) FBoatSim->SelectCameraTracker(i);
    });
  on(TSimCommand::AutoCameras, [this] {
    if (FBoatSim) FBoatSim->SetAutoCam(!FBoatSim->GetAutoCam());
  });
  on(TSimCommand::SteeringWheel, [this] {
    if (FMode != 3) SetSteeringWheelMode((FSteeringWheelMode + 1) % 3);
  });
  on(TSimCommand::StatusBar, [this] { SetStatusBarVisible(!FStatusBarVisible); });
  on(TSimCommand::Sound, [this] {
    TDirectSound* sound = FSimLoop->DirectSound();
    sound->SetSoundEnabled(!sound->SoundEnabled());
    StoreSoundSwitches(int32_t(sound->ActiveSoundGroups()), sound->SoundEnabled());
  });
  const TSimCommand groups[6] = {TSimCommand::BoatSounds,  TSimCommand::EnvironmentSounds,
                                 TSimCommand::InstrumentSounds, TSimCommand::WaterSounds,
                                 TSimCommand::WindSounds,  TSimCommand::WildlifeSounds};
  // The masks run from 2 for the boat sounds, through 4, 8, 16 and 32, to 64 for the wildlife
  // sounds. Bit 0 belongs to no entry here and keeps its state.
  for (int32_t i = 0; i < 6; ++i) on(groups[i], [this, i] { ToggleSoundGroup(uint32_t(2) << i); });
  h.SelectCamera = [scene](int32_t Index) {
    TExtScene* s = scene();
    // The index comes from a menu built earlier, and cameras may have gone since, so it is checked
    // against the present count.
    if (s && Index >= 0 && Index < s->GetCameraCount()) s->SetCamera(s->GetCamera(Index));
  };
  // Every command changes what some mark shows.
  for (auto& f : h.Commands)
    if (f) f = [this, g = std::move(f)] {
        // Each command that was filled in is wrapped so that the menu is refreshed right after it;
        // empty ones stay empty. The refresh still finds the form in place, because closing and
        // reloading are posted and not done inside the command.
        g();
        RefreshMenu();
      };
  return h;
}
