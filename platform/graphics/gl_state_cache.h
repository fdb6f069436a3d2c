// The OpenGL state the device last sent, so that a draw sends only what
// changed. Internal to the OpenGL device: include after gl_calls.h.
//
// Every cached call is keyed by what it sets (the call, the texture unit
// where the state is per unit, the enum it names) and remembers up to four
// 32-bit words of arguments (floats by their bits). Invalidate() forgets
// everything, for when something else may have changed the context (another
// device, the window layer).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

class TGLStateCache {
 public:
  // Kinds of keys; the unit and the enum complete them.
  enum TKind : uint32_t {
    kCap = 1,
    kClientArray,
    kTexEnv,
    kCall,
    kBinding,
  };

  static constexpr uint32_t Key(TKind kind, uint32_t unit, uint32_t name) {
    return (uint32_t(kind) << 24) | ((unit & 0xFF) << 16) | (name & 0xFFFF);
  }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }

  // True when the arguments differ from the ones last stored under key
  // (or nothing is stored), storing them.
  bool Changed(uint32_t key, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    const std::array<uint32_t, 4> v{a, b, c, d};
    auto [it, added] = FValues.try_emplace(key, v);
    if (added) return true;
    if (it->second == v) return false;
    it->second = v;
    return true;
  }

  void Forget(uint32_t key) { FValues.erase(key); }
  void Invalidate() {
    FValues.clear();
    FActiveUnit = FClientUnit = ~0u;
  }

  // glEnable / glDisable of a capability; per-unit capabilities
  // (GL_TEXTURE_2D) name the active unit.
  void Enable(GLenum cap, bool on, uint32_t unit = 0) {
    if (!Changed(Key(kCap, unit, cap), on)) return;
    if (on)
      glEnable(cap);
    else
      glDisable(cap);
  }

  void ActiveTexture(uint32_t unit) {
    if (FActiveUnit == unit) return;
    FActiveUnit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
  }
  void ClientActiveTexture(uint32_t unit) {
    if (FClientUnit == unit) return;
    FClientUnit = unit;
    glClientActiveTexture(GL_TEXTURE0 + unit);
  }
  // Texture coordinate arrays name the client unit; the others unit 0.
  void ClientArray(GLenum array, bool on, uint32_t unit = 0) {
    if (!Changed(Key(kClientArray, unit, array), on)) return;
    if (on)
      glEnableClientState(array);
    else
      glDisableClientState(array);
  }

  void BindTexture(uint32_t unit, GLuint name) {
    if (!Changed(Key(kBinding, unit, GL_TEXTURE_2D), name)) return;
    ActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, name);
  }
  void BindBuffer(GLenum target, GLuint name) {
    if (Changed(Key(kBinding, 0, target), name)) glBindBuffer(target, name);
  }
  // GL_FRAMEBUFFER sets both the read and the draw binding.
  void BindFramebuffer(GLenum target, GLuint name) {
    if (target == GL_FRAMEBUFFER) {
      const bool read = Changed(Key(kBinding, 0, GL_READ_FRAMEBUFFER), name);
      const bool draw = Changed(Key(kBinding, 0, GL_DRAW_FRAMEBUFFER), name);
      if (read && draw)
        glBindFramebuffer(GL_FRAMEBUFFER, name);
      else if (read)
        glBindFramebuffer(GL_READ_FRAMEBUFFER, name);
      else if (draw)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
      return;
    }
    if (Changed(Key(kBinding, 0, target), name)) glBindFramebuffer(target, name);
  }
  void UseProgram(GLuint program) {
    if (Changed(Key(kBinding, 0, GL_CURRENT_PROGRAM), program)) glUseProgram(program);
  }
  void MatrixMode(GLenum mode) {
    if (Changed(Key(kCall, 0, GL_MATRIX_MODE), mode)) glMatrixMode(mode);
  }

  // Texture environment of the active unit.
  void TexEnvi(uint32_t unit, GLenum pname, GLint value) {
    if (!Changed(Key(kTexEnv, unit, pname), uint32_t(value))) return;
    ActiveTexture(unit);
    glTexEnvi(GL_TEXTURE_ENV, pname, value);
  }
  void TexEnvf(uint32_t unit, GLenum pname, float value) {
    if (!Changed(Key(kTexEnv, unit, pname), Bits(value))) return;
    ActiveTexture(unit);
    glTexEnvf(GL_TEXTURE_ENV, pname, value);
  }
  void TexEnvColor(uint32_t unit, const float c[4]) {
    if (!Changed(Key(kTexEnv, unit, GL_TEXTURE_ENV_COLOR), Bits(c[0]), Bits(c[1]), Bits(c[2]), Bits(c[3]))) return;
    ActiveTexture(unit);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
  }

 private:
  std::unordered_map<uint32_t, std::array<uint32_t, 4>> FValues;
  uint32_t FActiveUnit = ~0u, FClientUnit = ~0u;
};
