#!/usr/bin/env python3
"""Writes the delivered situation files: the predefined situations in
data/situations/predefined/ (the default scenery with the Skiff, with
the Kittiwake under sail and under spinnaker, with the Petrel dinghy in a
breeze and under genaker, with the Shearwater trailer-sailer filling and
emptying her water ballast and with the Puffin catboat under her gaff sail, the
harbour, the harbour with the Tern, the jet rescue boat, and the harbour
at night with the Gannet, the motor cruiser) and one demonstration in
resource/demos/.

Usage: make_situations.py [CONTENT_FOLDER]
(default: the content/ folder above this script's folder). Deterministic.

The files are in the system's INI form as the simulator writes them:
sections and the values in each sorted by name ignoring case, CR LF line
ends, an empty line after each section, floats with up to 16 significant
digits, booleans as 0 and 1, GUIDs braced.
"""

import math
import os
import sys

PROGRAM_GUID = "{3C9A71D2-0B4E-4F6A-9D21-7E58C40A1F93}"
SKIFF_GUID = "{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}"
KITTIWAKE_GUID = "{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}"
SCENERY_GUID = "{A7C3E915-4B2D-4E8F-B061-3D9F52C8E7A4}"
HARBOUR_GUID = "{6E41D8A2-7C35-4B19-A0F6-92D3B8E15C47}"
TERN_GUID = "{C4E1A7B3-5D92-4F08-8B6E-1A3F7C29D5E4}"
PETREL_GUID = "{096E596A-B68E-42D1-B5E6-9C4CCC2D3EF3}"
GANNET_GUID = "{AAB6F180-9BF6-45CC-A2D7-463D103631E0}"
SHEARWATER_GUID = "{2D7E4B91-6C38-4A5F-9E12-B7A05C83D6F1}"
PUFFIN_GUID = "{91B6D3E4-2F7A-4C58-A3D9-5E08C1F47B26}"


def days_since_1899(year, month, day, hour, minute):
    """A date and time (UTC) as the system's date-time: days since
    30 December 1899, the fraction the time of day."""
    def ordinal(y, m, d):
        # Days from 1 March of year 0 of the proleptic Gregorian calendar.
        y -= m <= 2
        era = y // 400
        yoe = y - era * 400
        doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
        return era * 146097 + yoe * 365 + yoe // 4 - yoe // 100 + doy
    return ordinal(year, month, day) - ordinal(1899, 12, 30) + (hour * 60 + minute) / 1440


def value_text(v):
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        text = "%.16g" % v
        return text
    return v


def ini_text(sections):
    """sections: {name: {key: value}} -> the file's text."""
    out = []
    for name in sorted(sections, key=str.upper):
        out.append("[%s]" % name)
        values = sections[name]
        for key in sorted(values, key=str.upper):
            out.append("%s=%s" % (key, value_text(values[key])))
        out.append("")
    return "\r\n".join(out) + "\r\n"


def situation(description, boat, buoys, camera, when, clouds, weather, water, auto_cam=False, scenery=SCENERY_GUID,
              boat_guid=SKIFF_GUID, sails=None, places=None, wheel=0, cameras=(), engine=None):
    """camera: the first camera's section; cameras: the further ones. wheel:
    the steering wheel's mode (0 hidden, 1 large, 2 small). engine: the
    dashboard's engine keys."""
    s = {
        "Header": {"Header": PROGRAM_GUID},
        "Description": dict(description),
        "Application": {"AutoCam": auto_cam, "Mooring": False, "StatusBar": True, "SteeringWheelMode": wheel},
        "Scenery": {"GUID": scenery},
        "Boat": dict({"GUID": boat_guid, "PosX": float(boat[0]), "PosY": float(boat[1]), "Rz": float(boat[2])},
                     **(sails or {})),
        "Buoys": {"BuoyCount": len(buoys)},
        "Camera0": camera,
        "Time": {"TimeMode": 0, "DateTimeUTC": days_since_1899(*when)},
        "Water": water,
        "Weather": weather,
    }
    s.update(instruments(MOTOR_PLACES if places is None else places))
    for i, extra in enumerate(cameras):
        s["Camera%d" % (i + 1)] = extra
    if engine:
        s["EngineInstr"].update(engine)
    for i, (kind, x, y) in enumerate(buoys):
        s["Buoys"]["type%d" % i] = kind
        s["Buoys"]["x%d" % i] = float(x)
        s["Buoys"]["y%d" % i] = float(y)
    defaults = [(500.0, True), (1100.0, False), (1500.0, False), (3000.0, False)]
    for i in range(4):
        cloud_type, height, visible = clouds[i] if i < len(clouds) else (0, defaults[i][0], False)
        s["CloudLayer%d" % i] = {"CloudType": cloud_type, "Height": float(height), "Visible": visible}
    waves = [(0.25, 15.0, 0.0, True), (0.25, 20.0, math.radians(20), True)] + [(0.0, 10.0, 0.0, False)] * 3
    for i, (height, length, rz, active) in enumerate(waves):
        s["Wave%d" % i] = {"Active": active, "Height": height, "Length": length, "Rz": rz}
    return s


# Where the instruments open in the window's first size (750 x 550): a
# few, along the top edge and in the bottom right corner, so that the view
# of the boat and the water stays open: the compass and the log at the top
# left, the chart at the top right and, on a motor boat, the engine
# dashboard at the bottom right. The others are closed until the user
# opens them (keys 1 to 0). The chart stands below the 22-pixel caption
# bar at the top right: the frame it shows while the pointer is over it
# would cover the main menu's button.
CHART_PLACE = (542, 22 + 8)
MOTOR_PLACES = {"Compass": (8, 8), "Log": (144, 8), "ChartViewer": CHART_PLACE, "EngineInstr": (392, 368)}
# The twin-engine dashboards are 425 x 200, wider and taller than the
# 350 x 150 one: they keep the same 8-pixel gaps to the right edge and to
# the 30-pixel status bar. Over half the view wide, such a dashboard
# reaches under the middle, where the follow camera holds the boat; the
# twins' follow cameras stand back and see wider (TWIN_FIELD_OF_VIEW), so
# that she shows above it.
TWIN_PLACES = dict(MOTOR_PLACES, EngineInstr=(750 - 8 - 425, 550 - 30 - 8 - 200))
TWIN_FIELD_OF_VIEW = math.radians(50)
SAILING_PLACES = {"Compass": (8, 8), "Log": (144, 8), "ChartViewer": CHART_PLACE}
INSTRUMENTS = ["Autopilot", "ChartViewer", "Clock", "Compass", "EchoSounder", "EngineInstr", "GPS", "Log",
               "Meteo", "Vector", "WaterBallast"]


def instruments(places):
    sections = {}
    for name in INSTRUMENTS:
        if name in places:
            left, top = places[name]
            sections[name] = {"Visible": True, "Left": left, "Top": top}
        else:
            sections[name] = {"Visible": False}
    sections["ChartViewer"].update({"Width": 200, "Height": 150})
    return sections


def water(temperature):
    return {"Breaking": 0.5, "Rz": 0.0, "Speed": 0.0, "Temperature": temperature, "WaveAutoAngle": math.radians(15),
            "WaveAutoDev1": 0.65, "WaveAutoDev2": 0.6, "WaveAutoSlope1": 0.02, "WaveAutoSlope2": 0.01,
            "WaveMode": 1}


def weather(wind_speed, wind_rz, temperature, visibility):
    return {"AirPressureDelta": 0.0, "AirTemperature": temperature, "AirVisibility": visibility,
            "WindRz": wind_rz, "WindRzTimeScale": 60.0, "WindRzVar": 0.08, "WindSpeed": wind_speed,
            "WindSpeedTimeScale": 60.0, "WindSpeedVar": 0.6}


def chase_camera(distance, elevation, yaw=-math.pi, mode=2, selected=True, fov=math.radians(35)):
    """A follow camera: mode 2 turns with the boat (yaw -pi looks over the
    stern along her heading), mode 3 keeps its yaw in the scene."""
    camera = {"AutoCamRadius": 100.0, "FieldOfView": fov, "Mode": mode, "TrackDistance": distance,
              "TrackLat": elevation, "TrackLong": yaw}
    if selected:
        camera["Selected"] = True
    return camera


PREDEFINED = situation(
    [("English", "Gull Island: a summer morning, light breeze"),
     ("Dutch", "Meeuweneiland: een zomerochtend, zwakke bries"),
     ("German", "Möweninsel: ein Sommermorgen, leichte Brise")],
    boat=(-150, -200, 0.785),
    buoys=[(0, -60, -110), (1, 40, -10)],
    camera=chase_camera(20.0, math.radians(8)),
    when=(2026, 6, 20, 8, 0),
    clouds=[(1, 1200, True), (3, 2600, True)],
    weather=weather(3.5, math.radians(250), 293.15, 12000.0),
    water=water(290.15))

DEMO = situation(
    [("English", "Around Gull Island in the afternoon"),
     ("Dutch", "Rond het Meeuweneiland in de middag"),
     ("German", "Rund um die Möweninsel am Nachmittag")],
    boat=(60, 40, 0.73),
    buoys=[],
    camera=chase_camera(28.0, math.radians(10)),
    when=(2026, 6, 20, 13, 30),
    clouds=[(2, 1500, True)],
    weather=weather(5.0, math.radians(200), 295.15, 15000.0),
    water=water(291.15),
    auto_cam=True,
    # The automatic cameras take turns (8 s each) among the follow views:
    # over the stern towards the island ahead, abeam from afar, and on her
    # bow quarter; no instrument or wheel covers the view, and her
    # engine idles.
    places={},
    cameras=[chase_camera(45.0, math.radians(6), yaw=-math.pi / 2, mode=3, selected=False),
             chase_camera(16.0, math.radians(12), yaw=-0.6, selected=False)],
    engine={"Contact1": True, "Engine1On": True, "Throttle1": 0.0})


# The keelboat in open water south-west of the island on a beam reach:
# heading north-east with the wind from the north-west (the air moving
# towards the south-east), sails set.
UNDER_SAIL = situation(
    [("English", "Gull Island under sail"),
     ("Dutch", "Meeuweneiland onder zeil"),
     ("German", "Möweninsel unter Segeln")],
    boat=(-150, -200, 0.785),
    buoys=[],
    camera=chase_camera(24.0, math.radians(10)),
    when=(2026, 6, 20, 11, 0),
    clouds=[(1, 1200, True)],
    weather=weather(6.0, 0.785 - math.pi / 2 + 2 * math.pi, 293.15, 15000.0),
    water=water(290.15),
    boat_guid=KITTIWAKE_GUID,
    sails={"MainsailCurve": 0.5, "MainsailReef": 1.0, "JibReef": 1.0},
    places=SAILING_PLACES)


HARBOUR_START = (180, 3420, -0.2)


# The harbour, with its ships under way: the Skiff starts some 400 m south
# of the pier's head, east of the leaving container ship's track and clear
# of the patrol boats' circles, facing north so that the follow view shows
# the pier, the ship at its berth and the coast behind.
HARBOUR = situation(
    [("English", "Harbour"), ("Dutch", "Haven"), ("German", "Hafen")],
    boat=HARBOUR_START,
    buoys=[],
    camera=chase_camera(20.0, math.radians(8)),
    when=(2026, 5, 12, 10, 0),
    clouds=[(1, 1400, True)],
    weather=weather(4.0, math.radians(230), 291.15, 15000.0),
    water=water(288.15),
    scenery=HARBOUR_GUID)


# The jet rescue boat leaves the harbour on a rescue call: from the same
# place as the Skiff, on the same heading, among the ships under way.
HARBOUR_RESCUE = situation(
    [("English", "Harbour rescue call"), ("Dutch", "Reddingsoproep in de haven"),
     ("German", "Rettungseinsatz im Hafen")],
    boat=HARBOUR_START,
    buoys=[],
    camera=chase_camera(34.0, math.radians(5), fov=TWIN_FIELD_OF_VIEW),
    when=(2026, 5, 12, 15, 0),
    clouds=[(1, 1400, True)],
    weather=weather(5.0, math.radians(230), 291.15, 15000.0),
    water=water(288.15),
    scenery=HARBOUR_GUID,
    boat_guid=TERN_GUID,
    places=TWIN_PLACES)


# The trapeze dinghy south-west of the island, heading north-east: close
# reaching in a breeze from the north (6.5 m/s, 60° off her port bow), in
# which her helmsman hikes and her crew goes out on the wire; and on a
# broad reach in 6 m/s from the west-south-west (135° off her port bow)
# with her genaker hoisted by the situation's keys, its only hoist, and
# her board two-thirds up as a sailor raises it off the wind. The air
# moves towards the wind's bearing + pi.
def dinghy_wind(heading, off_the_bow):
    return (heading + off_the_bow + math.pi) % (2 * math.pi)


DINGHY_SAILS = {"MainsailCurve": 0.5, "MainsailReef": 1.0, "JibReef": 1.0, "GenakerName": "PetrelGenaker"}
DINGHY_BREEZE = situation(
    [("English", "Gull Island dinghy in a breeze"),
     ("Dutch", "Meeuweneiland: jol in een frisse bries"),
     ("German", "Möweninsel: Jolle in frischer Brise")],
    boat=(-150, -200, 0.785),
    buoys=[],
    camera=chase_camera(14.0, math.radians(12)),
    when=(2026, 6, 21, 14, 0),
    clouds=[(1, 1200, True)],
    weather=weather(6.5, dinghy_wind(0.785, math.radians(60)), 294.15, 15000.0),
    water=water(290.15),
    boat_guid=PETREL_GUID,
    sails=dict(DINGHY_SAILS, GenakerRaised=False),
    places=SAILING_PLACES)

DINGHY_GENAKER = situation(
    [("English", "Gull Island dinghy under genaker"),
     ("Dutch", "Meeuweneiland: jol onder gennaker"),
     ("German", "Möweninsel: Jolle unter Gennaker")],
    boat=(-150, -200, 0.785),
    buoys=[],
    camera=chase_camera(16.0, math.radians(10), yaw=-math.pi + 0.5),
    when=(2026, 6, 21, 15, 0),
    clouds=[(1, 1200, True)],
    weather=weather(6.0, dinghy_wind(0.785, math.radians(135)), 294.15, 15000.0),
    water=water(290.15),
    boat_guid=PETREL_GUID,
    sails=dict(DINGHY_SAILS, GenakerRaised=True, BoardPosZ1=-0.65),
    places=SAILING_PLACES)
# The motor cruiser leaves the harbour on a clear November night, from the
# Skiff's place and heading, her navigation lights (her first light group,
# "UnderWay") switched on; L cycles them.
HARBOUR_NIGHT = situation(
    [("English", "Harbour at night"), ("Dutch", "Haven bij nacht"), ("German", "Hafen bei Nacht")],
    boat=HARBOUR_START,
    buoys=[],
    camera=chase_camera(46.0, math.radians(5), fov=TWIN_FIELD_OF_VIEW),
    when=(2026, 11, 20, 23, 0),
    clouds=[(1, 1400, False)],
    weather=weather(3.0, math.radians(230), 283.15, 15000.0),
    water=water(284.15),
    scenery=HARBOUR_GUID,
    boat_guid=GANNET_GUID,
    sails={"LightGroups": 1},
    places=TWIN_PLACES)

# The trailer-sailer in a fresh breeze on a beam reach south-west of the
# island, launched with her ballast tanks empty: she heels hard until her
# crew fills them with the water ballast instrument (open at the bottom
# left) and she stands up; emptied again she heels as before.
BALLAST = situation(
    [("English", "Gull Island: trailer-sailer with water ballast"),
     ("Dutch", "Meeuweneiland: trailerzeiler met waterballast"),
     ("German", "Möweninsel: Trailersegler mit Wasserballast")],
    boat=(-150, -200, 0.785),
    buoys=[],
    camera=chase_camera(22.0, math.radians(10)),
    when=(2026, 6, 21, 14, 0),
    clouds=[(1, 1300, True)],
    weather=weather(6.0, 0.785 - math.pi / 2 + 2 * math.pi, 294.15, 15000.0),
    water=water(290.15),
    boat_guid=SHEARWATER_GUID,
    sails={"MainsailCurve": 0.5, "MainsailReef": 1.0, "JibReef": 1.0},
    places=dict(SAILING_PLACES, WaterBallast=(8, 350)))


# The catboat close reaching along the island's south shore in a moderate
# breeze, her gaff main set.
CATBOAT = situation(
    [("English", "Gull Island: catboat under gaff sail"),
     ("Dutch", "Meeuweneiland: catboot onder gaffelzeil"),
     ("German", "Möweninsel: Catboot unter Gaffelsegel")],
    boat=(-120, -230, 0.6),
    buoys=[],
    camera=chase_camera(18.0, math.radians(10)),
    when=(2026, 6, 21, 10, 30),
    clouds=[(1, 1300, True)],
    weather=weather(5.0, 0.6 - math.radians(110) + 2 * math.pi, 294.15, 15000.0),
    water=water(290.15),
    boat_guid=PUFFIN_GUID,
    sails={"MainsailCurve": 0.5, "MainsailReef": 1.0},
    places=SAILING_PLACES)


# The keelboat running north through the open water west of the island
# under her spinnaker, the wind on her port quarter (the air moving 20°
# west of her heading), the jib down and the main set; the spinnaker's
# key raises it as the run starts and rigs its pole out to windward.
UNDER_SPINNAKER = situation(
    [("English", "Gull Island under spinnaker"),
     ("Dutch", "Meeuweneiland onder spinnaker"),
     ("German", "Möweninsel unter Spinnaker")],
    boat=(-150, -200, 0.0),
    buoys=[],
    camera=chase_camera(26.0, math.radians(12)),
    when=(2026, 6, 20, 14, 0),
    clouds=[(1, 1300, True)],
    weather=weather(5.0, 2 * math.pi - math.radians(20), 294.15, 15000.0),
    water=water(290.15),
    boat_guid=KITTIWAKE_GUID,
    sails={"MainsailCurve": 0.5, "MainsailReef": 1.0, "JibReef": 0.0, "SpinnakerRaised": True},
    places=SAILING_PLACES)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..")
    for folder, name, data in ((os.path.join(top, "data", "situations", "predefined"), "Gull Island.ini", PREDEFINED),
                               (os.path.join(top, "data", "situations", "predefined"), "Harbour.ini", HARBOUR),
                               (os.path.join(top, "data", "situations", "predefined"), "Harbour rescue call.ini",
                                HARBOUR_RESCUE),
                               (os.path.join(top, "data", "situations", "predefined"), "Gull Island under sail.ini",
                                UNDER_SAIL),
                               (os.path.join(top, "data", "situations", "predefined"),
                                "Gull Island dinghy in a breeze.ini", DINGHY_BREEZE),
                               (os.path.join(top, "data", "situations", "predefined"),
                                "Gull Island dinghy under genaker.ini", DINGHY_GENAKER),
                               (os.path.join(top, "data", "situations", "predefined"), "Harbour at night.ini",
                                HARBOUR_NIGHT),
                               (os.path.join(top, "data", "situations", "predefined"),
                                "Gull Island trailer-sailer with water ballast.ini", BALLAST),
                               (os.path.join(top, "data", "situations", "predefined"), "Gull Island catboat.ini",
                                CATBOAT),
                               (os.path.join(top, "data", "situations", "predefined"),
                                "Gull Island under spinnaker.ini", UNDER_SPINNAKER),
                               (os.path.join(top, "resource", "demos"), "Gull Island tour.ini", DEMO)):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(ini_text(data).encode("cp1252"))


if __name__ == "__main__":
    main()
