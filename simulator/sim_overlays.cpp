#include "simulator/sim_overlays.h"

#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_menu.h"
#include "overlaygui/d2d_msg_box.h"
#include "simulator/d2d_frm_chat.h"
#include "boat/boats.h"
#include "environment/scenery.h"
#include "simulator/boat_sim.h"
#include "simulator/d2d_frm_boat_select.h"
#include "simulator/d2d_frm_boat_settings.h"
#include "simulator/d2d_frm_camera_options.h"
#include "simulator/d2d_frm_environment.h"
#include "simulator/d2d_frm_help_controls.h"
#include "simulator/d2d_frm_performance.h"
#include "simulator/d2d_frm_units.h"
#include "simulator/d2d_frm_ranking.h"
#include "simulator/d2d_frm_scenery_select.h"
#include "simulator/d2d_frm_situation_load.h"
#include "simulator/d2d_frm_situation_save.h"
#include "foundation/program_files.h"
#include "platform/core/folders.h"
#include "simulator/gui_skin.h"
#include "simulator/situation_files.h"

uint16_t YesNoButtons() { return mbtYes | mbtNo; }
uint16_t OKButton() { return mbtOK; }

uint64_t AskOnDesktop(TD2DDesktop& Desktop, const std::string& Text, uint8_t DlgType, uint16_t Buttons,
                      std::function<void(int32_t Result)> Answer, const TD2DGUIStyle& Style) {
  D2DMessageDlg(&Desktop, "", Text, DlgType, Buttons,
                [Answer = std::move(Answer)](TD2DControl* Sender) {
                  if (Answer) Answer(static_cast<TD2DMsgBox*>(Sender)->ModalResult());
                },
                Style);
  // The box just made is the desktop's newest message box.
  for (int32_t i = Desktop.ChildCount() - 1; i >= 0; --i)
    if (auto* box = dynamic_cast<TD2DMsgBox*>(Desktop.GetChild(i))) return box->Handle();
  return 0;
}

bool CloseBoxOnDesktop(TD2DDesktop& Desktop, uint64_t Handle, int32_t Result) {
  auto* box = Handle ? dynamic_cast<TD2DMsgBox*>(Desktop.FindControl(Handle)) : nullptr;
  if (!box) return false;
  box->Close(Result);
  return true;
}

void NoteOnDesktop(TD2DDesktop& Desktop, const std::string& Text, int32_t X, int32_t Y, float Seconds,
                   const TD2DGUIStyle& Style) {
  D2DShowTimedMessage(&Desktop, Text, X, Seconds, Y, Style);
}

void ShowHelpOnDesktop(TD2DDesktop& Desktop, const TD2DGUIStyle& Style) {
  const THelpControlRows rows = HelpControlRows();
  auto* help = new TD2DFormHelpControls(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(),
                                        rows.Actions, rows.Keys, Style);
  help->SetParent(&Desktop);
  help->SetBounds((Desktop.Width() - help->Width()) / 2, (Desktop.Height() - help->Height()) / 2, help->Width(),
                  help->Height());
}

uint64_t ShowUnitsOnDesktop(TD2DDesktop& Desktop, const TD2DGUIStyle& Style, std::function<void()> Stored) {
  auto* units = new TD2DFormUnits(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(), Style);
  units->SetParent(&Desktop);
  units->SetBounds((Desktop.Width() - units->Width()) / 2, (Desktop.Height() - units->Height()) / 2,
                   units->Width(), units->Height());
  units->OnClose = [Stored = std::move(Stored)](TD2DControl* Sender) {
    if (static_cast<TD2DForm*>(Sender)->ModalResult() == 1 && Stored) Stored();
  };
  return units->Handle();
}

uint64_t ShowBoatSettingsOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const std::string& BoatImageFile,
                                   const TD2DGUIStyle& Style) {
  TBoat* own = Sim.OwnBoat();
  if (!own) return 0;
  TD2DFormBoatSettings* f = CreateBoatSettingsWindow(Sim, Desktop.Direct3D(), Desktop.DirectInput(),
                                                     Desktop.DirectSound(), BoatImageFile, Style);
  if (!f) return 0;
  f->SetParent(&Desktop);
  f->SetBounds((Desktop.Width() - f->Width()) / 2, (Desktop.Height() - f->Height()) / 2, f->Width(), f->Height());
  f->OnClose = [&Sim, guid = own->GUID](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormBoatSettings*>(Sender);
    if (form->ModalResult() == 1) StoreBoatSettingsResult(Sim, guid, *form);
  };
  return f->Handle();
}

namespace {
// Puts Window on Desktop, centred (rounding towards zero).
void PlaceCentred(TD2DDesktop& Desktop, TD2DForm& Window) {
  Window.SetParent(&Desktop);
  Window.SetBounds((Desktop.Width() - Window.Width()) / 2, (Desktop.Height() - Window.Height()) / 2, Window.Width(),
                   Window.Height());
}
}  // namespace

uint64_t ShowSituationLoadOnDesktop(TD2DDesktop& Desktop, const TD2DGUIStyle& Style,
                                    std::function<void(const std::string& FileName)> Chosen) {
  auto* f = new TD2DFormSituationLoad(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(),
                                      ProgramFile("data\\situations\\predefined"), ProgramFile("data\\situations\\"),
                                      ProgramFile("boats\\"), ProgramFile("sceneries\\"), Style);
  PlaceCentred(Desktop, *f);
  f->OnClose = [Chosen = std::move(Chosen)](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormSituationLoad*>(Sender);
    if (form->ModalResult() == 1 && Chosen) Chosen(form->SelectedFile);
  };
  return f->Handle();
}

uint64_t ShowSituationSaveOnDesktop(
    TD2DDesktop& Desktop, const TD2DGUIStyle& Style,
    std::function<void(const std::string& FileName, const std::string& Description, bool NewFile)> Chosen) {
  auto* f = new TD2DFormSituationSave(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(),
                                      ProgramFile("data\\situations\\"), ProgramFile("boats\\"),
                                      ProgramFile("sceneries\\"), Style);
  PlaceCentred(Desktop, *f);
  f->OnClose = [Chosen = std::move(Chosen)](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormSituationSave*>(Sender);
    if (form->ModalResult() == 1 && Chosen) Chosen(form->FileName, form->GetDescription(), form->NewFile);
  };
  return f->Handle();
}

uint64_t ShowScenerySelectOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style,
                                    std::function<void(const TGUID& Scenery)> Chosen) {
  const TGUID current = Sim.Scenery() ? Sim.Scenery()->GUID() : TGUID{};
  auto* f = new TD2DFormScenerySelect(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(), current,
                                      Sim.InstalledSceneries(), Style);
  PlaceCentred(Desktop, *f);
  f->ReportPreviewError();
  f->OnClose = [Chosen = std::move(Chosen)](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormScenerySelect*>(Sender);
    if (form->ModalResult() == 1 && Chosen) Chosen(form->GetSelectedGUID());
  };
  return f->Handle();
}

uint64_t ShowMatchResultsOnDesktop(TD2DDesktop& Desktop, const std::vector<std::unique_ptr<TParticipant>>& Results,
                                   const TD2DGUIStyle& Style, std::function<void()> Closed) {
  auto* f = new TD2DFormRanking(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(), Results, Style);
  PlaceCentred(Desktop, *f);
  f->OnClose = [Closed = std::move(Closed)](TD2DControl*) {
    if (Closed) Closed();
  };
  return f->Handle();
}

bool CloseWindowOnDesktop(TD2DDesktop& Desktop, uint64_t Handle, int32_t Result) {
  auto* form = Handle ? dynamic_cast<TD2DForm*>(Desktop.FindControl(Handle)) : nullptr;
  if (!form) return false;
  form->Close(Result);
  return true;
}

uint64_t ShowPerformanceOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style) {
  auto* f = new TD2DFormPerformance(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(), Style,
                                    Sim.SceneryRes(), Sim.SprayRes(), Sim.TextureMipFilter(), Sim.WaveFieldRes());
  f->OnChange = [&Sim](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormPerformance*>(Sender);
    Sim.SetSceneryRes(form->GetSceneryRes());
    Sim.SetSprayRes(form->GetSprayRes());
    Sim.SetTextureMipFilter(form->GetTextureMipFilter());
    Sim.SetWaveFieldRes(form->GetWaveFieldRes());
    Sim.SetObjectDetail(form->GetObjectDetail());
  };
  PlaceCentred(Desktop, *f);
  return f->Handle();
}

uint64_t ShowCameraOptionsOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style) {
  auto* f = new TD2DFormCameraOptions(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(),
                                      Sim.SensMoveHorz(), Sim.SensMoveVert(), Sim.SensChangeDist(), Sim.SensRotate(),
                                      Sim.SensZoom(), Style);
  f->OnClose = [&Sim](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormCameraOptions*>(Sender);
    if (form->ModalResult() != 1) return;
    Sim.SetSensMoveHorz(form->Horizontal);
    Sim.SetSensMoveVert(form->Vertical);
    Sim.SetSensChangeDist(form->Distance);
    Sim.SetSensRotate(form->Rotation);
    Sim.SetSensZoom(form->Zoom);
  };
  PlaceCentred(Desktop, *f);
  return f->Handle();
}

uint64_t ShowBoatSelectOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style,
                                 std::function<void(const TGUID& Boat, const std::string& StyleName)> Chosen) {
  TBoat* own = Sim.OwnBoat();
  const std::string style = own ? ChangeFileExt(ExtractFileName(own->VisualStyle), "") : std::string();
  auto* f = new TD2DFormBoatSelect(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(), Sim,
                                   own ? own->GUID : TGUID{}, style, Style);
  f->OnClose = [Chosen = std::move(Chosen)](TD2DControl* Sender) {
    auto* form = static_cast<TD2DFormBoatSelect*>(Sender);
    const TGUID guid = form->GetSelectedBoatGUID();
    if (form->ModalResult() == 1 && guid != TGUID{} && Chosen) Chosen(guid, form->GetSelectedStyle());
  };
  PlaceCentred(Desktop, *f);
  return f->Handle();
}

uint64_t ShowEnvironmentOnDesktop(TD2DDesktop& Desktop, TExtScene& Scene, const TD2DGUIStyle& Style,
                                  std::function<void()> Applied) {
  auto* f = new TD2DFormEnvironment(Desktop.Direct3D(), Desktop.DirectInput(), Desktop.DirectSound(), &Scene,
                                    kAllEnvironmentPages, kStageUpdatingEnvironment, Style);
  f->SetParent(&Desktop);
  f->SetBounds((Desktop.Width() - f->Width()) / 2, (Desktop.Height() - f->Height()) / 2, f->Width(), f->Height());
  f->OnClose = [Applied = std::move(Applied)](TD2DControl* Sender) {
    if (static_cast<TD2DForm*>(Sender)->ModalResult() == 1 && Applied) Applied();
  };
  return f->Handle();
}

uint64_t CreateChatOnDesktop(TD2DDesktop& Desktop, std::function<void(const std::string& Text)> OnSend) {
  auto* chat = new TD2DFormChat(&Desktop);
  chat->SetParent(&Desktop);
  chat->OnSend = [OnSend = std::move(OnSend)](TD2DFormChat*, const std::string& Text) {
    if (OnSend) OnSend(Text);
  };
  return chat->Handle();
}

bool ChatAddMessage(TD2DDesktop& Desktop, uint64_t Handle, const std::string& Prefix, const std::string& Text,
                    uint32_t Colour) {
  auto* chat = Handle ? dynamic_cast<TD2DFormChat*>(Desktop.FindControl(Handle)) : nullptr;
  if (!chat) return false;
  chat->AddMessage(Prefix, Text, Colour, 0);
  return true;
}

void ChatSetTyping(TD2DDesktop& Desktop, uint64_t Handle, bool Typing) {
  if (auto* chat = Handle ? dynamic_cast<TD2DFormChat*>(Desktop.FindControl(Handle)) : nullptr)
    chat->SetTyping(Typing);
}

bool ModalWindowShown(const TD2DDesktop& Desktop) { return Desktop.BlockingModalCount() > 0; }

void ShowDesktopControls(TD2DDesktop& Desktop, bool Shown) {
  for (int32_t i = 0; i < Desktop.ChildCount(); ++i)
    if (auto* c = dynamic_cast<TD2DControl*>(Desktop.GetChild(i))) c->SetVisible(Shown);
}

void OpenDesktopMenu(TD2DDesktop& Desktop) {
  auto* menu = dynamic_cast<TD2DMenu*>(Desktop.DesktopMenu());
  if (!menu) return;
  Desktop.ShowMenu();
  menu->SelectItem(0);
  menu->ActivateItem();
}

std::vector<std::string> ChatCutLines(TD2DDesktop& Desktop, uint64_t Handle, const std::string& Text) {
  auto* chat = Handle ? dynamic_cast<TD2DFormChat*>(Desktop.FindControl(Handle)) : nullptr;
  return chat ? chat->CutLines(Text, 0, 0) : std::vector<std::string>{};
}

void DesktopSize(const TD2DDesktop& Desktop, int32_t& Width, int32_t& Height) {
  Width = Desktop.Width();
  Height = Desktop.Height();
}

void StoreSoundSwitches(int32_t SoundGroups, bool SoundActive) { WriteSoundSettings(SoundGroups, SoundActive); }
