#!/bin/sh
# Regenerates the catboat (content/boats/Puffin), a 5.5 m classic
# cat-rigged boat of about a tonne, 2.5 m in the beam: one gaff main sail
# on an unstayed mast stepped near the bow, its gaff hoisted with it, a
# swinging centreboard, a barn-door rudder on a tiller and a 4 kW inboard
# diesel. The hydro meshes of her hull, board and rudder blade (NACA
# sections), the drawn shape of the boat (the sheer, long foredeck and
# open cockpit of the Skiff's generator), her four-sided main sail, made
# with the generators built in the given build folder, her text boat file
# and her two visual styles: "default" (cream topsides with a green
# stripe) and "Green"; her helmsman, who sails her alone and sits out
# on her windward side deck past her working heel of 10° (catboats are
# sailed nearly upright: past 10-15° they gripe and slow), is made by
# boat/tools/make_crew.py. The textures and the picture come from
# content/tools/make_sailboat_pictures.py; the sounds are the Skiff's.
# The same bytes every run.
#
#   boat/tools/make_catboat_content.sh [build folder]
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
. "$(dirname "$0")/boat_styles.sh"
out="$top/content/boats/Puffin"
mkdir -p "$out/3DObjects" "$out/Sounds"
# The hull: 5.5 m by 2.5 m, 0.95 m from keel to gunwale, the hard bilge of
# a catboat 0.2 m over the keel at 85 % of the half beam, and her broad
# transom (90 % of the beam).
hull="5.5 2.5 0.95"
sections="0.2 0.85 0.9"
"$build/boat/boat_make_vee_hull" "$out/3DObjects/PuffinHull.mesh" $hull 111 2 $sections
"$build/boat/boat_make_skiff_look" "$out/3DObjects/PuffinLook.mesh" $hull 0 PuffinTopsides.tga cockpit $sections
# The centreboard: 0.9 m chord, 5 % thick, 1.0 m below the hull.
"$build/boat/boat_make_fin" "$out/3DObjects/PuffinBoard.mesh" 0.9 0.045 1.0 naca 16 0.75
# The barn-door blade: 0.6 m chord, 10 % thick, 0.8 m deep.
"$build/boat/boat_make_fin" "$out/3DObjects/PuffinRudder.mesh" 0.6 0.06 0.8 naca 12
# The auxiliary's propeller, turning with its shaft: two blades 0.15 m
# from the shaft's axis to the tip, 0.1 m of chord at the root tapering to
# 60 %, on a round hub of 60 mm laid 0.1 m aft.
"$build/boat/boat_make_fin" "$out/3DObjects/PuffinBlade.mesh" 0.1 0.008 0.15 naca 12 0.6 up
"$build/boat/boat_make_fin" "$out/3DObjects/PuffinHub.mesh" 0.06 0.06 0.1 round 8 0.6 aft
"$build/boat/boat_make_fin" "$out/3DObjects/PuffinFlagStaff.mesh" 0.025 0.025 0.7 round 6
# The gaff main: luff 4.1 m from the tack to the gaff's jaw, foot 5.0 m
# on the boom, the gaff 3.3 m long peaked up 40°, a belly of 9 % of the
# chord: some 21 m², the sail of an 18-foot catboat.
"$build/boat/boat_make_sail" "$out/3DObjects/PuffinMain.mesh" 4.1 5.0 0.3 0.09 12 10 3.3 40
python3 "$top/boat/tools/make_crew.py" Puffin "$out/3DObjects"
skiff_sounds "$out" engine
# Her figures, those of 18-foot catboats: 1 t in all, the container's
# 800 kg holding her inside ballast low in the bilge; the mast stands
# 2.1 m before the middle, 0.65 m abaft the stem, and the centreboard's
# trunk just abaft it, its centre 1.7 m before the sail's centre of
# effort, which the big sail and her rudder's grip on the water balance
# to the weather helm of her type. The diesel sits under the cockpit sole, its
# shaft through the keel before the rudder.
{
boat_file_head Puffin '{91B6D3E4-2F7A-4C58-A3D9-5E08C1F47B26}' 0.217
cat <<'BOAT'
  object PuffinParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 5.5 2.5 0.58
cat <<'BOAT'
    CrewDef = <
      item
        Mass = 80
        FileName = 'Helmsman.wrl'
        Name = 'PuffinHelmsman'
        MaxX = -1.4
        MinX = -2
        Position = (
          -1.7
          0
          0.9)
      end>
    WorkingHeel = 0.1745
    EngineIntrument = eiInstr4
    Mass = 800
    CG = (
      -0.5
      0
      0.35)
    Inertia = (
      700
      1700
      1900)
    object PuffinHull: THull
      HullHydroFileName = 'PuffinHull.mesh'
      HydroDamping = 0.2
      Planing = False
      WaterlineLen = 5.1
      WaterlineWidth = 2.3
      object PuffinHullShape: TD3DObject
        FileName = 'PuffinLook.mesh'
      end
      object PuffinBoard: TRotatingBoard
        Position = (
          1.7
          0
          -1.0)
        Mass = 40
        HydroMeshFileName = 'PuffinBoard.mesh'
        RyMin = 0
        RyMax = 0.8
      end
      object PuffinRudder: TRudder
        Position = (
          -2.85
          0
          0)
        Mass = 12
        RzMin = -0.6
        RzMax = 0.6
        object PuffinTiller: TTiller
          Position = (
            0
            0
            0.9)
          Mass = 3
          Length = 1.3
          RadiusBottomY = 0.025
          RadiusBottomZ = 0.035
          RadiusTopY = 0.015
          RadiusTopZ = 0.018
        end
        object PuffinRudderBlade: TRudderFoil
          Position = (
            0
            0
            -0.75)
          Mass = 8
          HydroMeshFileName = 'PuffinRudder.mesh'
        end
      end
    end
    object PuffinTank: TTank
      Position = (
        -1.2
        0.5
        0.35)
      TankMass = 4
      MaxVolume = 0.04
      FluidDensity = 840
    end
    object PuffinBattery: TBattery
      Position = (
        -1.2
        -0.5
        0.3)
      Mass = 18
    end
    object PuffinDrive: TScrewUnit
      Position = (
        -1.3
        0
        0.25)
      object PuffinEngine: TFuelEngine
        Mass = 70
        GearRatio = 0.5
        MaxPower = 4
        MaxRPM = 1650
        MinRPM = 800
        InertiaEngine = 0.15
        MinThrottle = -0.5
        CanClutch = 0.1
        Efficiency = 0.3
        FuelTank = PuffinTank
        FuelUse = 0.03
        R_kw = 12500
        OmegaMax_kw = 6
        object PuffinShaft: TScrewFrame
          Position = (
            -1.2
            0
            -0.2)
          Mass = 3
          AreaBlade = 0.012
          NrBlades = 2
          Diameter = 0.3
          PitchHoek = 0.3
          RudderFoil = PuffinRudderBlade
BOAT
python3 "$top/boat/tools/propeller_text.py" Puffin 2 0.3 1 0.05 10
cat <<'BOAT'
        end
        object PuffinSquirt: TWaterSquirt
          Position = (
            -1.5
            -0.9
            0.4)
          Rz = -1.4
          SquirtRadius = 0.015
        end
      end
    end
    object PuffinMast: TMast
      Position = (
        2.1
        0
        0.9)
      Mass = 28
      CG = (
        0
        0
        2.4)
      Height = 5.3
      RadiusBottomX = 0.08
      RadiusBottomY = 0.08
      RadiusTopX = 0.055
      RadiusTopY = 0.055
      NrOfFaces = 12
      NrOfSegments = 4
      object PuffinBoom: TBoom
        Position = (
          0
          0
          0.6)
        Mass = 10
        CG = (
          -2.5
          0
          0)
        TopZ = 5.1
        RadiusBottom1 = 0.05
        RadiusBottom2 = 0.05
        RadiusTop1 = 0.04
        RadiusTop2 = 0.04
        NrOfFaces = 12
        InertiaAddZ = 6
        RzMin = -1.4
        RzMax = 1.4
        object PuffinMainsail: TMainSail
          Mass = 9
          SailFileName = 'PuffinMain.mesh'
          object PuffinGaff: TGaff
            Position = (
              0
              0
              4.1)
            Mass = 5
            MaxZ = 4.1
            RadiusBottom1 = 0.04
            RadiusBottom2 = 0.04
            RadiusTop1 = 0.03
            RadiusTop2 = 0.03
            NrOfFaces = 10
          end
        end
      end
    end
    object PuffinMainsheet: TMainsheet
      Radius = 0.007
      MaterialName = 'Polyester'
      RopeLength = 7
      PullyIndex = 1
      HandIndex = 2
      Points = <
        item
          Frame = PuffinBoom
          Fixed = True
          Pos = (
            -4.6
            0
            0)
        end
        item
          Frame = PuffinParts
          Len = 2.6
          Fixed = True
          Pos = (
            -2.65
            0
            0.95)
        end
        item
          Frame = PuffinParts
          Len = 3.6
          Fixed = True
          Pos = (
            -1.9
            0
            0.9)
        end>
    end
    object PuffinFlagStaff: TD3DObject
      Position = (
        -2.7
        0.6
        0.95)
      FileName = 'PuffinFlagStaff.mesh'
    end
    object PuffinFlag: TD3DFlag
      Position = (
        -2.7
        0.6
        1.65)
      Width = 0.4
      Height = 0.26
      TextureFile = 'PuffinFlag.tga'
    end
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Puffin.shp"
# The styles' files: the materials the boat wears in each, CR LF line ends.
style() { topsides_style "$1" "$2" "$3" "$4" PuffinTopsides.tga; }
style "$out/3DObjects/default.vst" PuffinDefault '$FFEFE6CC' 'Cream topsides with a green sheer stripe'
mkdir -p "$out/styles/Green"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/Green/"
done
style "$out/styles/Green/Green.vst" PuffinGreen '$FF1F5A3C' 'Green topsides with a cream sheer stripe'
