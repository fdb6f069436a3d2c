// What a session's messages do to the boats of a run: another user's light
// state and sound events played on that user's boat, the own boat's light
// state as the session carries it, and the texts of the session's lines.
//
// A light state is one byte: bit i set when the boat's light group i is on.
// Only groups 0 to 7 fit; a received state switches groups 8 and above off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBoat;
class TParticipant;

// Bit i for each active light group i below 8.
uint8_t BoatLightState(const TBoat& Boat);
// Sets every light group from the state, last group to first.
void ApplyBoatLightState(TBoat& Boat, uint8_t State);
// 0 starts the horn, 1 stops it, 2 plays the collision sound; other values
// do nothing.
void ApplyBoatSoundEvent(TBoat& Boat, uint8_t Event);
// The sender of a chat line: the user's name, or "Server" for id 255.
std::string ChatSenderName(uint8_t SenderId, const std::string& UserName);
// One line of a race's standings in finish order: "Match results: 1. Anna
// 01:15:03, Bob DNF": a boat that did not finish gets the did-not-finish
// text of the results window and no place.
std::string MatchResultsLine(const std::vector<std::unique_ptr<TParticipant>>& Participants);
