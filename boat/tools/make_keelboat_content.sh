#!/bin/sh
# Regenerates the default sailing boat (content/boats/Kittiwake), a 6.5 m
# keelboat of about 1.4 t: the hydro meshes of its hull (a deep vee with a
# narrowing after body, the keelboat's canoe body), its ballast fin and
# rudder blade (NACA sections), the looks of its round mast, boom and
# spreader bar, masthead vane and stern flag staff, its main sail (about
# 14 m²), jib (about 8 m²) and spinnaker (about 23 m²) in the sails' own
# axes, made with the generators built in the given build folder; her
# crew of two with their texture (boat/tools/make_crew.py); and its text
# boat file. The mast, boom and spreader beams are hidden parts that carry
# the rig's drag and places, so each wears its own round mesh; the tiller
# and the spinnaker pole are drawn from their published sizes. The same
# bytes every run.
#
#   boat/tools/make_keelboat_content.sh [build folder]
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
. "$(dirname "$0")/boat_styles.sh"
out="$top/content/boats/Kittiwake"
mkdir -p "$out/3DObjects" "$out/Sounds"
# The water, the wind and the horn she hears are the Skiff's; her sails'
# flapping comes from content/tools/make_sounds.py.
skiff_sounds "$out"
# 1998 triangles: 111 stations of the two-point-subdivided section; the
# chine 0.3 m over the keel at 70 % of the half beam, the transom 70 % of
# the beam.
"$build/boat/boat_make_vee_hull" "$out/3DObjects/KittiwakeHull.mesh" 6.5 2.4 1.1 111 2 0.3 0.7 0.7
# The hull as she is seen, on the same sections: a long foredeck and an
# open cockpit aft, her topsides wearing KittiwakeTopsides.tga (the
# styles' colours, content/tools/make_sailboat_pictures.py).
"$build/boat/boat_make_skiff_look" "$out/3DObjects/KittiwakeLook.mesh" 6.5 2.4 1.1 0 KittiwakeTopsides.tga cockpit \
  0.3 0.7 0.7
# The ballast fin: 0.9 m chord at the root, 0.65 m at the tip, 11 %
# thick, 1.1 m deep (from its tip at z = 0 up to its root).
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeKeel.mesh" 0.9 0.1 1.1 naca 16 0.72
# The blade: 0.3 m chord, 12 % thick, 0.8 m deep.
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeRudder.mesh" 0.3 0.036 0.8 naca 12
# The masthead vane's fin (0.3 m) and the stern flag's round staff (0.8 m);
# the flag's texture comes from content/tools/make_boat_textures.py.
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeVane.mesh" 0.3 0.012 0.08 naca 8
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeFlagStaff.mesh" 0.025 0.025 0.8 round 6
# The spars' looks: the mast a 12-sided ellipse of 120 × 90 mm at its foot
# tapering to three quarters of that at its head, 8.5 m; the boom 100 ×
# 70 mm, 3 m aft from the gooseneck; the spreader bar a 50 mm faired
# section, 1.1 m across.
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeMast.mesh" 0.12 0.09 8.5 round 6 0.75 up
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeBoom.mesh" 0.1 0.07 3 round 6 0.85 aft
"$build/boat/boat_make_fin" "$out/3DObjects/KittiwakeSpreaderBar.mesh" 0.05 0.022 1.1 naca 8 1 across
# The crew: the helmsman and the hand who hikes.
python3 "$top/boat/tools/make_crew.py" Kittiwake "$out/3DObjects"
# Her topsides' textures and her picture for the boat select window.
python3 "$top/content/tools/make_sailboat_pictures.py" "$top/content"
# The main sail: luff 7.4 m on the mast, foot 3.7 m on the boom, a belly of
# 8 % of the chord. The jib: luff 6.6 m along the headstay, foot 2.6 m, its
# clew raised 0.85 m in its own axes so that the foot is level on the
# raked stay.
"$build/boat/boat_make_sail" "$out/3DObjects/KittiwakeMain.mesh" 7.4 3.7 0 0.08 14 8
"$build/boat/boat_make_sail" "$out/3DObjects/KittiwakeJib.mesh" 6.6 2.6 0.85 0.09 12 6
# The spinnaker: 7 m from its head to either corner's height, 2.07 m from
# the centre line to each corner, a belly of 20 % of its width; the rig
# fits it between the mast's spinnaker halyard and the pole's end. Its
# foot and its half-height width are 1.8 times the pole's 2.3 m (the
# fore-triangle's base J), the widest a symmetric spinnaker is cut to
# (the rating offices' limit of 180 % of J, e.g. PHRF Lake Ontario's
# maximum spinnaker midgirth): wider, the cloth between the pole's end
# and the clew could not hang before the mast at all.
"$build/boat/boat_make_sail" "$out/3DObjects/KittiwakeSpinnaker.mesh" spinnaker 7 2.07 0.2 12 8
# A fore sheet: name, class and the sign of its blocks' y (the two are
# each other's mirror image across the centre line).
fore_sheet() {
  block_sheet "$1" "$2" 0.005 7 KittiwakeJibBoom -2.6 KittiwakeParts \
    -1.05 "${3}0.7" 0.95 2.2 -1.75 "${3}0.65" 0.95 3.0
}
# A spinnaker sheet: name, class and the sign of its blocks' y. The rig
# makes point 0 fast on the spinnaker's clew (the sheet) or runs it
# through the pole's end (the guy) as the pole goes out on a side; the
# block on the quarter away from the pole leads the sheet aft to the hand.
spin_sheet() {
cat <<SHEET
    object $1: $2
      Radius = 0.005
      MaterialName = 'Polyester'
      RopeLength = 14
      PullyIndex = 1
      HandIndex = 2
      Points = <
        item
          Frame = KittiwakeParts
          Fixed = True
          Pos = (
            1.6
            0
            1)
        end
        item
          Frame = KittiwakeParts
          Len = 5.5
          Fixed = True
          Pos = (
            -2.7
            ${3}1
            0.95)
        end
        item
          Frame = KittiwakeParts
          Len = 6.5
          Fixed = True
          Pos = (
            -1.9
            ${3}0.85
            0.95)
        end>
    end
SHEET
}
# Her figures, from small keelboats of her size: the container's roll
# inertia is that of her 850 kg as a thin shell of her beam and depth,
# m·(B + D)²/12 with B 2.4 m and D 1.1 m (870 kg·m²); with her keel, rig
# and the water her fin swings (the program's own term) she rolls in
# about 2.6 s; the
# hull is a displacement hull (Planing False) whose fine entry makes half
# the default pressure drag (HydroDamping 0.1); the mast stands 0.35 m
# before the middle and the fin's centre 0.55 m before the mast, so that
# the sail plan's centre of effort lies just aft of the lateral
# resistance's and she carries a little weather helm; the jib sheets lead
# to blocks 0.7 m off the centre line, 11° from the tack, as a sloop's do.
# The boat file keeps the CR LF line ends of its format.
{
boat_file_head Kittiwake '{5B2E9C47-1A3D-4F86-B7C0-8D4E6A19F3B2}' 0.45
cat <<'BOAT'
  object KittiwakeParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 6.5 2.4 0.78
cat <<'BOAT'
    CrewDef = <
      item
        Mass = 80
        FileName = 'Helmsman.wrl'
        Name = 'KittiwakeHelmsman'
        MaxX = -2
        MinX = -2.5
        Position = (
          -2.25
          0
          0.95)
      end
      item
        Mass = 75
        FileName = 'Hand.wrl'
        Name = 'KittiwakeHand'
        MaxX = -0.6
        MinX = -1.4
        Position = (
          -1.1
          0
          1)
      end>
    WorkingHeel = 0.1745
    EngineIntrument = eiInstr1
    Mass = 850
    CG = (
      -0.2
      0
      0.45)
    Inertia = (
      870
      3100
      3200)
    object KittiwakeHull: THull
      HullHydroFileName = 'KittiwakeHull.mesh'
      HydroDamping = 0.1
      Planing = False
      WaterlineLen = 6
      WaterlineWidth = 1.8
      object KittiwakeHullShape: TD3DObject
        FileName = 'KittiwakeLook.mesh'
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
        object KittiwakeTiller: TTiller
          Position = (
            0
            0
            0.95)
          Mass = 2
          Length = 1.1
          RadiusBottomY = 0.022
          RadiusBottomZ = 0.03
          RadiusTopY = 0.014
          RadiusTopZ = 0.016
        end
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
        0.35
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
      NrOfFaces = 12
      NrOfSegments = 4
      SpinnakerPolePosZ = 1
      SpinnakerTopPosZ = 7.7
      object KittiwakeMastShape: TD3DObject
        FileName = 'KittiwakeMast.mesh'
      end
      object KittiwakeSpreader: TSpreader
        Position = (
          0
          -0.55
          4.6)
        Radius = 0.015
        Length = 1.1
        NrOfFaces = 8
        object KittiwakeSpreaderShape: TD3DObject
          Position = (
            0
            0.55
            0)
          FileName = 'KittiwakeSpreaderBar.mesh'
        end
      end
      object KittiwakeSpinnakerPole: TSpinnakerPole
        Mass = 3
        TopZ = 2.3
        RadiusBottom1 = 0.025
        RadiusBottom2 = 0.025
        RadiusTop1 = 0.02
        RadiusTop2 = 0.02
        NrOfFaces = 8
        object KittiwakeSpinnaker: TSpinnaker
          Mass = 3
          SailFileName = 'KittiwakeSpinnaker.mesh'
          DeckPos = (
            1.6
            0
            1)
        end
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
        NrOfFaces = 12
        InertiaAddZ = 5
        RzMin = -1.4
        RzMax = 1.4
        object KittiwakeBoomShape: TD3DObject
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
            2.65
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
    object KittiwakeShroudP: TRope
      Radius = 0.003
      MaterialName = 'RVS 7*19'
      Points = <
        item
          Frame = KittiwakeParts
          Pos = (
            0.3
            1.05
            1)
        end
        item
          Frame = KittiwakeMast
          Pos = (
            0
            0.55
            4.6)
        end
        item
          Frame = KittiwakeMast
          Pos = (
            0
            0
            7.9)
        end>
    end
    object KittiwakeShroudS: TRope
      Radius = 0.003
      MaterialName = 'RVS 7*19'
      Points = <
        item
          Frame = KittiwakeParts
          Pos = (
            0.3
            -1.05
            1)
        end
        item
          Frame = KittiwakeMast
          Pos = (
            0
            -0.55
            4.6)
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
            -2.85
            0
            0.95)
        end
        item
          Frame = KittiwakeParts
          Len = 3.7
          Fixed = True
          Pos = (
            -2.15
            0
            0.9)
        end>
    end
BOAT
fore_sheet KittiwakeForeSheetP TForeSheetP ''
fore_sheet KittiwakeForeSheetS TForeSheetS -
spin_sheet KittiwakeSpinSheetP TSpinSheetP -
spin_sheet KittiwakeSpinSheetS TSpinSheetS ''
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
# The styles' files: the materials the boat wears in each, CR LF line ends.
# "default" is white topsides with a red sheer stripe, "Blue" the other way
# round in a deep blue; a style's folder holds the meshes that wear its
# texture.
style() { topsides_style "$1" "$2" "$3" "$4" KittiwakeTopsides.tga; }
style "$out/3DObjects/default.vst" KittiwakeDefault '$FFF0F5F5' 'White topsides with a red sheer stripe'
mkdir -p "$out/styles/Blue"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/Blue/"
done
style "$out/styles/Blue/Blue.vst" KittiwakeBlue '$FF1E3C78' 'Deep blue topsides with a white sheer stripe'
