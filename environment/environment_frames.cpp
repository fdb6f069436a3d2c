/*
 * Builds the drawn environment objects and connects them to the scene: each frame is made, named
 * and parented, then handed to the scene, then given the state the scene already holds.
 */
#include "environment/environment_frames.h"

#include "environment/cloud_layers.h"
#include "environment/ext_scene.h"
#include "environment/sky_dome.h"
#include "environment/wave_field.h"
#include "environment/wind_layer.h"

TEnvironmentFrames CreateEnvironmentFrames(TExtScene& Scene) {
  TEnvironmentFrames f;
  f.SkyDome = new TSkyDome(&Scene);
  f.SkyDome->SetName("skydome");
  f.SkyDome->SetParent(&Scene);
  f.WaveField = new TWaveField(&Scene);
  f.WaveField->SetName("wavefield");
  f.WaveField->SetParent(&Scene);
  f.Clouds = new TClouds(&Scene);
  f.Clouds->SetName("clouds");
  f.Clouds->SetParent(&Scene);
  f.WindLayer = new TWindLayer(&Scene);
  f.WindLayer->SetName("windlayer");
  f.WindLayer->SetParent(&Scene);
  // Hidden until the program's settings show it.
  f.WindLayer->SetVisible(false);
  Scene.SetSkyDome(f.SkyDome);
  Scene.SetWaveField(f.WaveField);
  Scene.SetClouds(f.Clouds);
  Scene.SetWindLayer(f.WindLayer);
  // The sky takes the scene's view distance and the clouds its layers.
  f.SkyDome->SetViewDistance(Scene.GetViewDistance());
  f.WaveField->SetViewDistance(Scene.GetViewDistance());
  f.Clouds->SetViewDistance(Scene.GetViewDistance());
  f.Clouds->SetGeoPosition(Scene.GeoOrigin().Lat);
  // SetClouds hands over no layers, so without this call the layers the scene already holds would
  // not reach the new clouds here.
  f.Clouds->SetLayers(Scene.CloudLayers());
  return f;
}
