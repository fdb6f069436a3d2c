// The longest state an honest simulator sends: every shipped boat's full
// state, her whole crew aboard, fits the bound the session server relays
// states within.
#include <gtest/gtest.h>

#include <string>

#include "boat/boat_files.h"
#include "boat/boat_testing.h"
#include "boat/sailing_testing.h"
#include "multiplayer/boat_net_link.h"
#include "multiplayer/boat_net_state.h"
#include "multiplayer/session_messages.h"
#include "multiplayer/udp_host.h"

TEST(BoatStateLength, EveryShippedBoatsFullStateWithHerCrewFitsTheRelayBound) {
  RegisterBoatClasses();
  for (const char* name : {"Kittiwake", "Petrel", "Shearwater", "Puffin", "Skiff", "Gannet", "Tern", "Barge"}) {
    SCOPED_TRACE(name);
    // The Barge is loaded from a .boat file, the other boats from .shp files.
    const std::string file = std::string(KV_SOURCE_DIR) + "/content/boats/" + name + "/" +
                             (std::string(name) == "Barge" ? "Barge.boat" : std::string(name) + ".shp");
    boat_testing::TCalmWater w;
    TBoat* boat = TBoat::CreateFromFile(nullptr, file);
    // Boats without a crew definition, or with an empty one, are measured as they are.
    if (boat->Parts()->CrewDef() && boat->Parts()->CrewDef()->Count() > 0) sailing_testing::CrewAboard(*boat);
    w.Start(boat);
    // Half a second of simulation runs before the measurement, so the state is that of a boat
    // afloat and not of one just loaded.
    w.Run(0.5);
    TBoatNetLink link(*boat);
    uint8_t buffer[kMaxPayload];
    TWireWriter out(buffer, sizeof buffer, "BoatState");
    const size_t length = WriteBoatStateMessage(out, TMessageType::BoatStateFull, 0, link, w.Info);
    // Keeps each length in the test report, so the room left under the bound can be read even when
    // the test passes.
    RecordProperty(std::string(name) + "_bytes", std::to_string(length));
    // A boat over the bound fails without ending the loop, so the rest are still measured.
    EXPECT_LE(length, kMaxBoatStateLength);
  }
}
