#include "boat/effect_support.h"

#include "environment/ext_scene.h"
#include "environment/wave_field.h"
#include "environment/wave_samples.h"

TEffectRandom& EffectRandom() noexcept {
  static TEffectRandom source;
  return source;
}

TExtScene* EffectScene(TScene* Scene) noexcept {
  return Scene && Scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(Scene) : nullptr;
}

void WaterSurfaceAt(TExtScene& Scene, const TCoord3DDbl& Point, float& Height, TCoord3D& Velocity) {
  if (auto* field = dynamic_cast<TWaveField*>(&Scene.WaveField())) {
    TSurfaceSample s;
    s.x = Point.x;
    s.y = Point.y;
    field->GetSurfaceAt(s);
    Height = s.Height;
    Velocity = s.Velocity;
    return;
  }
  Height = Scene.WaveEngine().GetHeight(Point);
  Velocity = Scene.WaveEngine().GetWaterVelocity(Point);
}

std::string SprayTextureFile(TExtScene& Scene) {
  auto* field = dynamic_cast<TWaveField*>(&Scene.WaveField());
  return field ? field->SprayTextureFile() : std::string();
}
