/*
 * Ties the visual style classes to the class and property system. The property lists pair
 * published names with members and are handed to the class macros below, while the Assign
 * overrides copy the same data between live objects. A style is a collection of materials, and the
 * stored component owns one by value.
 */
#include "foundation/visual_styles.h"

#include "platform/core/typinfo.h"

namespace {
// The list is built on the first call and lives until the program ends, so the returned pointer
// stays valid.
const TPropList* MaterialProps() {
  static const TPropList list{
      Prop::Ordinal("Color", &TVisualStyleMaterial::Color, &TVisualStyleMaterial::Color),
      Prop::String("Description", &TVisualStyleMaterial::Description, &TVisualStyleMaterial::Description),
      Prop::String("Name", &TVisualStyleMaterial::Name, &TVisualStyleMaterial::Name),
      Prop::String("Texture", &TVisualStyleMaterial::Texture, &TVisualStyleMaterial::Texture),
      Prop::Bool("TextureSupported", &TVisualStyleMaterial::TextureSupported, &TVisualStyleMaterial::TextureSupported),
  };
  return &list;
}
const TPropList* StoredStyleProps() {
  static const TPropList list{Prop::Collection("VisualStyle", &TStoredVisualStyle::VisualStyle)};
  return &list;
}
}  // namespace

KV_IMPLEMENT_CLASS_PROPS(TVisualStyleMaterial, TCollectionItem, &MaterialProps)
KV_IMPLEMENT_CLASS(TVisualStyle, TCollection)
KV_IMPLEMENT_CLASS_PROPS(TStoredVisualStyle, TComponent, &StoredStyleProps)

void TVisualStyleMaterial::Assign(TPersistent* Source) {
  // A new field must be added both here and in MaterialProps, or it is missed by copying or by the
  // property list.
  if (auto* m = DynamicCast<TVisualStyleMaterial>(Source)) {
    Color = m->Color;
    Description = m->Description;
    Name = m->Name;
    Texture = m->Texture;
    TextureSupported = m->TextureSupported;
    return;
  }
  TCollectionItem::Assign(Source);
}

TVisualStyle::TVisualStyle(TPersistent* Owner) : TCollection(TVisualStyleMaterial::StaticClassInfo(), Owner) {}

void TVisualStyle::Assign(TPersistent* Source) {
  TCollection::Assign(Source);
  // A source that is some other collection leaves StyleName as it was.
  if (auto* s = DynamicCast<TVisualStyle>(Source)) StyleName = s->StyleName;
}

TVisualStyleMaterial* TVisualStyle::Items(int Index) const {
  // The unchecked cast relies on the constructor, which names TVisualStyleMaterial as the item
  // class.
  return static_cast<TVisualStyleMaterial*>(TCollection::Items(Index));
}
TVisualStyleMaterial* TVisualStyle::Add() { return static_cast<TVisualStyleMaterial*>(TCollection::Add()); }

TStoredVisualStyle::TStoredVisualStyle(TComponent* AOwner) : TComponent(AOwner), FVisualStyle(this) {}

void RegisterVisualStyleClasses() {
  RegisterClasses({&TStoredVisualStyle::StaticClassInfo(), &TVisualStyleMaterial::StaticClassInfo()});
}
