/*
 * Turns the catalogue of installed situations into the rows to choose from.
 * BuildStartSituationRows picks the groups by mode, and AddSortedGroup appends one group at a time
 * and sorts only what it appended. The caption function passed in decides the text that is both
 * stored and sorted by. The order of the calls is therefore the order of the groups.
 */
#include "simulator/launcher/start_situation_rows.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "platform/core/text.h"
#include "simulator/installed_situations.h"
#include "simulator/launcher/launcher_services.h"

namespace {

TStartSituationRow RowOf(const TInstalledSituation& s, std::string Caption) {
  return {std::move(Caption), s.Date, s.FileName};
}

// Adds the rows of one group, each placed after every row of the group
// that does not compare greater.
template <class CaptionOf>
void AddSortedGroup(std::vector<TStartSituationRow>& Rows, const TInstalledSituations& Situations,
                    TSituationKind Kind, CaptionOf Caption) {
  // An index rather than an iterator, since push_back may move the rows. Sorting starts here, so
  // rows added earlier keep their places.
  const size_t first = Rows.size();
  for (int i = 0; i < Situations.GetCount(Kind); ++i) {
    const TInstalledSituation& s = *Situations.GetItem(Kind, i);
    Rows.push_back(RowOf(s, Caption(s)));
  }
  std::stable_sort(Rows.begin() + static_cast<std::ptrdiff_t>(first), Rows.end(),
                   [](const TStartSituationRow& a, const TStartSituationRow& b) {
                     return AnsiCompareText(a.Caption, b.Caption) < 0;
                   });
}

std::string OrText(const std::string& Text, const TLangText& Fallback) {
  return Text.empty() ? LangText(Fallback) : Text;
}

// The parts one after the other. Appended rather than joined with + on a
// literal, where GCC 12's optimiser warns of an overlap that cannot occur.
std::string Joined(std::initializer_list<std::string_view> Parts) {
  std::string s;
  for (std::string_view p : Parts) s.append(p);
  return s;
}

}  // namespace

std::vector<TStartSituationRow> BuildStartSituationRows(const TInstalledSituations& Situations, uint8_t Mode) {
  std::vector<TStartSituationRow> rows;
  if (Mode == smDemonstration) {
    AddSortedGroup(rows, Situations, skDemonstration, [](const TInstalledSituation& s) {
      return Joined({" ", s.FirstBoatName(), ", ", s.SceneryName});
    });
    return rows;
  }
  // Any mode other than smDemonstration comes here. Without a last situation the list starts with
  // the predefined group.
  if (const TInstalledSituation* last = Situations.LastSituation())
    rows.push_back(RowOf(*last, Joined({" ---  ", LangText(StrClient::StartLastSituation), "  ---"})));
  AddSortedGroup(rows, Situations, skPredefinedSituation,
                 [](const TInstalledSituation& s) { return Joined({" ", s.Description}); });
  AddSortedGroup(rows, Situations, skSavedSituation, [](const TInstalledSituation& s) {
    // Joined only views the strings OrText returns. They live until the whole return expression is
    // done, by which time Joined has copied them.
    return Joined({" ", s.Description, " <", OrText(s.FirstBoatName(), StrClient::StartNoBoat), ", ",
                   OrText(s.SceneryName, StrClient::StartNoScenery), ">"});
  });
  return rows;
}
