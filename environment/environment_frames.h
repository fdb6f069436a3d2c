// Creates the frames the root scene drives (the sky dome with the sun and
// the moon, the wave field, the clouds and the wind layer) as children of the scene, under
// their fixed names, and makes them the ones it drives. The scene owns
// them; the session server, which draws nothing, keeps the stand-ins.
#pragma once

class TClouds;
class TExtScene;
class TSkyDome;
class TWaveField;
class TWindLayer;

struct TEnvironmentFrames {
  TSkyDome* SkyDome = nullptr;
  TWaveField* WaveField = nullptr;
  TClouds* Clouds = nullptr;
  TWindLayer* WindLayer = nullptr;
};

TEnvironmentFrames CreateEnvironmentFrames(TExtScene& Scene);
