#!/bin/sh
# Regenerates the two-person trapeze dinghy (content/boats/Petrel), a
# 4.5 m sailing dinghy of about 130 kg rigged: the hydro mesh of her vee
# hull, her drawn hull (sheer, foredeck, side decks and the daggerboard's
# case), her daggerboard and rudder blade (NACA sections), her main sail
# (about 9 m²), jib (about 4 m²) and genaker (about 12 m²) in the sails'
# own axes, made with the generators built in the given build folder; her
# crew of two, the helmsman who hikes and the crew member on the trapeze
# (boat/tools/make_crew.py); her text boat file and her two visual
# styles, "default" (navy topsides) and "White". Mast, boom, spreaders,
# bowsprit, tiller and its extension (0.9 m, standing from the tiller's end
# for the hiking helmsman's hand) are the rig's own beams. The textures and the
# picture come from content/tools/make_sailboat_pictures.py; the sounds are
# the Skiff's. The same bytes every run.
#
#   boat/tools/make_dinghy_content.sh [build folder]
set -e
build=${1:-build/test}
tools=$(dirname "$0")
top="$tools/../.."
. "$tools/boat_styles.sh"
out="$top/content/boats/Petrel"
mkdir -p "$out/3DObjects" "$out/Sounds"
# The water, the wind and the horn (a sailor's hand-held air horn) she
# hears are the Skiff's; she has no engine. Her sails' flapping comes from
# content/tools/make_sounds.py.
skiff_sounds "$out"
# The hull: 4.5 m long, 1.75 m over the gunwales, 0.55 m deep; the drawn
# hull on the same sections.
"$build/boat/boat_make_vee_hull" "$out/3DObjects/PetrelHull.mesh" 4.5 1.75 0.55 60 2
"$build/boat/boat_make_skiff_look" "$out/3DObjects/PetrelLook.mesh" 4.5 1.75 0.55 sail PetrelTopsides.tga
# The daggerboard: 0.36 m chord, 11 % thick, 1.25 m long, of which 1 m
# reaches below the hull when it is down. The rudder blade: 0.24 m chord,
# 12 % thick, 0.9 m long, hung from its pivot in the rudder stock's head so
# that it kicks up aft (up to 1.2 rad, Shift+F2) for the beach or the
# shallows.
"$build/boat/boat_make_fin" "$out/3DObjects/PetrelBoard.mesh" 0.36 0.04 1.25 naca 16 0.8
"$build/boat/boat_make_fin" "$out/3DObjects/PetrelRudder.mesh" 0.24 0.029 0.9 naca 12 0.8 hung
# The mast is raked aft 0.2 rad (11.5°), as trapeze dinghies are set up
# for a breeze: a 420's tuning guide puts her mast 2.86 m from the
# transom and her masthead 20'9" to 21'6" from the transom's foot over
# its top, some 8° of rake in light air and 12° in a breeze. The rig's
# centre of effort then stands aft of the board and rudder's lateral
# resistance by enough to give her the slight weather helm a sailed-flat
# dinghy carries close-hauled with both sails drawing (upright, she has
# no heel to give it), her bow lifted a little by her own wave as she
# nears her hull speed.
# The main sail: luff 6.1 m on the mast, foot 3 m on the boom, a belly of
# 8 %. The jib: luff 4.8 m along the forestay, foot 1.7 m, its clew
# raised 0.6 m in its own axes so that its foot rises a little aft on the
# raked stay. The genaker: luff 5.6 m from the bowsprit's end, foot
# 4.2 m, a belly of 15 %.
"$build/boat/boat_make_sail" "$out/3DObjects/PetrelMain.mesh" 6.1 3.0 0 0.08 14 8
"$build/boat/boat_make_sail" "$out/3DObjects/PetrelJib.mesh" 4.8 1.7 0.6 0.09 12 6
"$build/boat/boat_make_sail" "$out/3DObjects/PetrelGenaker.mesh" 5.6 4.2 0 0.15 14 8
python3 "$tools/make_crew.py" Petrel "$out/3DObjects"
python3 "$top/content/tools/make_sailboat_pictures.py" "$top/content"
# A sheet led from a boom's clew through a block to the hand: name, class,
# the boom, the clew's x on it, rope length, the block and the hand
# (x y z in the container, y with the sign of the side) and the lengths of
# rope out to them.
sheet() {
  block_sheet "$1" "$2" 0.004 "$5" "$3" "$4" PetrelParts "$6" "$7" "$8" "$9" "${10}" "${11}" "${12}" "${13}"
}
# A shroud from its chain plate over the spreader's end to the hounds;
# the sign of its y.
shroud() { shroud_rope "$1" 0.002 PetrelParts PetrelMast "$2" 0.4 0.86 0.55 0.38 3.2 5.4; }
# Her figures, from two-person trapeze dinghies of her length: some
# 100 kg of hull with its fittings, 130 kg rigged; the roll inertia holds
# the water's added inertia of her wide flat hull and board (the crew's
# weight, placed by their models, adds its own); the mast stands 2 m abaft the stem and the daggerboard's centre
# 0.2 m abaft the mast, so that the sail plan's centre of effort lies a
# little aft of the lateral resistance's. The crew sit at the tiller and
# amidships; the crew member's trapeze wire hangs from the hounds, 5.3 m
# up the mast. The draft Z0 is hers with both aboard. The jib sheets lead
# to blocks on the side decks some 12° out from the tack; the main sheet
# lets the boom out some 35° to start with, a reach's trim; the genaker
# sheets to blocks on the quarters with rope enough to let it out some
# 50° on a broad reach. The boat file keeps the CR LF line
# ends of its format.
{
boat_file_head Petrel '{096E596A-B68E-42D1-B5E6-9C4CCC2D3EF3}' 0.13
cat <<'BOAT'
  object PetrelParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 4.5 1.75 0.34
cat <<'BOAT'
    Mass = 96
    CG = (
      -0.15
      0
      0.28)
    Inertia = (
      120
      190
      210)
    CrewDef = <
      item
        Mass = 75
        FileName = 'helm.wrl'
        Name = 'Helm'
        MaxX = -0.9
        MinX = -1.5
        Position = (
          -1.2
          0
          0.3)
      end
      item
        Mass = 75
        FileName = 'trapeze.wrl'
        Name = 'Crew'
        MaxX = 0.2
        MinX = -0.5
        TrapezeFrame = PetrelMast
        TrapezeMaterialName = 'RVS 7*19'
        TrapezeNrOfFaces = 4
        TrapezeNrOfSegments = 1
        TrapezeRadius = 0.002
        Position = (
          -0.2
          0
          0.3)
        TrapezePosition = (
          0
          0
          5.3)
      end>
    object PetrelHull: THull
      HullHydroFileName = 'PetrelHull.mesh'
      WaterlineLen = 4.2
      WaterlineWidth = 1.35
      object PetrelHullShape: TD3DObject
        FileName = 'PetrelLook.mesh'
      end
      object PetrelBoard: TTranslatingBoard
        Position = (
          0.3
          0
          -1)
        Mass = 6
        HydroMeshFileName = 'PetrelBoard.mesh'
        ZMax = -0.45
        ZMin = -1
        HullClippingDefined = True
        HullClipping = (
          0.48
          0
          0
          0.12
          0
          0)
      end
      object PetrelRudder: TRudder
        Position = (
          -2.28
          0
          0)
        Mass = 2
        RzMin = -0.6
        RzMax = 0.6
        object PetrelTiller: TTiller
          Position = (
            0
            0
            0.58)
          Mass = 1
          Length = 1.0
          RadiusBottomY = 0.016
          RadiusBottomZ = 0.022
          RadiusTopY = 0.012
          RadiusTopZ = 0.014
          object PetrelTillerExtension: TRudderJoystick
            Position = (
              0.98
              0
              0.01)
            Mass = 0.3
            Length = 0.9
            Radius = 0.01
          end
        end
        object PetrelRudderBlade: TRudderFoil
          Position = (
            0
            0
            0.15)
          Mass = 2
          HydroMeshFileName = 'PetrelRudder.mesh'
          RyMin = 0
          RyMax = 1.2
        end
      end
    end
    object PetrelMast: TMast
      Position = (
        0.5
        0
        0.45)
      Ry = -0.20
      Mass = 8
      CG = (
        0
        0
        3)
      Height = 6.9
      RadiusBottomX = 0.035
      RadiusBottomY = 0.03
      RadiusTopX = 0.025
      RadiusTopY = 0.02
      NrOfFaces = 12
      NrOfSegments = 4
      object PetrelSpreader: TSpreader
        Position = (
          0
          -0.38
          3.2)
        Radius = 0.012
        Length = 0.76
        NrOfFaces = 8
      end
      object PetrelBoom: TBoom
        Position = (
          0
          0
          0.75)
        Mass = 3
        CG = (
          -1.4
          0
          0)
        TopZ = 3
        RadiusBottom1 = 0.035
        RadiusBottom2 = 0.03
        RadiusTop1 = 0.03
        RadiusTop2 = 0.025
        NrOfFaces = 12
        InertiaAddZ = 2
        RzMin = -1.4
        RzMax = 1.4
        object PetrelMainsail: TMainSail
          Mass = 2
          SailFileName = 'PetrelMain.mesh'
        end
      end
    end
    object PetrelForestay: THeadstay
      Radius = 0.002
      MaterialName = 'RVS 7*19'
      JibOrigin = 0.1
      Points = <
        item
          Frame = PetrelParts
          Pos = (
            2.18
            0
            0.6)
        end
        item
          Frame = PetrelMast
          Pos = (
            0
            0
            5.4)
        end>
    end
BOAT
shroud PetrelShroudP ''
shroud PetrelShroudS -
cat <<'BOAT'
    object PetrelJibBoom: TBoom
      Virtual = True
      Mass = 1
      TopZ = 1.7
      RzMin = -1.3
      RzMax = 1.3
      object PetrelJib: TJib
        Mass = 1
        SailFileName = 'PetrelJib.mesh'
      end
    end
    object PetrelBowsprit: TGenakerPole
      Ry = 1.5708
      Mass = 2
      MakeInVisible = True
      MaxDeplacement = 1
      NrOfFaces = 10
      RadiusBottom1 = 0.03
      RadiusBottom2 = 0.03
      RadiusTop1 = 0.025
      RadiusTop2 = 0.025
      TopZ = 1.6
      OrgPos = (
        1.65
        0
        0.58)
    end
    object PetrelGenakerBoom: TGenakerBoom
      Virtual = True
      Mass = 1
      TopZ = 4.2
      RzMin = -1.5
      RzMax = 1.5
      object PetrelGenaker: TGenaker
        Mass = 1.5
        SailFileName = 'PetrelGenaker.mesh'
      end
    end
BOAT
sheet PetrelMainsheet TMainsheet PetrelBoom -2.7 5.5 -2.0 0 0.32 1.6 -1.25 0 0.4 2.4
sheet PetrelForeSheetP TForeSheetP PetrelJibBoom -1.7 4 -0.05 0.44 0.58 0.9 -0.7 0.5 0.5 1.6
sheet PetrelForeSheetS TForeSheetS PetrelJibBoom -1.7 4 -0.05 -0.44 0.58 0.9 -0.7 -0.5 0.5 1.6
sheet PetrelGenSheetP TGenSheetP PetrelGenakerBoom -4.2 9 -1.9 0.8 0.6 3.6 -1.2 0.6 0.55 4.4
sheet PetrelGenSheetS TGenSheetS PetrelGenakerBoom -4.2 9 -1.9 -0.8 0.6 3.6 -1.2 -0.6 0.55 4.4
cat <<'BOAT'
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Petrel.shp"
# The styles' files: the materials the boat wears in each, CR LF line ends.
style() { topsides_style "$1" "$2" "$3" "$4" PetrelTopsides.tga; }
style "$out/3DObjects/default.vst" PetrelDefault '$FF203A6E' 'Navy topsides with a white sheer stripe'
mkdir -p "$out/styles/White"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/White/"
done
style "$out/styles/White/White.vst" PetrelWhite '$FFF0F5F5' 'White topsides with a navy sheer stripe'
