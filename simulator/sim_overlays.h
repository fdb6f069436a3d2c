// What the simulator window does with the overlay's windows, kept out of
// its translation unit: the overlay's shift-state names clash with the
// view's, which the window includes. Boxes and windows are named by their
// desktop handles, so one freed meanwhile is never touched. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/interfaces.h"

class TBoatSim;
class TD2DDesktop;
class TExtScene;
class TParticipant;
struct TD2DGUIStyle;
struct TGUID;

// A modal question or note (message box types and button bits of
// overlaygui/d2d_msg_box.h); Answer gets the box's result. Answers the
// box's handle.
uint64_t AskOnDesktop(TD2DDesktop& Desktop, const std::string& Text, uint8_t DlgType, uint16_t Buttons,
                      std::function<void(int32_t Result)> Answer, const TD2DGUIStyle& Style);
// Yes and No, OK: the button sets of the window's boxes.
uint16_t YesNoButtons();
uint16_t OKButton();
// Closes the box Handle with Result; false when it is gone.
bool CloseBoxOnDesktop(TD2DDesktop& Desktop, uint64_t Handle, int32_t Result);
// A note at (X, Y) for Seconds.
void NoteOnDesktop(TD2DDesktop& Desktop, const std::string& Text, int32_t X, int32_t Y, float Seconds,
                   const TD2DGUIStyle& Style);
// The help window of the keys, centred.
void ShowHelpOnDesktop(TD2DDesktop& Desktop, const TD2DGUIStyle& Style);
// The units window, centred; Stored runs after OK has stored the six
// unit codes (Cancel runs nothing). Answers its handle.
uint64_t ShowUnitsOnDesktop(TD2DDesktop& Desktop, const TD2DGUIStyle& Style, std::function<void()> Stored);
// The boat settings window for the own boat of Sim, centred; OK stores and
// applies its values for the boat that was own at opening. No own boat
// opens nothing and answers 0, else its handle. Sim outlives the desktop's
// windows.
uint64_t ShowBoatSettingsOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const std::string& BoatImageFile,
                                   const TD2DGUIStyle& Style);
// The situation load window over the program's predefined situations and
// the user's saves, centred; Chosen gets the file picked with OK. Answers
// its handle.
uint64_t ShowSituationLoadOnDesktop(TD2DDesktop& Desktop, const TD2DGUIStyle& Style,
                                    std::function<void(const std::string& FileName)> Chosen);
// The situation save window over the user's saves, centred; Chosen gets
// the file to write, the name typed and whether the window made the file
// new. Answers its handle.
uint64_t ShowSituationSaveOnDesktop(
    TD2DDesktop& Desktop, const TD2DGUIStyle& Style,
    std::function<void(const std::string& FileName, const std::string& Description, bool NewFile)> Chosen);
// The scenery selection window over the controller's installed sceneries
// on the scenery now loaded, centred; Chosen gets the GUID picked with OK
// (the null GUID for "No scenery"). Answers its handle.
uint64_t ShowScenerySelectOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style,
                                    std::function<void(const TGUID& Scenery)> Chosen);
// The match results window, centred; Closed runs when it closes. Answers
// its handle.
uint64_t ShowMatchResultsOnDesktop(TD2DDesktop& Desktop, const std::vector<std::unique_ptr<TParticipant>>& Results,
                                   const TD2DGUIStyle& Style, std::function<void()> Closed);
// Closes the overlay window Handle with Result; false when it is gone.
bool CloseWindowOnDesktop(TD2DDesktop& Desktop, uint64_t Handle, int32_t Result);

// The performance window with the controller's detail settings, centred;
// every change is handed to the controller at once, which applies and
// stores it. Answers its handle.
uint64_t ShowPerformanceOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style);
// The camera options window with the controller's five sensitivities,
// centred; OK hands them back to the controller. Answers its handle.
uint64_t ShowCameraOptionsOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style);
// The boat select window on the own boat and its style (none selected
// without an own boat), centred; OK with a boat chosen tells Chosen the
// boat's GUID and the style's name. Answers its handle.
uint64_t ShowBoatSelectOnDesktop(TD2DDesktop& Desktop, TBoatSim& Sim, const TD2DGUIStyle& Style,
                                 std::function<void(const TGUID& Boat, const std::string& StyleName)> Chosen);

// The environment settings window for Scene with its five pages, centred;
// Applied runs after OK has handed the settings to the scene (every other
// close has put the opening values back). Scene outlives the desktop's
// windows. Answers its handle.
uint64_t ShowEnvironmentOnDesktop(TD2DDesktop& Desktop, TExtScene& Scene, const TD2DGUIStyle& Style,
                                  std::function<void()> Applied);

// The chat window of a session: made on Desktop, its typed lines to
// OnSend. Answers its handle.
uint64_t CreateChatOnDesktop(TD2DDesktop& Desktop, std::function<void(const std::string& Text)> OnSend);
// False when the chat window Handle is gone.
bool ChatAddMessage(TD2DDesktop& Desktop, uint64_t Handle, const std::string& Prefix, const std::string& Text,
                    uint32_t Colour);
void ChatSetTyping(TD2DDesktop& Desktop, uint64_t Handle, bool Typing);

void DesktopSize(const TD2DDesktop& Desktop, int32_t& Width, int32_t& Height);
// A modal window (a question, the help, an option window) stands shown on
// the desktop.
bool ModalWindowShown(const TD2DDesktop& Desktop);
// Shows or hides every control standing on the desktop (the instruments,
// bars, menus and windows), for timing the view without them.
void ShowDesktopControls(TD2DDesktop& Desktop, bool Shown);
// Opens the desktop's menu and its first sub-menu, as a click would.
void OpenDesktopMenu(TD2DDesktop& Desktop);
// The lines a session's chat window Handle cuts Text into; none when it is
// gone.
std::vector<std::string> ChatCutLines(TD2DDesktop& Desktop, uint64_t Handle, const std::string& Text);

// The sound groups and the master switch, per user.
void StoreSoundSwitches(int32_t SoundGroups, bool SoundActive);
