// The rows the start-situation window offers, built from the catalogue of
// installed situations: their captions, grouping and order.
//
// Demonstrations (mode 1): " <first boat>, <scenery>", all sorted.
// Situations (mode 0): the last situation first as " ---  Last situation
// ---", then the predefined situations by description, then the saved ones
// as " <description> <<first boat or No boat>, <scenery or No scenery>>",
// each group sorted among itself. Sorting compares captions ignoring case
// and keeps equal captions in the catalogue's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_helpers.h"

class TInstalledSituations;

struct TStartSituationRow {
  std::string Caption;
  // Local modification time of the file.
  TDateTime Date = 0;
  std::string FileName;
};

std::vector<TStartSituationRow> BuildStartSituationRows(const TInstalledSituations& Situations, uint8_t Mode);
