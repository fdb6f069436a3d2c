// The OpenGL device's vertex programs: the fixed-function vertex pipeline
// the device emulates (Direct3D's lighting with light range, spot cones
// and the four material colour sources, per-vertex fog) and the program
// that places pre-transformed vertices, given in back-buffer pixels, in
// clip space. Fragments stay with GL's fixed-function stages (texture
// combiners, colour sum, fog blend, alpha test). Internal to the device;
// its functions need the device's context current.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Per-light uniform block: vec4s of each light, in eye space.
inline constexpr uint32_t GLLightVec4s = 7;
inline constexpr uint32_t GLMaxShaderLights = 8;

// The uniforms of the untransformed program, as the device computes them.
struct TGLVertexUniforms {
  // Per light: position (w 1) or the direction towards the light (w 0);
  // diffuse; specular; ambient; attenuation 0, 1, 2 and range; cosine of
  // half the inner and of half the outer cone, falloff, 1 for a spot;
  // the spot's direction.
  float Lights[GLMaxShaderLights * GLLightVec4s][4];
  float LightCount;
  // Diffuse, ambient, specular, emissive, (power, 0, 0, 0).
  float Material[5][4];
  float Ambient[4];
  // Normalize normals, local viewer, specular on, range fog.
  float Flags[4];
  // Colour sources of diffuse, ambient, specular, emissive: 0 the
  // material, 1 the vertex's diffuse colour, 2 its specular colour.
  float Sources[4];
  // Fog start, end, density.
  float Fog[4];
};

// Which program a draw needs.
struct TGLProgramKey {
  bool Transformed = false;
  bool Lighting = false;
  // Texture coordinate sets the program passes on (the stages in use).
  uint8_t Units = 0;
  // 0 none, 1..3 linear, exp, exp2 computed per vertex, 4 the eye depth
  // for per-pixel fog.
  uint8_t Fog = 0;
  uint32_t Code() const { return uint32_t(Transformed) | uint32_t(Lighting) << 1 | uint32_t(Units) << 2 | uint32_t(Fog) << 6; }
};

class TGLVertexPrograms {
 public:
  ~TGLVertexPrograms();
  // The program of key, compiled on first use; 0 when it does not
  // compile (with the reason in Error()).
  uint32_t Use(const TGLProgramKey& key);
  // Sends the uniforms of the program in use that differ from what it
  // holds. Pre-transformed programs take the back buffer's size.
  void SetUniforms(const TGLVertexUniforms& u);
  void SetScreen(uint32_t width, uint32_t height);
  // Deletes every program (the context is current).
  void Release();
  // Forgets the programs without deleting them (the context is gone).
  void Abandon() { FPrograms.clear(); FCurrent = nullptr; }
  const std::string& Error() const { return FError; }

 private:
  struct TProgram {
    uint32_t Id = 0;
    bool Transformed = false;
    int Lights = -1, LightCount = -1, Material = -1, Ambient = -1, Flags = -1, Sources = -1, Fog = -1, Screen = -1;
    // What the program's uniforms hold, once SentAny.
    TGLVertexUniforms Sent{};
    bool SentAny = false;
    float ScreenSent[4] = {0, 0, 0, 0};
  };
  TProgram* Build(const TGLProgramKey& key);

  std::map<uint32_t, TProgram> FPrograms;
  TProgram* FCurrent = nullptr;
  std::string FError;
};

// The GLSL source of the program of key.
std::string VertexProgramSource(const TGLProgramKey& key);
