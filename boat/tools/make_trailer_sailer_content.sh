#!/bin/sh
# Regenerates the trailer-sailer (content/boats/Shearwater), a 6.8 m
# trailerable cruiser of about 0.85 t dry that carries 480 kg of water
# ballast in four bilge tanks, filled from the sea and emptied into it
# with the water ballast instrument: the hydro meshes of her hull, her
# swinging centreboard and her kick-up rudder blade (NACA sections), the
# drawn shape of the boat (the sheer, foredeck, cabin trunk and bracket
# outboard of the Skiff's generator), her main sail and jib, made with the
# generators built in the given build folder, her text boat file and her
# two visual styles: "default" (white topsides with a navy stripe) and
# "Navy". A bermudan sloop: mast, boom and spreaders are the rig's own
# beams, the shrouds run over the spreaders, the rudder has a tiller and a
# 3 kW outboard drives her in and out of harbour; its lower unit turns the
# screw at 0.7 of the engine's speed, about 2000 rpm at full throttle, as
# a small outboard's does. Her crew of two, helmsman and hand, sit out on
# her windward deck past her working heel of 15° (water-ballasted
# trailer-sailers are sailed at 10-20°), made by boat/tools/make_crew.py.
# The textures and the
# picture come from content/tools/make_sailboat_pictures.py; the sounds
# are the Skiff's. The same bytes every run.
#
#   boat/tools/make_trailer_sailer_content.sh [build folder]
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
. "$(dirname "$0")/boat_styles.sh"
out="$top/content/boats/Shearwater"
mkdir -p "$out/3DObjects" "$out/Sounds"
# The hull: 6.8 m by 2.45 m, 1.05 m from keel to gunwale, a soft chine
# 0.25 m over the keel at 75 % of the half beam and a transom of 85 % of
# the beam, as the flat-bottomed, beamy sterns of trailer-sailers are.
hull="6.8 2.45 1.05"
sections="0.25 0.75 0.85"
"$build/boat/boat_make_vee_hull" "$out/3DObjects/ShearwaterHull.mesh" $hull 111 2 $sections
"$build/boat/boat_make_skiff_look" "$out/3DObjects/ShearwaterLook.mesh" $hull 0 ShearwaterTopsides.tga cabin \
  $sections
# The centreboard: 0.7 m chord, 6 % thick, 1.15 m below the hull.
"$build/boat/boat_make_fin" "$out/3DObjects/ShearwaterBoard.mesh" 0.7 0.042 1.15 naca 16 0.8
# The kick-up blade: 0.3 m chord, 12 % thick, 0.85 m deep.
"$build/boat/boat_make_fin" "$out/3DObjects/ShearwaterRudder.mesh" 0.3 0.036 0.85 naca 12
# The outboard's propeller, turning with its shaft: three blades 0.11 m
# from the shaft's axis to the tip, 70 mm of chord at the root tapering
# to 60 %, on a round hub of 50 mm laid 0.08 m aft.
"$build/boat/boat_make_fin" "$out/3DObjects/ShearwaterBlade.mesh" 0.07 0.006 0.11 naca 12 0.6 up
"$build/boat/boat_make_fin" "$out/3DObjects/ShearwaterHub.mesh" 0.05 0.05 0.08 round 8 0.6 aft
# The stern flag's round staff (0.8 m); the flag is the Kittiwake's.
"$build/boat/boat_make_fin" "$out/3DObjects/ShearwaterFlagStaff.mesh" 0.025 0.025 0.8 round 6
# Her mast is raked aft 0.05 rad (2.9°), as sloops of her kind are set
# up: the rig's centre of effort then stands far enough aft of the
# board's and rudder's lateral resistance for the slight weather helm a
# sailor wants close-hauled.
# The main sail: luff 7.0 m on the mast, foot 3.3 m on the boom, a belly of
# 8 % of the chord. The jib: luff 6.2 m along the headstay, foot 2.4 m,
# the clew raised 0.8 m so that its foot is level on the raked stay.
# About 11.5 m² and 7.5 m², a trailer-sailer's sail plan of her length.
"$build/boat/boat_make_sail" "$out/3DObjects/ShearwaterMain.mesh" 7.0 3.3 0 0.08 14 8
"$build/boat/boat_make_sail" "$out/3DObjects/ShearwaterJib.mesh" 6.2 2.4 0.8 0.09 12 6
python3 "$top/boat/tools/make_crew.py" Shearwater "$out/3DObjects"
skiff_sounds "$out" engine
# A fore sheet: name, class and the sign of its blocks' y (the two are
# each other's mirror image across the centre line).
fore_sheet() {
  block_sheet "$1" "$2" 0.005 7 ShearwaterJibBoom -2.4 ShearwaterParts \
    -1.0 "${3}0.75" 1.0 2.1 -1.7 "${3}0.7" 1.0 2.9
}
# A shroud: name and the sign of its y, over its spreader to the hounds.
shroud() { shroud_rope "$1" 0.003 ShearwaterParts ShearwaterMast "$2" 0.3 1.1 1.05 0.55 4.3 7.4; }
# Her figures. Dry she weighs 850 kg: the container's 680 kg (hull, deck,
# cabin and fittings), the centreboard's 45 kg, the outboard's 35 kg and
# the rig's. Her ballast is two bilge tanks, fore and aft, each split by
# the centreboard trunk into a pair of halves 0.4 m apart: the sea runs
# into the lower half of each up to the level of half the pair's room
# (240 kg a tank), and the pump moves it across to the other half. Full
# she carries 480 kg, as production trailer-sailers of her size carry a
# third of their sailing displacement in water. The fuel tank lies to
# starboard against the outboard on its port bracket. Her rig is the Kittiwake's balance:
# the mast 0.35 m before the middle and the board's centre 0.5 m before
# the mast, so that she carries a little weather helm. The water ballast
# pump is the first engine's.
{
boat_file_head Shearwater '{2D7E4B91-6C38-4A5F-9E12-B7A05C83D6F1}' 0.213
cat <<'BOAT'
  object ShearwaterParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 6.8 2.45 0.63
cat <<'BOAT'
    CrewDef = <
      item
        Mass = 80
        FileName = 'Helmsman.wrl'
        Name = 'ShearwaterHelmsman'
        MaxX = -2.3
        MinX = -2.8
        Position = (
          -2.55
          0
          1)
      end
      item
        Mass = 75
        FileName = 'Hand.wrl'
        Name = 'ShearwaterHand'
        MaxX = -1.1
        MinX = -1.9
        Position = (
          -1.5
          0
          1)
      end>
    WorkingHeel = 0.2618
    EngineIntrument = eiInstr2
    Mass = 680
    CG = (
      -0.2
      0
      0.5)
    Inertia = (
      900
      2600
      2700)
    object ShearwaterHull: THull
      HullHydroFileName = 'ShearwaterHull.mesh'
      HydroDamping = 0.2
      Planing = False
      WaterlineLen = 6.2
      WaterlineWidth = 2.1
      object ShearwaterHullShape: TD3DObject
        FileName = 'ShearwaterLook.mesh'
      end
      object ShearwaterBoard: TRotatingBoard
        Position = (
          0.85
          0
          -1.15)
        Mass = 45
        HydroMeshFileName = 'ShearwaterBoard.mesh'
        RyMin = 0
        RyMax = 0.8
      end
      object ShearwaterRudder: TRudder
        Position = (
          -3.45
          0
          0)
        Mass = 6
        RzMin = -0.6
        RzMax = 0.6
        object ShearwaterTiller: TTiller
          Position = (
            0
            0
            1.0)
          Mass = 2
          Length = 1.1
          RadiusBottomY = 0.022
          RadiusBottomZ = 0.03
          RadiusTopY = 0.014
          RadiusTopZ = 0.016
        end
        object ShearwaterRudderBlade: TRudderFoil
          Position = (
            0
            0
            -0.9)
          Mass = 4
          HydroMeshFileName = 'ShearwaterRudder.mesh'
        end
      end
    end
    object ShearwaterBallast: TWaterBallast
      MassFlow = 4
      Tank1 = (
        (
          0.3
          0.2
          0.15)
        5
        240
        0)
      Tank2 = (
        (
          0.3
          -0.2
          0.15)
        5
        240
        0)
      Tank3 = (
        (
          -1.1
          0.2
          0.15)
        5
        240
        0)
      Tank4 = (
        (
          -1.1
          -0.2
          0.15)
        5
        240
        0)
    end
    object ShearwaterTank: TTank
      Position = (
        -2.8
        -0.6
        0.5)
      TankMass = 3
      MaxVolume = 0.025
      FluidDensity = 740
    end
    object ShearwaterBattery: TBattery
      Position = (
        -1.5
        -0.5
        0.3)
      Mass = 15
    end
    object ShearwaterOutboard: TScrewUnit
      Position = (
        -3.55
        0.49
        0.8)
      object ShearwaterEngine: TFuelEngine
        Mass = 35
        GearRatio = 0.7
        MaxPower = 3
        MaxRPM = 2900
        MinRPM = 900
        InertiaEngine = 0.05
        MinThrottle = -0.5
        CanClutch = 0.1
        Efficiency = 0.25
        FuelTank = ShearwaterTank
        FuelUse = 0.02
        R_kw = 12500
        OmegaMax_kw = 6
        object ShearwaterShaft: TScrewFrame
          Position = (
            -0.15
            0
            -1.05)
          Mass = 2
          AreaBlade = 0.01
          NrBlades = 3
          Diameter = 0.22
          PitchHoek = 0.22
BOAT
python3 "$top/boat/tools/propeller_text.py" Shearwater 3 0.22 1 0.04 10
cat <<'BOAT'
        end
        object ShearwaterSquirt: TWaterSquirt
          Position = (
            -0.2
            0
            -0.6)
          Rz = 0.3
          SquirtRadius = 0.02
        end
      end
    end
    object ShearwaterMast: TMast
      Position = (
        0.35
        0
        1.05)
      Ry = -0.05
      Mass = 22
      CG = (
        0
        0
        3.8)
      Height = 8
      RadiusBottomX = 0.055
      RadiusBottomY = 0.04
      RadiusTopX = 0.04
      RadiusTopY = 0.032
      NrOfFaces = 12
      NrOfSegments = 4
      object ShearwaterSpreader: TSpreader
        Position = (
          0
          -0.55
          4.3)
        Radius = 0.015
        Length = 1.1
        NrOfFaces = 8
      end
      object ShearwaterBoom: TBoom
        Position = (
          0
          0
          0.9)
        Mass = 8
        CG = (
          -1.4
          0
          0)
        TopZ = 2.8
        RadiusBottom1 = 0.045
        RadiusBottom2 = 0.035
        RadiusTop1 = 0.035
        RadiusTop2 = 0.03
        NrOfFaces = 12
        InertiaAddZ = 4
        RzMin = -1.4
        RzMax = 1.4
        object ShearwaterMainsail: TMainSail
          Mass = 7
          SailFileName = 'ShearwaterMain.mesh'
        end
      end
    end
    object ShearwaterHeadstay: THeadstay
      Radius = 0.004
      MaterialName = 'RVS 7*19'
      JibOrigin = 0.1
      Points = <
        item
          Frame = ShearwaterParts
          Pos = (
            2.75
            0
            1.05)
        end
        item
          Frame = ShearwaterMast
          Pos = (
            0
            0
            7.4)
        end>
    end
BOAT
shroud ShearwaterShroudP ''
shroud ShearwaterShroudS -
cat <<'BOAT'
    object ShearwaterJibBoom: TBoom
      Virtual = True
      Mass = 2
      TopZ = 2.4
      RzMin = -1.3
      RzMax = 1.3
      object ShearwaterJib: TJib
        Mass = 3
        SailFileName = 'ShearwaterJib.mesh'
      end
    end
    object ShearwaterMainsheet: TMainsheet
      Radius = 0.006
      MaterialName = 'Polyester'
      RopeLength = 6
      PullyIndex = 1
      HandIndex = 2
      Points = <
        item
          Frame = ShearwaterBoom
          Fixed = True
          Pos = (
            -2.7
            0
            0)
        end
        item
          Frame = ShearwaterParts
          Len = 2.7
          Fixed = True
          Pos = (
            -2.85
            0
            1.0)
        end
        item
          Frame = ShearwaterParts
          Len = 3.5
          Fixed = True
          Pos = (
            -2.2
            0
            0.95)
        end>
    end
BOAT
fore_sheet ShearwaterForeSheetP TForeSheetP ''
fore_sheet ShearwaterForeSheetS TForeSheetS -
cat <<'BOAT'
    object ShearwaterFlagStaff: TD3DObject
      Position = (
        -3.35
        -0.5
        1.0)
      FileName = 'ShearwaterFlagStaff.mesh'
    end
    object ShearwaterFlag: TD3DFlag
      Position = (
        -3.35
        -0.5
        1.8)
      Width = 0.45
      Height = 0.3
      TextureFile = 'ShearwaterFlag.tga'
    end
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Shearwater.shp"
# The styles' files: the materials the boat wears in each, CR LF line ends.
style() { topsides_style "$1" "$2" "$3" "$4" ShearwaterTopsides.tga; }
style "$out/3DObjects/default.vst" ShearwaterDefault '$FFF2F2EC' 'White topsides with a navy sheer stripe'
mkdir -p "$out/styles/Navy"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/Navy/"
done
style "$out/styles/Navy/Navy.vst" ShearwaterNavy '$FF1E2A5A' 'Navy topsides with a white sheer stripe'
