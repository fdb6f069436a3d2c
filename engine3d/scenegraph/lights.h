// Lights of the 3D tree.
//
// - TDirect3DLight: a device light (point, spot or directional) placed in
//   the tree. It holds one device light slot while it has a device and
//   pushes changed parameters to the device before each render. Its local
//   position and direction are carried into world space by the frame
//   above it whenever either of them or that frame's world placement
//   changed, so a lamp on a moving boat moves with it.
// - TEmissiveLight: a navigation light: a small body mesh that shows a
//   cyclic sequence of coloured periods (a light character, flashing or
//   occulting), seen only inside a latitude/longitude sector around it. It
//   owns a TEmissiveDisc child that draws its glow as a camera-facing
//   quad, can drive a TDirect3DLight's colour and can belong to a
//   TLightGroup.
// - TLightGroup: switches a set of emissive lights on and off together.
// - TLightPeriodCollectionItem: one period as streamed ("Periods").
//
// The device has 2048 light slots; registering one more raises the
// device's error. How many lights shine at once is the device's limit:
// enabling beyond it leaves the light dark until a place frees (it is
// tried again at every update).
//
// Units: radians, seconds, metres; colours as fractions 0..1 or bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/scenegraph/visuals.h"
#include "platform/core/classes.h"
#include "platform/graphics/d3d_types.h"

class TD3DLight;
class TD3DStateBlock;
class TD3DTexture;
class TD3DVertexBufferDynamic;
class TLightGroup;
class TEmissiveDisc;

// ---------------------------------------------------------------- device light

// The default Range, the float with bits $5DCCB70B (about 1.8439e18).
float DefaultLightRange() noexcept;

class TDirect3DLight : public TD3DComponent {
  KV_CLASS(TDirect3DLight, TD3DComponent)
 public:
  // No render pass, a white point light, enabled.
  explicit TDirect3DLight(TComponent* AOwner);
  ~TDirect3DLight() override;

  void AttachScene() override;
  void DetachScene() override;
  // Frees the slot of the old device; registers one on the new device
  // (raising the device's error when all 2048 are in use) and sends the
  // light at once when the device exists.
  void SetDirect3D(TDirect3D* Value) override;
  TFrameContentKind FrameContentKind() const override { return TFrameContentKind::fkLight; }
  void WorldPlacementChanged() override { FMoved = true; }
  void UpdateLight() override { Update(); }

  // Sends the record to its slot and the enabled state; marks moved.
  void Restore();
  // With a device and Enabled: switches on a light the device left dark
  // when a place has freed since; recomputes the world position (unless
  // directional) and direction (unless a point light, turned by the
  // rotation part, not normalised) when moved, sends the record when
  // moved or changed, and clears both marks.
  void Update();

  // Colours (fractions), stored and marked changed; alpha is kept.
  void SetAmbient(float R, float G, float B);
  void SetDiffuse(float R, float G, float B);
  void SetSpecular(float R, float G, float B);
  // In the parent's frame; a changed value marks moved.
  void SetPosition(const TCoord3D& Value);
  void SetDirection(const TCoord3D& Value);
  void SetEnabled(bool Value);
  // 1 point, 2 spot, 3 directional; marks moved.
  void SetLightType(uint32_t Value);
  void SetRange(float Value);
  void SetFalloff(float Value);
  void SetTheta(float Value);
  void SetPhi(float Value);

  const D3DLIGHT8& LightRecord() const noexcept { return FLight; }
  uint32_t LightType() const noexcept { return FLight.Type; }
  float Range() const noexcept { return FLight.Range; }
  float Falloff() const noexcept { return FLight.Falloff; }
  float Theta() const noexcept { return FLight.Theta; }
  float Phi() const noexcept { return FLight.Phi; }
  bool Enabled() const noexcept { return FEnabled; }
  const TCoord3D& LocalPosition() const noexcept { return FLocalPosition; }
  const TCoord3D& LocalDirection() const noexcept { return FLocalDirection; }
  bool Changed() const noexcept { return FChanged; }
  bool Moved() const noexcept { return FMoved; }
  // Enabled, but the device had no place for it at the last attempt.
  bool Dark() const noexcept { return FDark; }
  // The device light index; -1 without a slot.
  int32_t SlotIndex() const noexcept;

  // Published plain fields.
  float Attenuation0() const noexcept { return FLight.Attenuation0; }
  float Attenuation1() const noexcept { return FLight.Attenuation1; }
  float Attenuation2() const noexcept { return FLight.Attenuation2; }
  void SetAttenuation0(float Value) noexcept { FLight.Attenuation0 = Value; }
  void SetAttenuation1(float Value) noexcept { FLight.Attenuation1 = Value; }
  void SetAttenuation2(float Value) noexcept { FLight.Attenuation2 = Value; }

  // Packed $RRGGBB scaled byte by byte (nearest, ties to even); the high
  // byte is 0. Factor is expected in 0..1.
  static uint32_t ScaleColor(uint32_t Color, float Factor);

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  void SlotRestored(TD3DLight* Light);
  // Sends the enabled state to the slot and notes whether the device took
  // it.
  void SendEnabled(TDirect3D& D3D);
  void ReadAmbient(TReader& Reader);
  void WriteAmbient(TWriter& Writer);
  void ReadDiffuse(TReader& Reader);
  void WriteDiffuse(TWriter& Writer);
  void ReadDirection(TReader& Reader);
  void WriteDirection(TWriter& Writer);
  void ReadPosition(TReader& Reader);
  void WritePosition(TWriter& Writer);
  void ReadSpecular(TReader& Reader);
  void WriteSpecular(TWriter& Writer);

  D3DLIGHT8 FLight{};
  std::unique_ptr<TD3DLight> FSlot;
  bool FChanged = false;
  bool FEnabled = true;
  TCoord3D FLocalDirection{};
  TCoord3D FLocalPosition{};
  bool FMoved = false;
  bool FDark = false;
};

uint32_t ScaleColor(uint32_t Color, float Factor);

// ---------------------------------------------------------------- periods

class TLightPeriodCollectionItem : public TCollectionItem {
  KV_CLASS(TLightPeriodCollectionItem, TCollectionItem)
 public:
  TLightPeriodCollectionItem() = default;
  explicit TLightPeriodCollectionItem(TCollection* ACollection) : TCollectionItem(ACollection) {}

  void Assign(TPersistent* Source) override;

  // Seconds.
  float Period = 0;
  uint8_t Red = 0, Green = 0, Blue = 0;
  float Intensity = 0;
  // True when Intensity > 0; setting it makes Intensity 1 or 0. Read from
  // streams, never written.
  bool GetEmissive() const noexcept { return Intensity > 0; }
  void SetEmissive(bool Value) noexcept { Intensity = Value ? 1.0f : 0.0f; }
};

// One period of a light character at run time.
struct TLightPeriod {
  // Seconds.
  float Period;
  float Intensity;
  uint8_t Blue, Green, Red;
};

// ---------------------------------------------------------------- emissive light

class TEmissiveLight : public TD3DVisual {
  KV_CLASS(TEmissiveLight, TD3DVisual)
 public:
  // Off, intensity 1, no period, sector ±90° × ±75°, its glow disc as
  // child, drawing with its own appearance.
  explicit TEmissiveLight(TComponent* AOwner);
  ~TEmissiveLight() override;

  // Switches the character on (from the first period) or off.
  virtual void SetLightOn(bool Value);

  // Visibility, then while on the period timing: at most one period
  // change per frame.
  void Simulate(const TSimInfo& SimInfo) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Forgets the glow disc when it leaves.
  void RemoveDXComponent(TDXComponent* Child) override;
  // The glow disc is made by the constructor and never streamed.
  void GetChildren(TGetChildProc Proc, TComponent* Root) override { (void)Proc, (void)Root; }
  void SetChildOrder(TComponent* Child, int Order) override { (void)Child, (void)Order; }

  bool LightOn() const noexcept { return FLightOn; }
  float Intensity() const noexcept { return FIntensity; }
  void SetIntensity(float Value);
  const std::string& FileName() const noexcept { return FFileName; }
  // Loads the body mesh, FileName below the owner's 3D-object folder.
  void SetFileName(const std::string& Value);
  TDirect3DLight* Light() const noexcept { return FLight; }
  void SetLight(TDirect3DLight* Value);
  TLightGroup* LightGroup() const noexcept { return FLightGroup; }
  void SetLightGroup(TLightGroup* Value);
  float LatMin() const noexcept { return FLatMin; }
  float LatMax() const noexcept { return FLatMax; }
  float LongMin() const noexcept { return FLongMin; }
  float LongMax() const noexcept { return FLongMax; }
  void SetLatMin(float Value) noexcept { FLatMin = Value; }
  void SetLatMax(float Value) noexcept { FLatMax = Value; }
  void SetLongMin(float Value) noexcept { FLongMin = Value; }
  void SetLongMax(float Value) noexcept { FLongMax = Value; }

  // The character: replaces the periods; the current period becomes the
  // first (not switching the light on).
  void SetPeriods(const std::vector<TLightPeriod>& Periods);
  const std::vector<TLightPeriod>& Periods() const noexcept { return FPeriods; }
  // -1 when none.
  int32_t CurrentPeriod() const noexcept { return FCurrentPeriod; }
  // The current period, or null.
  const TLightPeriod* Current() const noexcept {
    return FCurrentPeriod >= 0 && FCurrentPeriod < static_cast<int32_t>(FPeriods.size()) ? &FPeriods[FCurrentPeriod]
                                                                                         : nullptr;
  }
  // Seconds left in the current period.
  float Remaining() const noexcept { return FRemaining; }
  const D3DMATERIAL8& Material() const noexcept { return FMaterial; }
  TEmissiveDisc* Disc() const noexcept { return FDisc; }

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  friend class TLightGroup;
  void UpdateMaterial();
  void UpdateEmission();
  void LoadBody();
  void ReadPeriods(TReader& Reader);
  void WritePeriods(TWriter& Writer);
  void SwitchDeviceLight(bool On);

  bool FLightOn = false;
  float FIntensity = 1.0f;
  TEmissiveDisc* FDisc = nullptr;
  std::string FFileName;
  float FRemaining = 0;
  float FLatMin = -1.3089969f, FLatMax = 1.3089969f;
  TDirect3DLight* FLight = nullptr;
  TLightGroup* FLightGroup = nullptr;
  float FLongMin = -1.5707964f, FLongMax = 1.5707964f;
  D3DMATERIAL8 FMaterial{};
  int32_t FCurrentPeriod = -1;
  std::vector<TLightPeriod> FPeriods;
};

// ---------------------------------------------------------------- glow disc

// The quad's vertex: position and one texture coordinate, 20 bytes.
struct TEmissiveDiscVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(TEmissiveDiscVertex) == 20);
inline constexpr uint32_t kEmissiveDiscFVF = 0x102;  // position, one texture coordinate

class TEmissiveDisc : public TD3DComponent {
  KV_CLASS(TEmissiveDisc, TD3DComponent)
 public:
  // Transparent pass with managed visibility.
  explicit TEmissiveDisc(TComponent* AOwner);
  ~TEmissiveDisc() override;

  void CreateBuffers() override;
  void CreateStateBlocks() override;
  void LoadTextures() override;
  void ReleaseBuffers() override;
  void ReleaseStateBlocks() override;
  void ReleaseTextures() override;
  // Places the quad facing the camera and computes the fades; hides the
  // glow outside the sector, beyond the visible range or while the light
  // does not emit.
  void Simulate(const TSimInfo& SimInfo) override;
  void GetLocalBox(TBox3DDbl& Box) override { Box = FQuadBox; }
  void GetBox(TBox3DDbl& Box) override { Box = FQuadBox; }
  void RenderTransparent() override;

  // The glow's placement from a camera position P in the holding frame's
  // space and the camera's field of view (steps 3 to 9 of Simulate);
  // false when the glow is not seen from there.
  bool PlaceQuad(const TCoord3DDbl& P, float FOV);

  const TCoord3D& Centre() const noexcept { return FCentre; }
  void SetCentre(const TCoord3D& Value) noexcept { FCentre = Value; }
  float VisibleRange() const noexcept { return FVisibleRange; }
  void SetVisibleRange(float Value) noexcept { FVisibleRange = Value; }
  float Distance() const noexcept { return FDistance; }
  float LatFade() const noexcept { return FLatFade; }
  float LonFade() const noexcept { return FLonFade; }
  const TEmissiveDiscVertex (&Vertices() const noexcept)[4] { return FVertices; }
  const D3DMATERIAL8& Material() const noexcept { return FMaterial; }
  TEmissiveLight* ParentLight() const noexcept;

 private:
  TBox3DDbl FQuadBox{};
  float FDistance = 0;
  TCoord3D FCentre{};
  float FLatFade = 0, FLonFade = 0;
  float FVisibleRange = 0;
  D3DMATERIAL8 FMaterial{};
  std::unique_ptr<TD3DStateBlock> FStateBlock;
  std::unique_ptr<TD3DTexture> FTexture;
  std::unique_ptr<TD3DVertexBufferDynamic> FVertexBuffer;
  TEmissiveDiscVertex FVertices[4] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 1}};
};

// The fade of an angle inside a sector [Min, Max] with 10° edges: 0
// outside and on the edges, rising linearly to 1 over the 10° inside each
// edge. With Max ≤ Min the sector runs across ±180° (longitudes only).
float SectorFade(double Angle, float Min, float Max, bool Wraps) noexcept;

// ---------------------------------------------------------------- group

class TLightGroup : public TDXComponent {
  KV_CLASS(TLightGroup, TDXComponent)
 public:
  // Named "GroupLight" (or with the first free number), active.
  explicit TLightGroup(TComponent* AOwner);
  ~TLightGroup() override;

  bool Active() const noexcept { return FActive; }
  // A change switches every member, last to first.
  void SetActive(bool Value);
  int32_t GetMemberCount() const noexcept { return FMembers ? FMembers->Count() : 0; }
  TEmissiveLight* GetMember(int32_t Index) const noexcept { return FMembers->Get<TEmissiveLight>(Index); }

 private:
  friend class TEmissiveLight;
  bool FActive = true;
  TFastList* FMembers = nullptr;
};

// Registers TDirect3DLight, TEmissiveLight and TLightGroup for streaming.
void RegisterLightClasses();
