#!/bin/sh
# Regenerates the default motor boat (content/boats/Skiff): the hydro
# meshes of its vee hull and of its rudder blade, the drawn shape of the
# boat, the mesh of its two mooring bollards (bow and stern), made with the
# generators built in the given build folder, its text boat file and its
# two visual styles: "default" (3DObjects/default.vst) and "Red"
# (styles/Red/Red.vst), whose folder carries the same meshes as 3DObjects,
# since a style's folder gives all of the boat's visuals. The same bytes
# every run. The sound files of its Sounds folder, the boat's picture and
# the textures (the topsides in each style's colours, the flag) are made by
# content/tools/make_boat_textures.py. Her outboard trims through 0.2 rad
# about the level thrust line, -0.1 to +0.1 rad (the trim keys and the
# trim gauge of her dashboard, variant 3), and tilts up to 1.2 rad, as a
# small outboard's bracket does (about -6° to +6° of trim, 70° of tilt).
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
. "$(dirname "$0")/boat_styles.sh"
out="$top/content/boats/Skiff"
mkdir -p "$out/3DObjects"
"$build/boat/boat_make_vee_hull" "$out/3DObjects/SkiffHull.mesh" 5.4 2.0 0.9 40 1
# What is drawn: the open hull with its sheer, console and outboard, in
# white and dark blue.
"$build/boat/boat_make_skiff_look" "$out/3DObjects/SkiffLook.mesh" 5.4 2.0 0.9
# The blade: 0.25 m chord, 3 cm thick, 0.4 m deep (a box from z = 0 up).
"$build/boat/boat_make_box_hull" "$out/3DObjects/SkiffRudder.mesh" 0.25 0.03 0.4 1
# The mooring bollards on the deck: 12 cm square, 15 cm high.
"$build/boat/boat_make_box_hull" "$out/3DObjects/SkiffBollard.mesh" 0.12 0.12 0.15 1
# The steering wheel on the console's aft face (36 cm across), the whip
# antenna beside it (2 m) and the stern flag's pole (0.9 m).
"$build/boat/boat_make_box_hull" "$out/3DObjects/SkiffWheel.mesh" 0.03 0.36 0.36 1
"$build/boat/boat_make_box_hull" "$out/3DObjects/SkiffAntenna.mesh" 0.025 0.025 2.0 4
"$build/boat/boat_make_box_hull" "$out/3DObjects/SkiffFlagPole.mesh" 0.03 0.03 0.9 1
# The throttle lever on the console's top, starboard of the wheel: a round
# handle of 25 mm standing 0.2 m from its pivot, which turns ±0.6 rad with
# the throttle from full astern to full ahead.
"$build/boat/boat_make_fin" "$out/3DObjects/SkiffLever.mesh" 0.025 0.025 0.2 round 6 0.8 up
# Her propeller, turning with its shaft: three blades 0.165 m from the
# shaft's axis to the tip, 0.12 m of chord at the root tapering to 60 %,
# 8 % thick, on a round hub of 70 mm laid 0.12 m aft.
"$build/boat/boat_make_fin" "$out/3DObjects/SkiffBlade.mesh" 0.12 0.01 0.165 naca 12 0.6 up
"$build/boat/boat_make_fin" "$out/3DObjects/SkiffHub.mesh" 0.07 0.07 0.12 round 8 0.6 aft
# The flag's texture comes from content/tools/make_boat_textures.py.
# The boat file keeps the CR LF line ends of its format. Her outboard turns
# a 13-inch screw of 19-inch pitch (0.62 rad at a third of its diameter),
# which lets her 30 kW engine reach its rated speed at her top speed, as a
# screw matched to an outboard does. Her hull is a hard-chined vee, whose
# sections' sharp chines take more cross flow than round ones: 1.6 where a
# round section takes 1 (Hoerner, Fluid-Dynamic Drag, ch. 3, gives about 2
# for sharp-edged sections).
{
boat_file_head Skiff '{8F3A6C21-4D7B-4E95-A1C2-6B0E9D74F258}' 0.167
cat <<'BOAT'
  object SkiffParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 5.4 2 0.53
# Her hard chines and flat vee throw sheets of spray from the bow at
# planing speed: her hull's SprayFactor gives 2.5 times the spray of a
# round-bilged hull for the same inflow.
cat <<'BOAT'
    EngineIntrument = eiInstr3
    Mass = 450
    CG = (
      -0.25
      0
      0.35)
    Inertia = (
      245
      965
      974)
    object SkiffHull: THull
      HullHydroFileName = 'SkiffHull.mesh'
      CrossFlowDrag = 1.6
      SprayFactor = 2.5
      WaterlineLen = 5
      WaterlineWidth = 1.8
      object SkiffHullShape: TD3DObject
        FileName = 'SkiffLook.mesh'
      end
      object SkiffWheel: TWheel
        Position = (
          -0.4
          0
          1.1)
        RzFactor = -4
        object SkiffWheelShape: TD3DObject
          Position = (
            0
            0
            -0.18)
          FileName = 'SkiffWheel.mesh'
        end
      end
      object SkiffLever: TLever
        Position = (
          -0.3
          -0.2
          1.25)
        FuelEngine = SkiffEngine
        RyMin = -0.6
        RyMax = 0.6
        object SkiffLeverHandle: TD3DObject
          FileName = 'SkiffLever.mesh'
        end
      end
      object SkiffRudder: TRudder
        Position = (
          -2.45
          0
          0)
        Mass = 5
        RzMin = -0.6
        RzMax = 0.6
        object SkiffRudderBlade: TRudderFoil
          Position = (
            0
            0
            -0.45)
          Mass = 3
          HydroMeshFileName = 'SkiffRudder.mesh'
        end
      end
    end
    object SkiffTank: TTank
      Position = (
        -1
        0
        0.3)
      TankMass = 5
      MaxVolume = 0.04
      FluidDensity = 740
    end
    object SkiffBattery: TBattery
      Position = (
        -0.6
        0.4
        0.2)
      Mass = 15
    end
    object SkiffDrive: TScrewUnit
      Position = (
        -1.6
        0
        0.25)
      RyMin = -0.1
      RyMax = 1.2
      RyMaxTrim = 0.2
      object SkiffEngine: TFuelEngine
        Mass = 120
        GearRatio = 0.5
        MaxPower = 30
        MaxRPM = 3000
        MinRPM = 700
        InertiaEngine = 0.3
        MinThrottle = -0.5
        CanClutch = 0.1
        Efficiency = 0.3
        FuelTank = SkiffTank
        FuelUse = 0.112
        R_kw = 12500
        OmegaMax_kw = 6
        object SkiffShaft: TScrewFrame
          Position = (
            -0.6
            0
            -0.45)
          Mass = 8
          AreaBlade = 0.01426
          NrBlades = 3
          Diameter = 0.33
          PitchHoek = 0.62
          RudderFoil = SkiffRudderBlade
BOAT
python3 "$top/boat/tools/propeller_text.py" Skiff 3 0.62 1 0.06 10
cat <<'BOAT'
        end
        object SkiffSquirt: TWaterSquirt
          Position = (
            -1.45
            0
            0.45)
          Rz = 0.3
          SquirtRadius = 0.03
        end
      end
    end
    object SkiffBowThruster: TBowScrew
      Position = (
        1.5
        0
        0.1)
      Mass = 10
      SpeedThreshold = 1.5
      Power = 400
    end
    object SkiffBowBollard: TBollard
      Position = (
        2.2
        0
        0.9)
      Mass = 1
      FileName = 'SkiffBollard.mesh'
      PickRadius = 0.4
      MaxPullForce = 200
    end
    object SkiffAntenna: TAntenna
      Position = (
        -0.3
        0.25
        1.25)
      Mass = 0.6
      FileName = 'SkiffAntenna.mesh'
      EigenFrequency = 1.2
    end
    object SkiffFlagPole: TD3DObject
      Position = (
        -2.55
        0
        0.8)
      FileName = 'SkiffFlagPole.mesh'
    end
    object SkiffFlag: TD3DFlag
      Position = (
        -2.55
        0
        1.7)
      Width = 0.45
      Height = 0.3
      TextureFile = 'SkiffFlag.tga'
    end
    object SkiffSternBollard: TBollard
      Position = (
        -2.3
        0
        0.9)
      Mass = 1
      FileName = 'SkiffBollard.mesh'
      PickRadius = 0.4
      MaxPullForce = 200
    end
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Skiff.shp"
# The styles' files: the materials the boat wears in each (what the boat
# select window lists is the file names). Component text of the object
# files, CR LF line ends.
style() { topsides_style "$1" "$2" "$3" "$4" SkiffTopsides.tga; }
style "$out/3DObjects/default.vst" SkiffDefault '$FFEDEDE6' 'White topsides with a blue sheer stripe'
mkdir -p "$out/styles/Red"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/Red/"
done
style "$out/styles/Red/Red.vst" SkiffRed '$FFC81E28' 'Red topsides with a white sheer stripe'
