#!/bin/sh
# Regenerates the twin-engine motor cruiser (content/boats/Gannet), a
# 10 m semi-planing cruiser of about 7 t with two 200 kW inboard diesels
# on shafts, a rudder behind each screw, a bow thruster, a radar scanner
# on her arch and her lights on the 12-volt circuit: the hydro meshes of
# her vee hull and rudder blades, her drawn shape (hull with sheer,
# deckhouse, cockpit, rails and radar arch), the bodies of her lights and
# the scanner, made with the generators built in the given build folder,
# her text boat file and her two visual styles: "default" (navy topsides)
# and "White". The same bytes every run. The textures and the picture come
# from content/tools/make_boat_textures.py; the sounds are the Skiff's.
#
# Her lights, as the collision regulations ask of a power-driven vessel
# under 12 m: red and green sidelights over 112.5° each from ahead, a
# white stern light over 135° aft and a white masthead light over 225°
# ahead, a metre above the sidelights. L switches them as two groups in
# turn: under way (the navigation lights) and at anchor (the all-round
# white light with the cockpit and foredeck floodlights).
#
#   boat/tools/make_cruiser_content.sh [build folder]
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
. "$(dirname "$0")/boat_styles.sh"
out="$top/content/boats/Gannet"
mkdir -p "$out/3DObjects" "$out/Sounds"
# 1998 triangles: 111 stations of the two-point-subdivided section; the
# chine 0.4 m over the keel at 80 % of the half beam (16° of deadrise).
"$build/boat/boat_make_vee_hull" "$out/3DObjects/GannetHull.mesh" 10 3.4 1.5 111 2 0.4 0.8
"$build/boat/boat_make_cruiser_look" "$out/3DObjects/GannetLook.mesh" 10 3.4 1.5 GannetTopsides.tga
# The rudder blades: 0.4 m chord, 12 % thick, 0.5 m deep.
"$build/boat/boat_make_fin" "$out/3DObjects/GannetRudder.mesh" 0.4 0.048 0.5 naca 12
# The propellers, turning with their shafts: four blades 0.25 m from the
# shaft's axis to the tip, 0.16 m of chord at the root tapering to 60 %,
# 8 % thick, on a round hub of 100 mm laid 0.16 m aft.
"$build/boat/boat_make_fin" "$out/3DObjects/GannetBlade.mesh" 0.16 0.013 0.25 naca 12 0.6 up
"$build/boat/boat_make_fin" "$out/3DObjects/GannetHub.mesh" 0.1 0.1 0.16 round 8 0.6 aft
# The lanterns (12 cm), the floodlights (20 cm) and the masthead light's
# round staff (1 m) on the deckhouse roof.
"$build/boat/boat_make_box_hull" "$out/3DObjects/GannetLantern.mesh" 0.12 0.1 0.12 1
"$build/boat/boat_make_box_hull" "$out/3DObjects/GannetFlood.mesh" 0.2 0.2 0.06 1
"$build/boat/boat_make_fin" "$out/3DObjects/GannetStaff.mesh" 0.05 0.05 1.0 round 8
# The scanner's round pedestal (30 cm) and its open array, 1.2 m long.
"$build/boat/boat_make_fin" "$out/3DObjects/GannetPedestal.mesh" 0.3 0.3 0.3 round 12
"$build/boat/boat_make_box_hull" "$out/3DObjects/GannetScanner.mesh" 0.12 1.2 0.1 1
# The throttle levers beside the wheel, one an engine: a round handle of
# 25 mm standing 0.25 m from its pivot, which turns ±0.6 rad with the
# throttle from full astern to full ahead.
"$build/boat/boat_make_fin" "$out/3DObjects/GannetLever.mesh" 0.025 0.025 0.25 round 6 0.8 up
# The mooring cleats on the deck: 20 cm long, 8 cm high.
"$build/boat/boat_make_box_hull" "$out/3DObjects/GannetCleat.mesh" 0.2 0.06 0.08 1
skiff_sounds "$out" engine
# One shaft line: the unit (name prefix, y of its centre line, the
# rudder blade behind its screw, the cooling water's outlet in the
# topsides: its y from the engine and its direction, the screw's hand
# where it is not the default, and the hand again for its propeller: 1
# right, -1 left). A 200 kW diesel at 3000 rpm through a
# 2:1 gearbox turns a four-bladed 0.5 m screw. The two screws turn opposite
# ways, as a twin-screw boat's do, so that their walk sideways cancels
# going astern.
shaft() {
cat <<SHAFT
    object $1Drive: TScrewUnit
      Position = (
        -2.4
        $2
        0.45)
      object $1Engine: TFuelEngine
        Mass = 650
        GearRatio = 0.5
        MaxPower = 200
        MaxRPM = 3000
        MinRPM = 650
        InertiaEngine = 1.5
        MinThrottle = -0.5
        CanClutch = 0.1
        Efficiency = 0.38
        FuelTank = GannetTank
        FuelUse = 0.6
        Cilinders = 6
        R_kw = 12500
        OmegaMax_kw = 6
        object $1Shaft: TScrewFrame
          Position = (
            -1.8
            0
            -0.5)
          Mass = 40$6
          AreaBlade = 0.03
          NrBlades = 4
          Diameter = 0.5
          PitchHoek = 0.48
          RudderFoil = $3
$(python3 "$top/boat/tools/propeller_text.py" "$1" 4 0.48 "$7" 0.08 10 Gannet)
        end
        object $1Squirt: TWaterSquirt
          Position = (
            -1.9
            $4
            0.6)
          Rz = $5
          SquirtRadius = 0.03
        end
      end
    end
SHAFT
}
# One rudder behind its screw: name prefix, y.
rudder() {
cat <<RUDDER
      object $1Rudder: TRudder
        Position = (
          -4.6
          $2
          0.1)
        Mass = 20
        RzMin = -0.6
        RzMax = 0.6
        object $1RudderBlade: TRudderFoil
          Position = (
            0
            0
            -0.55)
          Mass = 15
          HydroMeshFileName = 'GannetRudder.mesh'
        end
      end
RUDDER
}
# One light in the frame that places it: name, group, body mesh, position
# (x y z), colour (r g b), power (W), longitudes (min max, rad from ahead,
# positive towards starboard, which is +y) and latitudes (min max). A
# steady light: one period.
light() {
cat <<LIGHT
    object $1Place: TD3DFrame
      Position = (
        $4
        $5
        $6)
      object $1: TElectricLight
        FileName = '$3'
        LightGroup = $2
        LatMin = ${13}
        LatMax = ${14}
        LongMin = ${11}
        LongMax = ${12}
        P_Light = ${10}
        Periods = <
          item
            Period = 1
            Red = $7
            Green = $8
            Blue = $9
            Intensity = 1
          end>
      end
    end
LIGHT
}
cleat() {
cat <<CLEAT
    object $1: TBollard
      Position = (
        $2
        $3
        $4)
      Mass = 1
      FileName = 'GannetCleat.mesh'
      PickRadius = 0.4
      MaxPullForce = 2000
    end
CLEAT
}
{
# Her hull is a hard-chined vee, whose sections' sharp chines take more
# cross flow than round ones: 1.6 where a round section takes 1 (Hoerner,
# Fluid-Dynamic Drag, ch. 3, gives about 2 for sharp-edged sections).
boat_file_head Gannet '{AAB6F180-9BF6-45CC-A2D7-463D103631E0}' 0.51
cat <<'BOAT'
  object UnderWay: TLightGroup
    Active = False
  end
  object AtAnchor: TLightGroup
    Active = False
  end
  object GannetParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 10 3.4 1
cat <<'BOAT'
    EngineIntrument = eiInstr5
    Mass = 4900
    CG = (
      -0.15
      0
      1.1)
    Inertia = (
      9900
      34600
      31000)
    object GannetHull: THull
      HullHydroFileName = 'GannetHull.mesh'
      CrossFlowDrag = 1.6
      WaterlineLen = 9
      WaterlineWidth = 3.1
      object GannetHullShape: TD3DObject
        FileName = 'GannetLook.mesh'
      end
      object GannetWheel: TWheel
        Position = (
          -1.6
          0.6
          2.1)
        RzFactor = -4
      end
      object PortLever: TLever
        Position = (
          -1.55
          0.28
          1.95)
        FuelEngine = PortEngine
        RyMin = -0.6
        RyMax = 0.6
        object PortLeverHandle: TD3DObject
          FileName = 'GannetLever.mesh'
        end
      end
      object StarboardLever: TLever
        Position = (
          -1.55
          0.16
          1.95)
        FuelEngine = StarboardEngine
        RyMin = -0.6
        RyMax = 0.6
        object StarboardLeverHandle: TD3DObject
          FileName = 'GannetLever.mesh'
        end
      end
BOAT
rudder Port -0.75
rudder Starboard 0.75
cat <<'BOAT'
    end
    object GannetTank: TTank
      Position = (
        -1.5
        0
        0.5)
      TankMass = 60
      MaxVolume = 0.8
      FluidDensity = 840
    end
    object GannetBattery: TBattery
      Position = (
        -1
        0
        0.5)
      Mass = 60
      MaxCharge = 4000000
    end
BOAT
shaft Port -0.75 PortRudderBlade -0.95 -1.3 "
          Dir = -1" -1
shaft Starboard 0.75 StarboardRudderBlade 0.95 1.3 "" 1
cat <<'BOAT'
    object GannetBowThruster: TBowScrew
      Position = (
        3.6
        0
        0.3)
      Mass = 30
      SpeedThreshold = 1.5
      Power = 450
    end
    object GannetPedestal: TD3DObject
      Position = (
        -2.75
        0
        3.2)
      FileName = 'GannetPedestal.mesh'
    end
    object GannetRadar: TRadar
      Position = (
        -2.75
        0
        3.5)
      Omega = 2.513
      object GannetScanner: TD3DObject
        FileName = 'GannetScanner.mesh'
      end
    end
    object GannetStaff: TD3DObject
      Position = (
        -1.5
        0
        2.55)
      FileName = 'GannetStaff.mesh'
    end
BOAT
# Under way: the sidelights on the deckhouse's fore corners, the stern
# light on the transom, the masthead light on its staff.
light PortLight UnderWay GannetLantern.mesh 1.4 -1.15 2.0 255 20 20 10 -1.9635 0.05 -1.3 1.3
light StarboardLight UnderWay GannetLantern.mesh 1.4 1.15 2.0 20 255 60 10 -0.05 1.9635 -1.3 1.3
light SternLight UnderWay GannetLantern.mesh -5.02 0 1.45 255 250 235 10 1.9635 -1.9635 -1.3 1.3
light MastheadLight UnderWay GannetLantern.mesh -1.5 0 3.56 255 250 235 10 -1.9635 1.9635 -1.3 1.3
# At anchor: the all-round white light above the masthead light and the
# floodlights over the cockpit (under the arch) and the foredeck.
light AnchorLight AtAnchor GannetLantern.mesh -1.5 0 3.66 255 250 235 10 -3.1416 3.1416 -1.3 1.3
light CockpitFlood AtAnchor GannetFlood.mesh -2.75 0 2.9 255 240 210 35 -3.1416 3.1416 -1.5 0.7
light ForedeckFlood AtAnchor GannetFlood.mesh 0.5 0 2.55 255 240 210 35 -3.1416 3.1416 -1.5 0.7
cleat GannetBowCleat 4.6 0 1.85
cleat GannetPortCleat -4.6 1.5 1.5
cleat GannetStarboardCleat -4.6 -1.5 1.5
cat <<'BOAT'
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Gannet.shp"
# The styles' files: the materials the boat wears in each, CR LF line ends.
style() { topsides_style "$1" "$2" "$3" "$4" GannetTopsides.tga; }
style "$out/3DObjects/default.vst" GannetDefault '$FF1C2E54' 'Navy topsides with a white sheer stripe'
mkdir -p "$out/styles/White"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/White/"
done
style "$out/styles/White/White.vst" GannetWhite '$FFF2F2EC' 'White topsides with a navy sheer stripe'
