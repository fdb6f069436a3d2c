#!/bin/sh
# Regenerates the default sailing boat (content/boats/Kittiwake), a 6.5 m
# keelboat: the hydro meshes of its vee hull, ballast keel and rudder
# blade, the looks of its mast and boom, its main sail (about 14 m²) and
# jib (about 8 m²) in the sails' own axes, made with the generators built
# in the given build folder, and its text boat file. The same bytes every
# run.
#
#   boat/tools/make_keelboat_content.sh [build folder]
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
out="$top/content/boats/Kittiwake"
mkdir -p "$out/3DObjects"
# 1998 triangles: 111 stations of the two-point-subdivided section.
"$build/boat/boat_make_vee_hull" "$out/3DObjects/KittiwakeHull.mesh" 6.5 2.4 1.1 111 2
# The ballast fin: 0.9 m chord, 8 cm thick, 1.1 m deep (a box from z = 0 up).
"$build/boat/boat_make_box_hull" "$out/3DObjects/KittiwakeKeel.mesh" 0.9 0.08 1.1 2
# The blade: 0.3 m chord, 4 cm thick, 0.8 m deep.
"$build/boat/boat_make_box_hull" "$out/3DObjects/KittiwakeRudder.mesh" 0.3 0.04 0.8 1
# What is seen of the mast (8.5 m) and of the boom (3 m, placed by its matrix).
"$build/boat/boat_make_box_hull" "$out/3DObjects/KittiwakeMast.mesh" 0.12 0.08 8.5 1
"$build/boat/boat_make_box_hull" "$out/3DObjects/KittiwakeBoom.mesh" 3.0 0.07 0.1 1
# The masthead vane's fin (0.3 m) and the stern flag's staff (0.8 m); the
# flag's texture comes from content/tools/make_boat_textures.py.
"$build/boat/boat_make_box_hull" "$out/3DObjects/KittiwakeVane.mesh" 0.3 0.01 0.08 1
"$build/boat/boat_make_box_hull" "$out/3DObjects/KittiwakeFlagStaff.mesh" 0.03 0.03 0.8 1
# The main sail: luff 7.4 m on the mast, foot 3.7 m on the boom, a belly of
# 8 % of the chord. The jib: luff 6.6 m along the headstay, foot 2.6 m, its
# clew raised 0.85 m in its own axes so that the foot is level on the
# raked stay.
"$build/boat/boat_make_sail" "$out/3DObjects/KittiwakeMain.mesh" 7.4 3.7 0 0.08 14 8
"$build/boat/boat_make_sail" "$out/3DObjects/KittiwakeJib.mesh" 6.6 2.6 0.85 0.09 12 6
# A fore sheet: name, class and the sign of its blocks' y (the two are
# each other's mirror image across the centre line).
fore_sheet() {
cat <<SHEET
    object $1: $2
      Radius = 0.005
      MaterialName = 'Polyester'
      RopeLength = 7
      PullyIndex = 1
      HandIndex = 2
      Points = <
        item
          Frame = KittiwakeJibBoom
          Fixed = True
          Pos = (
            -2.6
            0
            0)
        end
        item
          Frame = KittiwakeParts
          Len = 2.2
          Fixed = True
          Pos = (
            -0.6
            ${3}0.9
            0.95)
        end
        item
          Frame = KittiwakeParts
          Len = 3.0
          Fixed = True
          Pos = (
            -1.3
            ${3}0.8
            0.95)
        end>
    end
SHEET
}
# The boat file keeps the CR LF line ends of its format.
{
cat <<'BOAT'
KORVAAL RTTIFile001A
object TRTTIFileHeader
  Header = 'Korvaal Boat 1.00'
  GUIDStr = '{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}'
  Version = 16777216
  DescEnglish = 'Kittiwake'
end
object Kittiwake: TBoat
  Z0 = 0.45
  object KittiwakeParts: TBoatFrames
    EngineIntrument = eiInstr1
    Mass = 850
    CG = (
      -0.2
      0
      0.45)
    Inertia = (
      650
      3100
      3200)
    object KittiwakeHull: THull
      HullHydroFileName = 'KittiwakeHull.mesh'
      WaterlineLen = 6
      WaterlineWidth = 2.2
      object KittiwakeHullShape: TD3DObject
        FileName = 'KittiwakeHull.mesh'
      end
      object KittiwakeKeel: TKeel
        Position = (
          0.9
          0
          -1.1)
        Mass = 550
        HydroMeshFileName = 'KittiwakeKeel.mesh'
        HullClippingDefined = True
        HullClipping = (
          1.35
          0
          0
          0.45
          0
          0)
      end
      object KittiwakeRudder: TRudder
        Position = (
          -3.05
          0
          0)
        Mass = 6
        RzMin = -0.6
        RzMax = 0.6
        object KittiwakeRudderBlade: TRudderFoil
          Position = (
            0
            0
            -0.85)
          Mass = 4
          HydroMeshFileName = 'KittiwakeRudder.mesh'
        end
      end
    end
    object KittiwakeMast: TMast
      Position = (
        0.8
        0
        1)
      Mass = 30
      CG = (
        0
        0
        4)
      Height = 8.5
      RadiusBottomX = 0.06
      RadiusBottomY = 0.045
      RadiusTopX = 0.045
      RadiusTopY = 0.035
      object KittiwakeMastShape: TD3DObject
        FileName = 'KittiwakeMast.mesh'
      end
      object KittiwakeVane: TVane
        Position = (
          0
          0
          8.5)
        object KittiwakeVaneShape: TD3DObject
          Position = (
            0.15
            0
            0)
          FileName = 'KittiwakeVane.mesh'
        end
      end
      object KittiwakeBoom: TBoom
        Position = (
          0
          0
          1)
        Mass = 10
        CG = (
          -1.5
          0
          0)
        TopZ = 3
        RadiusBottom1 = 0.05
        RadiusBottom2 = 0.04
        RadiusTop1 = 0.04
        RadiusTop2 = 0.035
        InertiaAddZ = 5
        RzMin = -1.4
        RzMax = 1.4
        object KittiwakeBoomShape: TD3DObject
          Matrix = (
            1
            0
            0
            0
            0
            1
            0
            0
            0
            0
            1
            0
            -1.5
            0
            -0.05
            1)
          FileName = 'KittiwakeBoom.mesh'
        end
        object KittiwakeMainsail: TMainSail
          Mass = 8
          SailFileName = 'KittiwakeMain.mesh'
        end
      end
    end
    object KittiwakeHeadstay: THeadstay
      Radius = 0.004
      MaterialName = 'RVS 7*19'
      JibOrigin = 0.1
      Points = <
        item
          Frame = KittiwakeParts
          Pos = (
            3.1
            0
            0.95)
        end
        item
          Frame = KittiwakeMast
          Pos = (
            0
            0
            7.9)
        end>
    end
    object KittiwakeJibBoom: TBoom
      Virtual = True
      Mass = 2
      TopZ = 2.6
      RzMin = -1.3
      RzMax = 1.3
      object KittiwakeJib: TJib
        Mass = 4
        SailFileName = 'KittiwakeJib.mesh'
      end
    end
    object KittiwakeMainsheet: TMainsheet
      Radius = 0.006
      MaterialName = 'Polyester'
      RopeLength = 6
      PullyIndex = 1
      HandIndex = 2
      Points = <
        item
          Frame = KittiwakeBoom
          Fixed = True
          Pos = (
            -2.9
            0
            0)
        end
        item
          Frame = KittiwakeParts
          Len = 2.9
          Fixed = True
          Pos = (
            -2.4
            0
            0.95)
        end
        item
          Frame = KittiwakeParts
          Len = 3.7
          Fixed = True
          Pos = (
            -1.7
            0
            0.9)
        end>
    end
BOAT
fore_sheet KittiwakeForeSheetP TForeSheetP ''
fore_sheet KittiwakeForeSheetS TForeSheetS -
cat <<'BOAT'
    object KittiwakeFlagStaff: TD3DObject
      Position = (
        -3.15
        0
        0.9)
      FileName = 'KittiwakeFlagStaff.mesh'
    end
    object KittiwakeFlag: TD3DFlag
      Position = (
        -3.15
        0
        1.7)
      Width = 0.5
      Height = 0.32
      TextureFile = 'KittiwakeFlag.tga'
    end
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Kittiwake.shp"
