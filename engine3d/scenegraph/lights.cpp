/*
 * Drives device lights and luminous bodies whose colour runs through a repeating list of timed
 * periods. A device light keeps its placement in local coordinates, gathers changes in two flags
 * and sends them in Update, while switching goes to the device at once. A luminous body turns its
 * current period into a material, may drive one device light with the same colour, and owns a disc
 * that shows its glow. On each simulation step the disc reads its parent's period and turns a quad
 * towards the camera, fading it by distance and angle. A group switches its members together, and
 * a body that joins takes over the group's state.
 */
#include "engine3d/scenegraph/lights.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/scenes.h"
#include "foundation/angles.h"
#include "foundation/matrices.h"
#include "foundation/vectors.h"
#include "platform/core/content_paths.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

namespace {

// Width in radians of the soft edge that SectorFade puts inside each bound of a sector.
constexpr double kTenDegrees = 0.1745329;
constexpr double kHalfPi = 1.57079632679489662;

// Three Singles as a list, the streamed form of colours and vectors.
void ReadTriple(TReader& Reader, float (&V)[3]) {
  Reader.ReadListBegin();
  for (float& f : V) {
    // A list that ends early raises an error before the caller's setter runs, so a light is not
    // left with half a triple.
    if (Reader.EndOfList()) throw EReadError(RtlConsts::SInvalidPropertyValue);
    f = Reader.ReadSingle();
  }
  Reader.ReadListEnd();
}

void WriteTriple(TWriter& Writer, float A, float B, float C) {
  Writer.WriteListBegin();
  Writer.WriteSingle(A);
  Writer.WriteSingle(B);
  Writer.WriteSingle(C);
  Writer.WriteListEnd();
}

// Bytes 0..255 become 0..1 and are then scaled; Alpha is passed through unscaled. For example, 128
// with Scale 0.5 gives 128 / 255 × 0.5 ≈ 0.251.
D3DCOLORVALUE ByteColour(uint8_t R, uint8_t G, uint8_t B, float Scale, float Alpha) {
  return {R / 255.0f * Scale, G / 255.0f * Scale, B / 255.0f * Scale, Alpha};
}

}  // namespace

// ================================================================ TDirect3DLight

static const TPropList* Direct3DLightProps() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid.
  static const TPropList list{
      Prop::Float("Attenuation0", &TDirect3DLight::Attenuation0, &TDirect3DLight::SetAttenuation0, std::nullopt)
          .Measures(quFactor),
      Prop::Float("Attenuation1", &TDirect3DLight::Attenuation1, &TDirect3DLight::SetAttenuation1, std::nullopt)
          .Measures(quFactor),
      Prop::Float("Attenuation2", &TDirect3DLight::Attenuation2, &TDirect3DLight::SetAttenuation2, std::nullopt)
          .Measures(quFactor),
      Prop::Bool("Enabled", &TDirect3DLight::Enabled, &TDirect3DLight::SetEnabled),
      Prop::Float("Falloff", &TDirect3DLight::Falloff, &TDirect3DLight::SetFalloff, std::nullopt).Measures(quNumber),
      Prop::Ordinal("LightType", &TDirect3DLight::LightType, &TDirect3DLight::SetLightType).Measures(quNumber),
      Prop::Float("Phi", &TDirect3DLight::Phi, &TDirect3DLight::SetPhi, std::nullopt).Measures(quAngle),
      Prop::Float("Range", &TDirect3DLight::Range, &TDirect3DLight::SetRange, std::nullopt).Measures(quNumber),
      Prop::Float("Theta", &TDirect3DLight::Theta, &TDirect3DLight::SetTheta, std::nullopt).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TDirect3DLight, TD3DComponent, &Direct3DLightProps)

float DefaultLightRange() noexcept { return std::bit_cast<float>(0x5DCCB70Bu); }

// Works on the three low bytes one at a time and leaves the top byte 0. For example, 0x00804020 ×
// 0.5 gives 0x00402010. A negative or NaN factor fails the test for a positive value and gives 0.
uint32_t ScaleColor(uint32_t Color, float Factor) {
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const Extended scaled = static_cast<Extended>((Color >> shift) & 0xFF) * Factor;
    // A factor outside 0..1 must not carry into the neighbouring byte.
    const int64_t byte = scaled > 0 ? (scaled < 255 ? Round(scaled) : 255) : 0;
    result |= static_cast<uint32_t>(byte) << shift;
  }
  return result;
}

// The leading :: picks the free function; without it the method would call itself without end.
uint32_t TDirect3DLight::ScaleColor(uint32_t Color, float Factor) { return ::ScaleColor(Color, Factor); }

// Starts as a white point light. These values stay in FLight until the light has a slot; alpha is
// 0 here and the colour setters leave it alone.
TDirect3DLight::TDirect3DLight(TComponent* AOwner) : TD3DComponent(AOwner) {
  SetRenderFlags(0);
  FLight.Type = D3DLIGHT_POINT;
  FLight.Diffuse = {1, 1, 1, 0};
  FLight.Direction = {0, 0, 1};
  FLight.Range = DefaultLightRange();
}

TDirect3DLight::~TDirect3DLight() {
  // Runs while the object is still a whole TDirect3DLight: a virtual call made later, from a base
  // destructor, would no longer reach the overrides of this class.
  DestroyTree();
  FSlot.reset();
}

void TDirect3DLight::AttachScene() {
  if (TScene* scene = Scene()) scene->AddLight(this);
}

void TDirect3DLight::DetachScene() {
  if (TScene* scene = Scene()) scene->RemoveLight(this);
}

// Moves the light from one device object to another: the old slot is switched off and given back,
// then a new one is registered. Passing the current object changes nothing, and null leaves the
// light without a slot.
void TDirect3DLight::SetDirect3D(TDirect3D* Value) {
  if (Value == Direct3D()) return;
  // Switched off before the slot goes back: a slot left on would keep its
  // place among the lights shining at once though nobody owns it.
  if (FSlot && Direct3D()) Direct3D()->EnableLight(FSlot->Index(), false);
  FSlot.reset();
  // The mark described a refusal by the old device and says nothing about the next one.
  FDark = false;
  // Has to come before Restore, which reaches the device through Direct3D().
  TD3DComponent::SetDirect3D(Value);
  if (!Value) return;
  FSlot = Value->RegisterLight(MakeDelegate<&TDirect3DLight::SlotRestored>(this));
  // With a device already there the state is sent now; otherwise it waits for the SlotRestored
  // callback, which also ends in Restore.
  if (Value->Created()) Restore();
}

// Gives −1 while the light has no slot.
int32_t TDirect3DLight::SlotIndex() const noexcept { return FSlot ? static_cast<int32_t>(FSlot->Index()) : -1; }

void TDirect3DLight::SlotRestored(TD3DLight* Light) {
  (void)Light;
  Restore();
}

// Sends the whole light state again, for a new slot or one that was restored. FMoved is set
// because the position and direction in FLight may be out of date; the next Update of an enabled
// light works them out from the world matrix.
void TDirect3DLight::Restore() {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !FSlot) return;
  d3d->SetLight(FSlot->Index(), FLight);
  SendEnabled(*d3d);
  FMoved = true;
}

// Needs a slot, which the callers check. It asks the device for the state after setting it, and
// FDark records a light that should shine but does not.
void TDirect3DLight::SendEnabled(TDirect3D& D3D) {
  D3D.EnableLight(FSlot->Index(), FEnabled);
  // Beyond the device's limit of lights shining at once the device leaves
  // the light off; it is tried again at each update until a place frees.
  bool on = false;
  // Without a device interface the answer stays false, so an enabled light counts as dark and
  // Update tries again.
  if (FEnabled && D3D.DeviceInterface()) D3D.DeviceInterface()->GetLightEnable(FSlot->Index(), on);
  FDark = FEnabled && !on;
}

// Sends pending changes once per call, however many setters ran before it. A light that is off
// returns early with its flags untouched, so changes made meanwhile are sent by the first update
// after it is switched on.
void TDirect3DLight::Update() {
  TDirect3D* d3d = Direct3D();
  if (!FEnabled || !d3d || !FSlot) return;
  if (FDark) SendEnabled(*d3d);
  // 1.
  if (FMoved) {
    TD3DMatrixDbl world;
    GetWorldMatrix(world);
    // A directional light has no position and a point light no direction; a spot light passes both
    // tests and gets both. The local values stay as they are, so repeated updates do not add up
    // transformations.
    if (FLight.Type != D3DLIGHT_DIRECTIONAL) {
      TCoord3D p;
      Multiply4Fast(p, FLocalPosition, world);
      FLight.Position = {p.x, p.y, p.z};
    }
    if (FLight.Type != D3DLIGHT_POINT) {
      TCoord3D d;
      Multiply3(d, FLocalDirection, world);
      FLight.Direction = {d.x, d.y, d.z};
    }
  }
  // 2.
  if (FMoved || FChanged) d3d->SetLight(FSlot->Index(), FLight);
  // 3.
  FMoved = false;
  // Cleared only after the light was sent, so a change made before this call is not lost.
  FChanged = false;
}

// Keeps the alpha already stored and marks the light as changed even when the colour is the same.
// The diffuse and specular setters work alike.
void TDirect3DLight::SetAmbient(float R, float G, float B) {
  FLight.Ambient = {R, G, B, FLight.Ambient.a};
  FChanged = true;
}

void TDirect3DLight::SetDiffuse(float R, float G, float B) {
  FLight.Diffuse = {R, G, B, FLight.Diffuse.a};
  FChanged = true;
}

void TDirect3DLight::SetSpecular(float R, float G, float B) {
  FLight.Specular = {R, G, B, FLight.Specular.a};
  FChanged = true;
}

// Takes a position in the light's own coordinates; Update turns it into the world position the
// device gets. An equal value costs no new upload.
void TDirect3DLight::SetPosition(const TCoord3D& Value) {
  if (IsEqual(Value, FLocalPosition)) return;
  FLocalPosition = Value;
  FMoved = true;
}

void TDirect3DLight::SetDirection(const TCoord3D& Value) {
  if (IsEqual(Value, FLocalDirection)) return;
  FLocalDirection = Value;
  FMoved = true;
}

void TDirect3DLight::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  // Sent at once because Update skips a light that is off and would never pass on the switching
  // off. Without a slot only the flag is kept, and Restore sends it later.
  if (Direct3D() && FSlot) SendEnabled(*Direct3D());
}

void TDirect3DLight::SetLightType(uint32_t Value) {
  if (Value == FLight.Type) return;
  FLight.Type = Value;
  // Marked as moved, not just changed: the new type may need a position or direction that Update
  // left out for the old one, as when a point light becomes a spot.
  FMoved = true;
}

namespace {
// Shared by the scalar setters below: the flag is raised only on a real difference and is not
// cleared here, so a change still waiting for Update survives.
void StoreIfChanged(float& Field, float Value, bool& Changed) {
  if (Field == Value) return;
  Field = Value;
  Changed = true;
}
}  // namespace

void TDirect3DLight::SetRange(float Value) { StoreIfChanged(FLight.Range, Value, FChanged); }
void TDirect3DLight::SetFalloff(float Value) { StoreIfChanged(FLight.Falloff, Value, FChanged); }
void TDirect3DLight::SetTheta(float Value) { StoreIfChanged(FLight.Theta, Value, FChanged); }
void TDirect3DLight::SetPhi(float Value) { StoreIfChanged(FLight.Phi, Value, FChanged); }

// Adds the values that are streamed as triples. The three colours are written for each type of
// light.
void TDirect3DLight::DefineProperties(TFiler& Filer) {
  TD3DComponent::DefineProperties(Filer);
  Filer.DefineProperty("Ambient", MakeDelegate<&TDirect3DLight::ReadAmbient>(this),
                       MakeDelegate<&TDirect3DLight::WriteAmbient>(this), true);
  Filer.DefineProperty("Diffuse", MakeDelegate<&TDirect3DLight::ReadDiffuse>(this),
                       MakeDelegate<&TDirect3DLight::WriteDiffuse>(this), true);
  // A point light does not use its direction, so it is not written; for the same reason a
  // directional light leaves out its position below.
  Filer.DefineProperty("Direction", MakeDelegate<&TDirect3DLight::ReadDirection>(this),
                       MakeDelegate<&TDirect3DLight::WriteDirection>(this), FLight.Type != D3DLIGHT_POINT);
  Filer.DefineProperty("Position", MakeDelegate<&TDirect3DLight::ReadPosition>(this),
                       MakeDelegate<&TDirect3DLight::WritePosition>(this), FLight.Type != D3DLIGHT_DIRECTIONAL);
  Filer.DefineProperty("Specular", MakeDelegate<&TDirect3DLight::ReadSpecular>(this),
                       MakeDelegate<&TDirect3DLight::WriteSpecular>(this), true);
}

// Goes through the setter, as the other readers do, so that a value loaded after the slot was set
// still reaches the device at the next Update.
void TDirect3DLight::ReadAmbient(TReader& Reader) {
  float v[3];
  ReadTriple(Reader, v);
  SetAmbient(v[0], v[1], v[2]);
}
void TDirect3DLight::WriteAmbient(TWriter& Writer) {
  WriteTriple(Writer, FLight.Ambient.r, FLight.Ambient.g, FLight.Ambient.b);
}
void TDirect3DLight::ReadDiffuse(TReader& Reader) {
  float v[3];
  ReadTriple(Reader, v);
  SetDiffuse(v[0], v[1], v[2]);
}
void TDirect3DLight::WriteDiffuse(TWriter& Writer) {
  WriteTriple(Writer, FLight.Diffuse.r, FLight.Diffuse.g, FLight.Diffuse.b);
}
void TDirect3DLight::ReadDirection(TReader& Reader) {
  float v[3];
  ReadTriple(Reader, v);
  SetDirection({v[0], v[1], v[2]});
}
void TDirect3DLight::WriteDirection(TWriter& Writer) {
  // Writes the local direction, not the one in FLight: that one is already in world axes and would
  // be transformed a second time after loading. WritePosition does the same.
  WriteTriple(Writer, FLocalDirection.x, FLocalDirection.y, FLocalDirection.z);
}
void TDirect3DLight::ReadPosition(TReader& Reader) {
  float v[3];
  ReadTriple(Reader, v);
  SetPosition({v[0], v[1], v[2]});
}
void TDirect3DLight::WritePosition(TWriter& Writer) {
  WriteTriple(Writer, FLocalPosition.x, FLocalPosition.y, FLocalPosition.z);
}
void TDirect3DLight::ReadSpecular(TReader& Reader) {
  float v[3];
  ReadTriple(Reader, v);
  SetSpecular(v[0], v[1], v[2]);
}
void TDirect3DLight::WriteSpecular(TWriter& Writer) {
  WriteTriple(Writer, FLight.Specular.r, FLight.Specular.g, FLight.Specular.b);
}

// ================================================================ periods

static const TPropList* LightPeriodProps() {
  static const TPropList list{
      Prop::Float("Period", &TLightPeriodCollectionItem::Period, &TLightPeriodCollectionItem::Period, std::nullopt)
          .Measures(quNumber),
      Prop::Ordinal("Red", &TLightPeriodCollectionItem::Red, &TLightPeriodCollectionItem::Red).Measures(quNumber),
      Prop::Ordinal("Green", &TLightPeriodCollectionItem::Green, &TLightPeriodCollectionItem::Green).Measures(quNumber),
      Prop::Ordinal("Blue", &TLightPeriodCollectionItem::Blue, &TLightPeriodCollectionItem::Blue).Measures(quNumber),
      Prop::Bool("Emissive", &TLightPeriodCollectionItem::GetEmissive, &TLightPeriodCollectionItem::SetEmissive)
          .NotStored(),
      Prop::Float("Intensity", &TLightPeriodCollectionItem::Intensity, &TLightPeriodCollectionItem::Intensity,
                  std::nullopt).Measures(quFactor),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TLightPeriodCollectionItem, TCollectionItem, &LightPeriodProps)

void TLightPeriodCollectionItem::Assign(TPersistent* Source) {
  auto* source = DynamicCast<TLightPeriodCollectionItem>(Source);
  // A source of another class is left to the base class; the fields below are copied only from
  // another period item.
  if (!source) {
    TCollectionItem::Assign(Source);
    return;
  }
  Period = source->Period;
  Red = source->Red;
  Green = source->Green;
  Blue = source->Blue;
  Intensity = source->Intensity;
}

// ================================================================ TEmissiveLight

static const TPropList* EmissiveLightProps() {
  static const TPropList list{
      Prop::String("FileName", &TEmissiveLight::FileName, &TEmissiveLight::SetFileName, false),
      Prop::Float("LatMax", &TEmissiveLight::LatMax, &TEmissiveLight::SetLatMax, std::nullopt).Measures(quAngle),
      Prop::Float("LatMin", &TEmissiveLight::LatMin, &TEmissiveLight::SetLatMin, std::nullopt).Measures(quAngle),
      Prop::Component("Light", &TEmissiveLight::Light, &TEmissiveLight::SetLight),
      Prop::Component("LightGroup", &TEmissiveLight::LightGroup, &TEmissiveLight::SetLightGroup),
      Prop::Float("LongMax", &TEmissiveLight::LongMax, &TEmissiveLight::SetLongMax, std::nullopt).Measures(quAngle),
      Prop::Float("LongMin", &TEmissiveLight::LongMin, &TEmissiveLight::SetLongMin, std::nullopt).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TEmissiveLight, TD3DVisual, &EmissiveLightProps)

TEmissiveLight::TEmissiveLight(TComponent* AOwner) : TD3DVisual(AOwner) {
  auto appearance = std::make_unique<TD3DAppearance>();
  appearance->SetMaterial(FMaterial);
  // release gives up the unique_ptr's hold, so the pointer is not freed at the end of the
  // constructor. This appearance is item 0, the one UpdateEmission later gives the material.
  Appearances().Add(appearance.release());
  // The disc has the same owner as the light but the light as its parent. It can therefore be
  // removed from outside, and RemoveDXComponent and Notification clear the pointer when that
  // happens.
  FDisc = new TEmissiveDisc(AOwner);
  FDisc->SetParent(this);
  SetUseMeshAppearances(false);
}

// The disc goes first, while the hooks of this class can still answer its removal. Leaving the
// group matters too: its member list would otherwise keep a pointer to a destroyed light.
TEmissiveLight::~TEmissiveLight() {
  delete FDisc;
  FDisc = nullptr;
  SetLightGroup(nullptr);
  DestroyTree();
}

void TEmissiveLight::RemoveDXComponent(TDXComponent* Child) {
  TD3DVisual::RemoveDXComponent(Child);
  // The parent is compared after the base call. A disc that now belongs elsewhere is forgotten, so
  // the destructor does not delete it.
  if (Child == FDisc && Child->Parent() != this) FDisc = nullptr;
}

// Clears the pointers to components being removed, so that later steps find null instead of a
// freed object.
void TEmissiveLight::Notification(TComponent* AComponent, TOperation Operation) {
  TD3DVisual::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FLight) FLight = nullptr;
  if (AComponent == FDisc) FDisc = nullptr;
}

void TEmissiveLight::SetLightOn(bool Value) {
  if (Value == FLightOn) return;
  FLightOn = Value;
  // Switching either way returns to the first period; −1 stands for an empty list. The index has
  // to be set before UpdateMaterial reads the current period.
  FCurrentPeriod = FPeriods.empty() ? -1 : 0;
  UpdateMaterial();
}

// Only the emitted part depends on the intensity, so the diffuse and ambient colours need no
// rebuilding.
void TEmissiveLight::SetIntensity(float Value) {
  if (Value == FIntensity) return;
  FIntensity = Value;
  UpdateEmission();
}

void TEmissiveLight::SetFileName(const std::string& Value) {
  if (Value == FFileName) return;
  FFileName = Value;
  LoadBody();
}

void TEmissiveLight::SetLight(TDirect3DLight* Value) {
  FLight = Value;
  // Asks to be told when the light is freed; Notification then drops the pointer, which this class
  // does not own.
  if (Value) FreeNotification(Value);
}

// Leaves the old group before entering the new one, so the light is in one member list at most.
// Joining takes over the group's on or off state; leaving for null keeps the present one.
void TEmissiveLight::SetLightGroup(TLightGroup* Value) {
  if (Value == FLightGroup) return;
  if (FLightGroup) ListRemove(FLightGroup->FMembers, this);
  FLightGroup = Value;
  if (Value) {
    ListAdd(Value->FMembers, this);
    SetLightOn(Value->Active());
  }
}

// Copies the list and starts again at its first period.
void TEmissiveLight::SetPeriods(const std::vector<TLightPeriod>& Periods) {
  FPeriods = Periods;
  FCurrentPeriod = FPeriods.empty() ? -1 : 0;
  UpdateMaterial();
}

void TEmissiveLight::SwitchDeviceLight(bool On) {
  if (FLight) FLight->SetEnabled(On);
}

void TEmissiveLight::UpdateMaterial() {
  // 1. The driven device light is dark unless the period emits (it is
  // switched on again below).
  FMaterial = {};
  SwitchDeviceLight(false);
  // 2.
  if (const TLightPeriod* p = Current()) {
    // The surface colour follows the period at full strength even when the light is off; only the
    // emissive part depends on the switch.
    FMaterial.Diffuse = ByteColour(p->Red, p->Green, p->Blue, 1, 1);
    FMaterial.Ambient = FMaterial.Diffuse;
    UpdateEmission();
  }
}

// The period's own intensity acts only as a gate: above 0 the body emits, and the strength comes
// from FIntensity. With red 255, green 128 and FIntensity 0.5 the emissive colour is 0.5 and about
// 0.251, and the driven device light gets the same values.
void TEmissiveLight::UpdateEmission() {
  const TLightPeriod* p = Current();
  if (!p) return;
  // 1.
  if (FLightOn && p->Intensity > 0) {
    FMaterial.Emissive = ByteColour(p->Red, p->Green, p->Blue, FIntensity, 1);
    if (FLight) {
      FLight->SetDiffuse(FMaterial.Emissive.r, FMaterial.Emissive.g, FMaterial.Emissive.b);
      FLight->SetEnabled(true);
    }
  }
  // 2.
  if (Appearances().GetCount() > 0) Appearances().GetItem(0)->SetMaterial(FMaterial);
}

// Advances by one period at most per call. After a step longer than the next period the remaining
// time is still negative, and the following calls catch up one period each.
void TEmissiveLight::Simulate(const TSimInfo& SimInfo) {
  // 1.
  TD3DVisual::Simulate(SimInfo);
  // 2. The period that ends gives the time added (the first of the two
  // rules light characters are written for).
  const TLightPeriod* p = Current();
  if (!FLightOn || !p) return;
  // The overshoot is carried over so that the rhythm does not drift: with 0.1 left, a step of 0.3
  // gives −0.2, and a finished period of 0.5 brings it to 0.3.
  FRemaining -= SimInfo.DT;
  if (FRemaining <= 0) {
    FRemaining += p->Period;
    // The index wraps to 0 after the last period; a list of one stays on its only entry.
    FCurrentPeriod = (FCurrentPeriod + 1) % static_cast<int32_t>(FPeriods.size());
    UpdateMaterial();
  }
}

void TEmissiveLight::LoadBody() {
  // 1.
  if (FFileName.empty()) {
    SetMesh(nullptr);
    // The disc may have been removed already. A visible range of 0 also keeps RenderTransparent
    // from drawing it.
    if (FDisc) {
      FDisc->SetCentre({0, 0, 0});
      FDisc->SetVisibleRange(0);
    }
    return;
  }
  // 2. The body file lies in the owner's 3D-object folder and may not
  // leave it.
  std::string folder;
  GetResourcePath(this, 2, folder);
  const std::string path = ResolveContentPath(folder, FFileName);
  TD3DMeshPtr mesh = MeshManager().GetMeshFromFile(path, true);
  SetMesh(mesh.Get());
  // The glow sits at the area-weighted centre of the body's triangles; a
  // body without area keeps it at the origin.
  double area = 0, cx = 0, cy = 0, cz = 0;
  if (mesh->GetLODCount() > 0) {
    const TD3DMeshLOD& lod = *mesh->GetLOD(0);
    const int32_t vertexCount = lod.VertexCount();
    for (const TD3DMeshFace& f : lod.Faces) {
      // A face that points past the vertex list is skipped, since its corners could not be read.
      if (f.V[0] >= uint32_t(vertexCount) || f.V[1] >= uint32_t(vertexCount) || f.V[2] >= uint32_t(vertexCount))
        continue;
      const TCoord3D& a = lod.Vertices[f.V[0]].Position;
      const TCoord3D& b = lod.Vertices[f.V[1]].Position;
      const TCoord3D& c = lod.Vertices[f.V[2]].Position;
      const double w = TriangleArea3D(a, b, c);
      // Each triangle adds its centroid times its area. Areas 1 and 3 with centroids at x = 0 and
      // x = 4 give (0 + 12) / 4 = 3, so many small triangles do not pull the centre towards them.
      area += w;
      cx += w * (double(a.x) + b.x + c.x) / 3;
      cy += w * (double(a.y) + b.y + c.y) / 3;
      cz += w * (double(a.z) + b.z + c.z) / 3;
    }
  }
  // A body without triangles, or with degenerate ones only, has area 0, and the test avoids
  // dividing by it.
  const TCoord3D centre =
      area > 0 ? TCoord3D{float(cx / area), float(cy / area), float(cz / area)} : TCoord3D{0, 0, 0};
  const TBox3DDbl box = mesh->GetBox();
  // The range grows with the body: the distance from the centre to the box's maximum corner times
  // 100000. A corner 3 and 4 away along two axes gives 5 and so 500000.
  const double range =
      std::sqrt((box.Max.x - centre.x) * (box.Max.x - centre.x) + (box.Max.y - centre.y) * (box.Max.y - centre.y) +
                (box.Max.z - centre.z) * (box.Max.z - centre.z)) *
      100000;
  if (FDisc) {
    FDisc->SetCentre(centre);
    FDisc->SetVisibleRange(static_cast<float>(range));
  }
}

void TEmissiveLight::DefineProperties(TFiler& Filer) {
  TD3DVisual::DefineProperties(Filer);
  // A light without periods writes no such property.
  Filer.DefineProperty("Periods", MakeDelegate<&TEmissiveLight::ReadPeriods>(this),
                       MakeDelegate<&TEmissiveLight::WritePeriods>(this), !FPeriods.empty());
}

void TEmissiveLight::ReadPeriods(TReader& Reader) {
  // A temporary collection serves as the streamed form only; its items are turned into plain
  // structures and go away with it.
  TCollection items(TLightPeriodCollectionItem::StaticClassInfo(), this);
  Reader.ReadCollection(&items);
  std::vector<TLightPeriod> periods;
  periods.reserve(static_cast<size_t>(items.Count()));
  for (int i = 0; i < items.Count(); ++i) {
    const auto* item = static_cast<const TLightPeriodCollectionItem*>(items.Items(i));
    // The values are placed by position, so their order has to match the member order of
    // TLightPeriod: blue comes before red here.
    periods.push_back({item->Period, item->Intensity, item->Blue, item->Green, item->Red});
  }
  // Handed over in one go, so the sequence restarts and the material is rebuilt once, not for each
  // item.
  SetPeriods(periods);
}

// Mirror of ReadPeriods: each period becomes an item of a temporary collection, which is then
// written whole.
void TEmissiveLight::WritePeriods(TWriter& Writer) {
  TCollection items(TLightPeriodCollectionItem::StaticClassInfo(), this);
  for (const TLightPeriod& p : FPeriods) {
    auto* item = static_cast<TLightPeriodCollectionItem*>(items.Add());
    item->Period = p.Period;
    item->Red = p.Red;
    item->Green = p.Green;
    item->Blue = p.Blue;
    item->Intensity = p.Intensity;
  }
  Writer.WriteCollection(&items);
}

// ================================================================ TEmissiveDisc

KV_IMPLEMENT_CLASS(TEmissiveDisc, TD3DComponent)

float SectorFade(double Angle, float Min, float Max, bool Wraps) noexcept {
  // A sector whose end is not beyond its start runs through angle zero. From 330° to 30°, both
  // 335° and 25° give 0.5, 0° gives 1 and 180° gives 0. Equal bounds cover the full circle except
  // for the fade around that one angle.
  if (Wraps && Max <= Min) {
    if (Angle < Max) return static_cast<float>(1 - std::max(0.0, (Angle - (Max - kTenDegrees)) / kTenDegrees));
    if (Angle > Min) return static_cast<float>(1 - std::max(0.0, ((Min + kTenDegrees) - Angle) / kTenDegrees));
    return 0;
  }
  // The bounds themselves are outside. The negated form also sends NaN to 0. In a sector of 0° to
  // 90°, 5° and 85° give 0.5 and 45° gives 1.
  if (!(Min < Angle && Angle < Max)) return 0;
  if (Angle < Min + kTenDegrees) return static_cast<float>((Angle - Min) / kTenDegrees);
  if (Angle > Max - kTenDegrees) return static_cast<float>((Max - Angle) / kTenDegrees);
  return 1;
}

TEmissiveDisc::TEmissiveDisc(TComponent* AOwner) : TD3DComponent(AOwner) {
  SetRenderFlags(rfTransparent | rfManaged);
}

TEmissiveDisc::~TEmissiveDisc() {
  DestroyTree();
  // The state block was described with plain pointers to the buffer and the texture, so it is
  // released before them.
  FStateBlock.reset();
  FVertexBuffer.reset();
  FTexture.reset();
}

// Null when the parent is missing or is not a TEmissiveLight; the callers check for that.
TEmissiveLight* TEmissiveDisc::ParentLight() const noexcept { return DynamicCast<TEmissiveLight>(Parent()); }

void TEmissiveDisc::CreateBuffers() {
  // Four vertices make the quad. The buffer is dynamic because its contents are rewritten at each
  // draw.
  if (TDirect3D* d3d = Direct3D())
    FVertexBuffer = d3d->BufferManager().CreateVertexBufferDynamic(kEmissiveDiscFVF, 4, sizeof(TEmissiveDiscVertex));
}

// Needs the texture and the vertex buffer to exist already: the description takes their pointers
// as they are now, and the choice of operations depends on whether there is a texture.
void TEmissiveDisc::CreateStateBlocks() {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  // The glow texture modulated by the material: its diffuse alpha carries
  // the distance and sector fades into the alpha blend.
  TD3DStateBlockDesc desc;
  desc.Name = "EmissiveDisc";
  desc.AlphaBlend = true;
  desc.ColorOp = FTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
  desc.AlphaOp = FTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
  desc.Texture = FTexture.get();
  desc.FVF = kEmissiveDiscFVF;
  desc.VertexBuffer = FVertexBuffer.get();
  FStateBlock = d3d->StateBlockManager().CreateStateBlock(desc);
}

void TEmissiveDisc::LoadTextures() {
  TDirect3D* d3d = Direct3D();
  TScene* scene = Scene();
  // With no texture named by the scene FTexture is not loaded, and the state block falls back to
  // its operations without one.
  if (!d3d || !scene || scene->EmissiveTexture().empty()) return;
  FTexture = d3d->TextureManager().CreateTexture(scene->EmissiveTexture(), D3DFMT_UNKNOWN, true, {});
}

void TEmissiveDisc::ReleaseBuffers() { FVertexBuffer.reset(); }
void TEmissiveDisc::ReleaseStateBlocks() { FStateBlock.reset(); }
void TEmissiveDisc::ReleaseTextures() { FTexture.reset(); }

void TEmissiveDisc::Simulate(const TSimInfo& SimInfo) {
  // 1.
  TD3DComponent::Simulate(SimInfo);
  // 2.
  TEmissiveLight* light = ParentLight();
  const TLightPeriod* period = light ? light->Current() : nullptr;
  // The glow shows under the same conditions as the emissive material: switched on, with a current
  // period whose intensity is above 0.
  const bool emits = light && light->LightOn() && period && period->Intensity > 0;
  SetVisible(emits);
  if (!emits) return;
  // 3.
  TScene* scene = Scene();
  TCamera* camera = scene ? scene->ActiveCamera() : nullptr;
  if (!camera) {
    SetVisible(false);
    return;
  }
  TD3DMatrixDbl inverse;
  GetInverseWorldMatrix(inverse);
  TCoord3DDbl p;
  // The camera is brought into the disc's own coordinates, so the sector limits turn with the
  // body.
  Multiply4Fast(p, camera->WorldPosition(), inverse);
  if (!PlaceQuad(p, camera->FOV())) SetVisible(false);
}

// Takes the camera position in local coordinates, works out the fades and the four corners, and
// returns false when nothing would be seen. The distance and both fades are kept for
// RenderTransparent.
bool TEmissiveDisc::PlaceQuad(const TCoord3DDbl& P, float FOV) {
  const TEmissiveLight* light = ParentLight();
  if (!light) return false;
  // 3.
  const double distance = std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z);
  FDistance = static_cast<float>(distance);
  if (distance > FVisibleRange) return false;
  // 4.
  const double lon = static_cast<double>(Angle2D(TCoord2DDbl{P.x, P.y}));
  FLonFade = SectorFade(lon, light->LongMin(), light->LongMax(), true);
  // 5.
  if (FLonFade < 0.000001f) return false;
  // 6.
  double lat = light->LatMax() + 1.0;
  // A camera at the origin has no direction. The latitude then keeps its starting value above
  // LatMax, which fades to 0 and hides the disc.
  if (distance > 0.000001) {
    const double s = P.z / distance;
    // Rounding can push the ratio slightly past ±1, where asin would return NaN.
    lat = std::asin(s < -1 ? -1 : s > 1 ? 1 : s);
  }
  FLatFade = SectorFade(lat, light->LatMin(), light->LatMax(), false);
  if (FLatFade < 0.000001f) return false;
  // 7.
  const double a = FLonFade * distance * FOV * 0.005;
  // Half the height, as a is half the width. Both grow with the distance, so the glow keeps its
  // apparent size: with FOV 1 and full fades, half a side is 0.5 at distance 100 and 1 at 200.
  const double b = FLatFade * distance * FOV * 0.005;
  // Moves the quad towards the camera by a twentieth of the distance, 5 at distance 100.
  const double c = 0.05 * distance;
  // In strip order: the two triangles share the edge between the second and third corners.
  const double corners[4][3] = {{c, -a, b}, {c, -a, -b}, {c, a, b}, {c, a, -b}};
  // 8.
  const double s1 = std::sin(lat), c1 = std::cos(lat), s2 = std::sin(lon), c2 = std::cos(lon);
  // Tilts each corner by the latitude, then turns it about z by the longitude, which points local
  // +x at the camera; the centre is added last. At latitude 0 and longitude 90° the corner (c, −a,
  // b) becomes (a, c, b).
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i][0], y = corners[i][1], z = corners[i][2];
    const double t = x * c1 - z * s1;
    FVertices[i].z = static_cast<float>(x * s1 + z * c1 + FCentre.z);
    FVertices[i].x = static_cast<float>(t * c2 - y * s2 + FCentre.x);
    FVertices[i].y = static_cast<float>(t * s2 + y * c2 + FCentre.y);
  }
  // 9.
  const TEmissiveDiscVertex& v1 = FVertices[1];
  const TEmissiveDiscVertex& v2 = FVertices[2];
  FQuadBox = {{std::min(v1.x, v2.x), std::min(v1.y, v2.y), std::min(v1.z, v2.z)},
              {std::max(v1.x, v2.x), std::max(v1.y, v2.y), std::max(v1.z, v2.z)}};
  InvalidateBounds();
  return true;
}

void TEmissiveDisc::RenderTransparent() {
  TEmissiveLight* light = ParentLight();
  const TLightPeriod* period = light ? light->Current() : nullptr;
  TDirect3D* d3d = Direct3D();
  // The range test also protects the division by FVisibleRange below.
  if (!d3d || !period || !FVertexBuffer || !(FVisibleRange > 0)) return;
  // 1.
  TD3DComponent::RenderTransparent();
  // 2.
  FMaterial = {};
  FMaterial.Emissive = ByteColour(period->Red, period->Green, period->Blue, light->Intensity(), 0);
  FMaterial.Diffuse = light->Material().Diffuse;
  FMaterial.Ambient = light->Material().Ambient;
  // The cosine falls from 1 at distance 0 through about 0.707 at half the range to 0 at its end;
  // PlaceQuad refuses greater distances, where it would turn negative. At half range with a
  // longitude fade of 0.5 and full latitude fade the alpha is about 0.354.
  FMaterial.Diffuse.a =
      static_cast<float>(std::cos(kHalfPi * FDistance / FVisibleRange) * FLonFade * FLatFade);
  // 3.
  if (void* data = FVertexBuffer->Lock(0, 4, D3DLOCK_DISCARD)) {
    // Locking with discard gives up the old contents, so all four vertices are written each time.
    std::memcpy(data, FVertices, sizeof FVertices);
    FVertexBuffer->Unlock();
  }
  if (FStateBlock) FStateBlock->Apply();
  d3d->SetMaterial(FMaterial);
  // Two triangles from the four vertices of the strip.
  d3d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

// ================================================================ TLightGroup

static const TPropList* LightGroupProps() {
  static const TPropList list{
      Prop::Bool("Active", &TLightGroup::Active, &TLightGroup::SetActive),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TLightGroup, TDXComponent, &LightGroupProps)

TLightGroup::TLightGroup(TComponent* AOwner) : TDXComponent(AOwner) { UniqueName("GroupLight", this, AOwner); }

TLightGroup::~TLightGroup() {
  // Clears each member's pointer directly: SetLightGroup would take the member out of the list
  // during the loop. The lights stay on or off as they were.
  for (int32_t i = GetMemberCount() - 1; i >= 0; --i) GetMember(i)->FLightGroup = nullptr;
  delete FMembers;
  FMembers = nullptr;
}

void TLightGroup::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  // A member whose state really changes also restarts at its first period, so lights switched
  // together begin their sequences together.
  for (int32_t i = GetMemberCount() - 1; i >= 0; --i) GetMember(i)->SetLightOn(Value);
}

// Covers the three components that can stand on their own; the disc is made by the constructor of
// TEmissiveLight.
void RegisterLightClasses() { RegisterClasses<TDirect3DLight, TEmissiveLight, TLightGroup>(); }
