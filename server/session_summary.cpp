/*
 * Turns a session, its connection settings and the chosen units into a flat list of caption and
 * text rows. SessionSummaryRows appends them through two small lambdas, one for headings and one
 * for values, and leaves the arithmetic on wind and units to the helpers above it. Captions are
 * looked up through LangText on every call, so the rows follow the current language. The inputs
 * are only read, and nothing is kept between calls.
 */
#include "server/session_summary.h"

#include <cmath>
#include <numbers>

#include "foundation/angle_texts.h"
#include "foundation/lang.h"
#include "foundation/texts_kv.h"
#include "foundation/text_conversions.h"
#include "foundation/units_glue.h"
#include "kvlib/core/dates.h"
#include "kvlib/units/units.h"
#include "platform/core/format.h"
#include "platform/core/text.h"
#include "server/multiplayer_session.h"
#include "server/server_texts.h"

namespace {

constexpr double kPi = std::numbers::pi;
// The units in which the session holds visibility and wind speed; Converted takes them as its
// source unit.
constexpr uint32_t kMetre = 0x6800B, kMetresPerSecond = 0x9800B;

// "&Yes" without its accelerator.
std::string Plain(const TLangText& text) {
  std::string s = LangText(text);
  std::erase(s, '&');
  return s;
}

std::string YesNo(bool value) { return Plain(value ? KvStrings::ButtonYes : KvStrings::ButtonNo); }

// Into [0, 2π).
double Wrapped(double angle) {
  // fmod keeps the sign of the angle, so -π/2 stays negative here and becomes 3π/2 by the next
  // step.
  double a = std::fmod(angle, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  // A tiny negative remainder plus 2π can round to 2π itself, which lies outside the half-open
  // range.
  return a >= 2 * kPi ? 0 : a;
}

// A value in `unit`, or the SI value itself when the units table does not
// convert it.
double Converted(double value, uint32_t from, uint32_t to) {
  if (from == to) return value;
  try {
    return kvlib::UnitConvert(value, from, to);
  } catch (const std::exception&) {
    return value;
  }
}

std::string UnitText(uint32_t unit) {
  try {
    return UnitToStr(unit);
  } catch (const std::exception&) {
    // A code that UnitToStr rejects costs only the unit's name; the row itself still appears.
    return "";
  }
}

std::string Fixed(double value, int digits, const TFormatSettings& format) {
  // 15 is the precision in significant digits, while digits sets the decimals shown.
  return FloatToStrF(value, ffFixed, 15, digits, format);
}

}  // namespace

int BeaufortNumber(double Speed) {
  static constexpr double limits[] = {0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.6};
  // The limits ascend, so the first one not below the speed decides: 6.4 passes 5.5 and stops at
  // 8.0, index 4.
  for (int i = 0; i < 12; ++i)
    if (limits[i] >= Speed) return i;
  return 12;
}

std::string WindFromText(double WindRzAvg) {
  // Half a turn back gives the origin: 1.25π becomes π/4, shown as 45. A direction of 0 gives -π,
  // which Wrapped brings to π.
  const double from = Wrapped(WindRzAvg - kPi);
  std::string point;
  CompassPointText(CompassPointIndex(static_cast<float>(from)), point);
  // The sign after the degrees is the single byte BA, so this text is not UTF-8.
  return std::to_string(static_cast<int>(std::lround(from * 180 / kPi))) + "\xBA (" + point + ")";
}

std::string WindSpeedText(double Speed, uint32_t VelocityUnit, const TFormatSettings& Format) {
  // The Beaufort number is taken from the unconverted speed, because its limits are in m/s
  // whatever unit is displayed.
  return Fixed(Converted(Speed, kMetresPerSecond, VelocityUnit), 1, Format) + " " + UnitText(VelocityUnit) + " (" +
         std::to_string(BeaufortNumber(Speed)) + " bft)";
}

std::vector<TSummaryRow> SessionSummaryRows(const TMultiplayerSession& Session, const TSummaryConnection& Connection,
                                            const TSummaryUnits& Units, const TFormatSettings& Format) {
  std::vector<TSummaryRow> rows;
  auto section = [&](const TLangText& caption) { rows.push_back({LangText(caption) + ":", "", true}); };
  auto value = [&](const std::string& caption, const std::string& text) { rows.push_back({"- " + caption, text, false}); };
  const std::string address = LangText(StrServer::Address), port = LangText(StrServer::Port);

  // Connection settings.
  section(StrServer::ConnectionSettings);
  value(LangText(StrServer::Host),
        address + ": " + Connection.Host + " - " + port + ": " + std::to_string(Connection.Port));
  const TLangText* types[] = {&StrServer::SlowInternet, &StrServer::FastInternet, &StrServer::LocalAreaNetwork};
  // The index is checked first, so an unknown type shows an empty text instead of reading past the
  // array.
  value(LangText(StrServer::TypeOfConnection),
        Connection.ConnectionType >= 0 && Connection.ConnectionType <= 2 ? LangText(*types[Connection.ConnectionType]) : "");
  value(LangText(StrServer::PlayerCount), std::to_string(Connection.PlayerCount));
  value(LangText(StrServer::UseSessionServer),
        Connection.RegisterSession ? YesNo(true) + " (" + Connection.SessionServer + ")" : YesNo(false));
  // Without registration the row is left out, not shown as "No", so the position of all later rows
  // depends on this flag.
  if (Connection.RegisterSession)
    value(LangText(StrServer::UseGateway), Connection.UseGateway
                                               ? YesNo(true) + " (" + address + ": " + Connection.GatewayAddress + " - " +
                                                     port + ": " + std::to_string(Connection.GatewayPort) + ")"
                                               : YesNo(false));

  // Session settings.
  section(StrServer::SessionSettings);
  value(LangText(KvStrings::LabelName), Session.Name);
  std::string scenery = Session.SceneryName;
  // The comparison ignores case and uses the placeholder in the current language; any other name
  // gets its version in three parts.
  if (!SameText(scenery, LangText(StrServer::NoScenery)))
    scenery += " (v " + VersionToStr(Session.SceneryVersion(), 3) + ")";
  value(LangText(StrServer::Scenery), scenery);
  value(LangText(StrServer::MatchCourse), YesNo(Session.StartBuoys().size() == 2 && Session.FinishBuoys().size() == 2));
  value(LangText(StrServer::MatchStartedByUser), YesNo(Session.UserCanStart));

  // Environment settings.
  section(StrServer::EnvironmentSettings);
  std::string date, time;
  if (Session.TimeType == 1) {
    date = LangText(StrServer::SystemDate);
    time = LangText(StrServer::SystemTime);
  } else {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    kvlib::DecodeDateTime(Session.DateTime, y, mo, d, h, mi, s, ms);
    // Only 1 and 2 are told apart; every other time type counts as user-defined.
    const std::string mode = LangText(Session.TimeType == 2 ? StrServer::Fixed : StrServer::UserDefined);
    // The :: is needed because the parameter Format hides the function of that name. The day comes
    // first.
    date = mode + " (" + ::Format("%.2d-%.2d-%.4d", d, mo, y) + ")";
    time = mode + " (" + ::Format("%.2d:%.2d:%.2d", h, mi, s) + ")";
  }
  value(LangText(StrServer::Date), date);
  value(LangText(StrServer::Time), time);
  value(LangText(StrServer::Wind), WindFromText(Session.WindDirectionAvg) + " - " +
                                       WindSpeedText(Session.WindSpeedAvg, Units.Velocity, Format));
  const TLangText* waves[] = {&KvStrings::LabelNone, &StrServer::Automatic, &StrServer::UserDefined};
  // A mode above 2 gives an empty text, as the array has three names.
  value(LangText(StrServer::Waves), Session.WaveMode <= 2 ? LangText(*waves[Session.WaveMode]) : "");
  const uint32_t distance = Units.Distance;
  value(LangText(StrServer::Visibility),
        Fixed(Converted(Session.AirVisibility, kMetre, distance), 2, Format) + " " + UnitText(distance));
  return rows;
}
