// Visual styles: named collections of materials (colour, texture,
// description), held by a component so that object files can store them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/classes.h"

class TVisualStyleMaterial : public TCollectionItem {
  KV_CLASS(TVisualStyleMaterial, TCollectionItem)
 public:
  TVisualStyleMaterial() = default;
  void Assign(TPersistent* Source) override;

  uint32_t Color = 0;
  std::string Description;
  std::string Name;
  // A texture file name.
  std::string Texture;
  bool TextureSupported = false;
};

class TVisualStyle : public TCollection {
  KV_CLASS(TVisualStyle, TCollection)
 public:
  explicit TVisualStyle(TPersistent* Owner = nullptr);
  // The items and the style's name.
  void Assign(TPersistent* Source) override;
  TVisualStyleMaterial* Items(int Index) const;
  TVisualStyleMaterial* Add();

  std::string StyleName;
};

// Streams as "VisualStyle"; reading fills the owned style in place.
class TStoredVisualStyle : public TComponent {
  KV_CLASS(TStoredVisualStyle, TComponent)
 public:
  explicit TStoredVisualStyle(TComponent* AOwner);
  TVisualStyle* VisualStyle() { return &FVisualStyle; }

 private:
  TVisualStyle FVisualStyle;
};

// Registers the streamable classes (idempotent); programs call it at
// start-up before reading object files.
void RegisterVisualStyleClasses();
