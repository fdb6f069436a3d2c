#!/bin/sh
# Regenerates the water-jet rescue boat (content/boats/Tern), a 6.2 m open
# boat driven by two water jets, each with its steering nozzle and its
# reversing bucket, whose jets are drawn as they leave the nozzles and the
# bucket's outlets: the hydro meshes of its vee hull, the drawn shape of
# the boat (the sheer and console of the Skiff's generator, two round
# nozzles on the transom), made with the generators built in the given
# build folder, its text boat file and its two visual styles: "default"
# (orange topsides) and "Grey". The same bytes every run. The textures and
# the picture come from content/tools/make_boat_textures.py; the sounds
# are the Skiff's.
#
#   boat/tools/make_jetboat_content.sh [build folder]
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
. "$(dirname "$0")/boat_styles.sh"
out="$top/content/boats/Tern"
mkdir -p "$out/3DObjects" "$out/Sounds"
"$build/boat/boat_make_vee_hull" "$out/3DObjects/TernHull.mesh" 6.2 2.3 1.0 40 1
"$build/boat/boat_make_skiff_look" "$out/3DObjects/TernLook.mesh" 6.2 2.3 1.0 2 TernTopsides.tga
# The mooring bollards on the deck: 12 cm square, 15 cm high; the whip
# antenna on the console (2.5 m).
"$build/boat/boat_make_box_hull" "$out/3DObjects/TernBollard.mesh" 0.12 0.12 0.15 1
"$build/boat/boat_make_box_hull" "$out/3DObjects/TernAntenna.mesh" 0.025 0.025 2.5 4
skiff_sounds "$out" engine
# One jet: the unit (name prefix, y of its centre line); the engine drives
# the pump, whose intake lies in the hull's bottom, the nozzle steers the
# jet and the bucket, lowered by the jet lever's astern half, turns it
# forward through its two outlets. The bucket's travel of ±0.8 rad clears
# the jet wholly at full ahead and catches it wholly at full astern; the
# outlets throw it forward and out at 69° to either side, so that astern
# she keeps a third of her thrust ahead and the sideways halves cancel. Each
# nozzle and outlet shows its jet.
jet() {
cat <<JET
    object $1Jet: TJetUnit
      Position = (
        -2.6
        $2
        0.15)
      object $1Engine: TFuelEngine
        Position = (
          1
          0
          0.2)
        Mass = 180
        GearRatio = 0.6
        MaxPower = 66
        MaxRPM = 3000
        MinRPM = 700
        InertiaEngine = 0.4
        Efficiency = 0.3
        FuelTank = TernTank
        FuelUse = 0.25
        R_kw = 12500
        OmegaMax_kw = 6
        object $1Pump: TJetPump
          Position = (
            -0.9
            0
            -0.3)
          Dir = -1
        end
        object $1Squirt: TWaterSquirt
          Position = (
            -1.55
            $3
            0.25)
          Rz = $4
          SquirtRadius = 0.03
        end
      end
      object $1Nozzle: TJetNozzle
        Position = (
          -0.65
          0
          0.05)
        Diameter = 0.14
        JetSpeedMax = 24
        RzMax = 0.5
        RzMin = -0.5
        object $1NozzleStream: TJetStream
        end
      end
      object $1Bucket: TJetBucket
        Position = (
          -0.8
          0
          0.05)
        RyMax = 0.8
        RyMin = -0.8
        object $1Intake: TJetBucketIntake
          Position = (
            -0.1
            0
            0)
        end
        object $1PortOutlet: TJetBucketOutletPort
          Position = (
            -0.05
            0.1
            0)
          Rz = 1.2
          object $1PortStream: TJetStream
          end
        end
        object $1StarboardOutlet: TJetBucketOutletStarBoard
          Position = (
            -0.05
            -0.1
            0)
          Rz = -1.2
          object $1StarboardStream: TJetStream
          end
        end
      end
    end
JET
}
{
boat_file_head Tern '{C4E1A7B3-5D92-4F08-8B6E-1A3F7C29D5E4}' 0.206
cat <<'BOAT'
  object TernParts: TBoatFrames
BOAT
# Her collision spheres: length, beam and the height of their centres,
# halfway from her waterline to her sheer.
hull_spheres 6.2 2.3 0.6
cat <<'BOAT'
    EngineIntrument = eiInstr7
    Mass = 700
    CG = (
      -0.05
      0
      0.4)
    Inertia = (
      460
      2200
      2250)
    object TernHull: THull
      HullHydroFileName = 'TernHull.mesh'
      WaterlineLen = 5.8
      WaterlineWidth = 2.1
      object TernHullShape: TD3DObject
        FileName = 'TernLook.mesh'
      end
    end
    object TernTank: TTank
      Position = (
        -1.2
        0
        0.3)
      TankMass = 10
      MaxVolume = 0.15
      FluidDensity = 740
    end
    object TernBattery: TBattery
      Position = (
        -0.8
        0
        0.2)
      Mass = 25
    end
BOAT
jet Port 0.3 0.5 1.3
jet Starboard -0.3 -0.5 -1.3
cat <<'BOAT'
    object TernBowBollard: TBollard
      Position = (
        2.7
        0
        1.1)
      Mass = 1
      FileName = 'TernBollard.mesh'
      PickRadius = 0.4
      MaxPullForce = 300
    end
    object TernAntenna: TAntenna
      Position = (
        0.3
        0
        1.35)
      Mass = 0.8
      FileName = 'TernAntenna.mesh'
      EigenFrequency = 1.0
    end
    object TernSternBollard: TBollard
      Position = (
        -2.8
        0
        0.95)
      Mass = 1
      FileName = 'TernBollard.mesh'
      PickRadius = 0.4
      MaxPullForce = 300
    end
  end
end
BOAT
} | sed 's/$/\r/' > "$out/Tern.shp"
# Her sister file, "Tern with bucket levers": the same boat with the twin
# jets' other dashboard, a throttle lever and a bucket lever for each jet
# (variant 6), in place of the one jet lever each that works both.
sed -e 's/{C4E1A7B3-5D92-4F08-8B6E-1A3F7C29D5E4}/{C51561EC-3FD1-47B7-958D-ACB83758DB6C}/' \
  -e "s/DescEnglish = 'Tern'/DescEnglish = 'Tern with bucket levers'/" \
  -e 's/EngineIntrument = eiInstr7/EngineIntrument = eiInstr6/' "$out/Tern.shp" > "$out/TernBuckets.shp"
# The styles' files: the materials the boat wears in each, CR LF line ends.
style() { topsides_style "$1" "$2" "$3" "$4" TernTopsides.tga; }
style "$out/3DObjects/default.vst" TernDefault '$FFF06414' 'Orange topsides with a white sheer stripe'
mkdir -p "$out/styles/Grey"
for mesh in "$out"/3DObjects/*.mesh; do
  cp "$mesh" "$out/styles/Grey/"
done
style "$out/styles/Grey/Grey.vst" TernGrey '$FF8C9196' 'Grey topsides with an orange sheer stripe'
