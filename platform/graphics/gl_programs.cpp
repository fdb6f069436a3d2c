/*
 * Generates GLSL 1.20 vertex shaders from a program key, links each as a program without a
 * fragment shader, and keeps the results by key code. Use looks up or builds the program for a key
 * and remembers it as current; SetUniforms and SetScreen then act on that program. Neither binds
 * it, so the caller has to make the id returned by Use current in GL before sending values. Each
 * cached entry holds a copy of the values last sent, which lets unchanged uniforms be skipped.
 */
#include "platform/graphics/gl_programs.h"

// glext.h declares its function prototypes only if this is defined before it is included.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "platform/graphics/gl_calls.h"

namespace {

// The untransformed pipeline, in the order the fixed-function vertex stage
// of the original API computes it. Eye space here is GL's (looking along
// -z): the device mirrors z in the model-view matrix and hands the lights
// over in the same space.
const char* const LitBody = R"(
uniform vec4 uLights[56];
uniform float uLightCount;
uniform vec4 uMaterial[5];
uniform vec4 uAmbient;
uniform vec4 uFlags;
uniform vec4 uSources;

vec4 Source(float s, vec4 material) {
  return s == 1.0 ? gl_Color : (s == 2.0 ? gl_SecondaryColor : material);
}

void Light(vec3 P) {
  vec3 N = gl_NormalMatrix * gl_Normal;
  if (uFlags.x > 0.5) N = normalize(N);
  vec3 V = uFlags.y > 0.5 ? normalize(-P) : vec3(0.0, 0.0, 1.0);
  vec4 md = Source(uSources.x, uMaterial[0]);
  vec4 ma = Source(uSources.y, uMaterial[1]);
  vec4 ms = Source(uSources.z, uMaterial[2]);
  vec4 me = Source(uSources.w, uMaterial[3]);
  float power = uMaterial[4].x;
  vec3 ambient = vec3(0.0), diffuse = vec3(0.0), specular = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    if (float(i) >= uLightCount) break;
    vec4 pos = uLights[7 * i];
    vec4 att = uLights[7 * i + 4];
    vec4 cone = uLights[7 * i + 5];
    vec3 L = pos.xyz;
    float a = 1.0;
    if (pos.w != 0.0) {
      vec3 d = pos.xyz - P;
      float dist = length(d);
      // Beyond its range a light gives nothing, not even ambient.
      if (dist > att.w) continue;
      L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
      float denom = att.x + att.y * dist + att.z * dist * dist;
      a = denom > 0.0 ? 1.0 / denom : 1.0;
      if (cone.w > 0.5) {
        float rho = dot(-L, uLights[7 * i + 6].xyz);
        float spot;
        if (rho > cone.x) spot = 1.0;
        else if (rho <= cone.y) spot = 0.0;
        else spot = pow((rho - cone.y) / (cone.x - cone.y), cone.z);
        a *= spot;
      }
    }
    ambient += a * uLights[7 * i + 3].rgb;
    float nl = dot(N, L);
    if (nl > 0.0) {
      diffuse += a * nl * uLights[7 * i + 1].rgb;
      if (uFlags.z > 0.5) {
        float nh = max(dot(N, normalize(L + V)), 0.0);
        float term = power > 0.0 ? (nh > 0.0 ? pow(nh, power) : 0.0) : 1.0;
        specular += a * term * uLights[7 * i + 2].rgb;
      }
    }
  }
  vec3 c = me.rgb + ma.rgb * (uAmbient.rgb + ambient) + md.rgb * diffuse;
  gl_FrontColor = vec4(clamp(c, 0.0, 1.0), md.a);
  gl_FrontSecondaryColor = vec4(clamp(ms.rgb * specular, 0.0, 1.0), 0.0);
}
)";

}  // namespace

// Assembles the source in pieces: uniforms, the opening of main, position, colours and fog, then
// texture coordinates for either kind of vertex.
std::string VertexProgramSource(const TGLProgramKey& key) {
  std::string s = "#version 120\n";
  // Multiplying by w here cancels GL's later divide while keeping w for perspective-correct
  // interpolation. At width 640, x = 0 lands at window position 0.484375, just before the first
  // sample point at 0.5, so pixel 0 is still covered.
  if (key.Transformed) {
    // Pixel (x, y) of the back buffer, depth z and reciprocal w; the
    // original samples pixel i at i, GL at i + 0.5, so the small inward
    // shift (uScreen.z) keeps edges on whole pixels off the sample points.
    s += R"(uniform vec4 uScreen;
void main() {
  vec4 p = gl_Vertex;
  float w = p.w > 1.0e-37 ? 1.0 / p.w : 1.0;
  gl_Position = vec4(((p.x + uScreen.z) * uScreen.x - 1.0) * w, (1.0 - (p.y + uScreen.z) * uScreen.y) * w,
                     p.z * w, w);
  gl_FrontColor = gl_Color;
  gl_FrontSecondaryColor = gl_SecondaryColor;
  gl_FogFragCoord = 0.0;
)";
  } else {
    s += "uniform vec4 uFog;\n";
    // The lit body declares uFlags with the lighting flags; range fog
    // reads it too.
    s += key.Lighting ? LitBody : "uniform vec4 uFlags;\n";
    s += R"(void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  gl_Position = gl_ProjectionMatrix * eye;
  vec3 P = eye.xyz / eye.w;
)";
    if (key.Lighting) {
      // Light writes both front colours itself. It reads seven vec4s per light: position, diffuse,
      // specular, ambient, attenuation with range in w, cone, direction. With attenuation (1, 0.1,
      // 0) at distance 10 the factor is 1 / (1 + 1) = 0.5; a cosine halfway between the two cone
      // limits scales that by 0.5 to the power cone.z.
      s += "  Light(P);\n";
    } else {
      s += "  gl_FrontColor = gl_Color;\n  gl_FrontSecondaryColor = gl_SecondaryColor;\n";
    }
    // Fog distance: the eye depth, or the distance with range fog.
    switch (key.Fog) {
      // Linear fog yields a factor, not a distance: with uFog.x = 10 and uFog.y = 50, d = 30 gives
      // (50 - 30) / 40 = 0.5.
      case 1:
        s += "  float d = uFlags.w > 0.5 ? length(P) : abs(P.z);\n"
             "  gl_FogFragCoord = clamp((uFog.y - d) / (uFog.y - uFog.x), 0.0, 1.0);\n";
        break;
      case 2:
        s += "  float d = uFlags.w > 0.5 ? length(P) : abs(P.z);\n"
             "  gl_FogFragCoord = clamp(exp(-uFog.z * d), 0.0, 1.0);\n";
        break;
      // Squaring the exponent keeps near objects clearer: for uFog.z = 0.02 and d = 25 this gives
      // about 0.78, where case 2 gives about 0.61.
      case 3:
        s += "  float d = uFlags.w > 0.5 ? length(P) : abs(P.z);\n"
             "  gl_FogFragCoord = clamp(exp(-(uFog.z * d) * (uFog.z * d)), 0.0, 1.0);\n";
        break;
      // Passes on the raw eye depth, neither clamped nor turned into a factor, and ignores the
      // range flag.
      case 4: s += "  gl_FogFragCoord = abs(P.z);\n"; break;
      default: s += "  gl_FogFragCoord = 0.0;\n"; break;
    }
  }
  static const char* const coords[] = {"gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2",
                                       "gl_MultiTexCoord3", "gl_MultiTexCoord4", "gl_MultiTexCoord5",
                                       "gl_MultiTexCoord6", "gl_MultiTexCoord7"};
  // The cap of 8 matches the coords table, so a larger Units cannot index past it.
  for (uint32_t i = 0; i < key.Units && i < 8; ++i)
    s += "  gl_TexCoord[" + std::to_string(i) + "] = gl_TextureMatrix[" + std::to_string(i) + "] * " + coords[i] +
         ";\n";
  // Closes the main opened by whichever branch ran above.
  s += "}\n";
  return s;
}

// Deletes no GL programs; Release has to do that while the context is still current.
TGLVertexPrograms::~TGLVertexPrograms() = default;

// Returns the new cache entry, or null with the GL log in FError. A failure stores nothing, so the
// next Use of that key tries again.
TGLVertexPrograms::TProgram* TGLVertexPrograms::Build(const TGLProgramKey& key) {
  const std::string text = VertexProgramSource(key);
  const char* src = text.c_str();
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    FError = std::string("vertex program does not compile: ") + log;
    glDeleteShader(shader);
    return nullptr;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, shader);
  glLinkProgram(program);
  // The attached shader is only marked for deletion here and goes away together with the program.
  glDeleteShader(shader);
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    FError = std::string("vertex program does not link: ") + log;
    glDeleteProgram(program);
    return nullptr;
  }
  TProgram p;
  p.Id = program;
  p.Transformed = key.Transformed;
  // A uniform the shader does not declare or use gets location -1, which the senders take as a
  // signal to skip it.
  p.Lights = glGetUniformLocation(program, "uLights");
  p.LightCount = glGetUniformLocation(program, "uLightCount");
  p.Material = glGetUniformLocation(program, "uMaterial");
  p.Ambient = glGetUniformLocation(program, "uAmbient");
  p.Flags = glGetUniformLocation(program, "uFlags");
  p.Sources = glGetUniformLocation(program, "uSources");
  p.Fog = glGetUniformLocation(program, "uFog");
  p.Screen = glGetUniformLocation(program, "uScreen");
  // Keys that produce different source need different codes, or one would be served the other's
  // program.
  return &FPrograms.emplace(key.Code(), p).first->second;
}

uint32_t TGLVertexPrograms::Use(const TGLProgramKey& key) {
  auto it = FPrograms.find(key.Code());
  TProgram* p = it != FPrograms.end() ? &it->second : Build(key);
  // Null after a failed build, which turns SetUniforms and SetScreen into no-ops.
  FCurrent = p;
  return p ? p->Id : 0;
}

namespace {
// Sends count vec4s when they differ from what the program holds.
template <size_t N>
void Send4(int location, const float (&v)[N][4], float (&sent)[N][4], bool force, size_t count = N) {
  // A count of 0, as with no lights, leaves both the program and the stored copy untouched.
  if (location < 0 || count == 0) return;
  // Compares raw bytes, 16 per vec4, so 0.0 and -0.0 count as different and merely cost an extra
  // upload.
  if (!force && std::memcmp(v, sent, count * 16) == 0) return;
  std::memcpy(sent, v, count * 16);
  glUniform4fv(location, GLsizei(count), &v[0][0]);
}
void Send4(int location, const float (&v)[4], float (&sent)[4], bool force) {
  if (location < 0 || (!force && std::memcmp(v, sent, 16) == 0)) return;
  std::memcpy(sent, v, 16);
  glUniform4fv(location, 1, v);
}
}  // namespace

void TGLVertexPrograms::SetUniforms(const TGLVertexUniforms& u) {
  TProgram* p = FCurrent;
  if (!p || p->Transformed) return;
  // The stored copy means nothing until the first upload, so that one skips the comparisons. The
  // flag is per program because GL keeps uniform values per program.
  const bool force = !p->SentAny;
  p->SentAny = true;
  TGLVertexUniforms& s = p->Sent;
  // The count also sets how much of the light array is sent: 3 lights are 21 vec4s. GLLightVec4s
  // has to equal the shader's stride of 7, and the count must not exceed the 8 lights its 56 vec4s
  // hold.
  if (p->LightCount >= 0 && (force || s.LightCount != u.LightCount)) {
    s.LightCount = u.LightCount;
    glUniform1f(p->LightCount, u.LightCount);
  }
  // Only the lights in use: the others are never read.
  Send4(p->Lights, u.Lights, s.Lights, force, size_t(u.LightCount) * GLLightVec4s);
  Send4(p->Material, u.Material, s.Material, force);
  Send4(p->Ambient, u.Ambient, s.Ambient, force);
  Send4(p->Flags, u.Flags, s.Flags, force);
  Send4(p->Sources, u.Sources, s.Sources, force);
  Send4(p->Fog, u.Fog, s.Fog, force);
}

void TGLVertexPrograms::SetScreen(uint32_t width, uint32_t height) {
  TProgram* p = FCurrent;
  if (!p || !p->Transformed || p->Screen < 0) return;
  // Pixel to clip-space scales plus the sample shift: width 1280 gives 0.0015625. Both sizes are
  // divisors and must not be zero.
  const float v[4] = {2.0f / float(width), 2.0f / float(height), 0.5f - 1.0f / 64.0f, 0.0f};
  if (std::memcmp(v, p->ScreenSent, 16) == 0) return;
  std::memcpy(p->ScreenSent, v, 16);
  glUniform4fv(p->Screen, 1, v);
}

// Needs the owning GL context current. Clearing FCurrent avoids a dangling pointer into the
// emptied cache, so Use has to be called again before any uniforms are set.
void TGLVertexPrograms::Release() {
  for (auto& [code, p] : FPrograms) glDeleteProgram(p.Id);
  FPrograms.clear();
  FCurrent = nullptr;
}
