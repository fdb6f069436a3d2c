// The OpenGL call counter of the layer: every GL call the OpenGL device
// makes passes through here, counted by kind, so that the frame
// statistics and the benchmarks see what a frame costs the driver.
// Internal to the device's sources; include it after the GL headers and
// before any code that calls GL.
//
// Each function is a macro that counts and then calls the function of the
// same name (a macro does not expand inside its own expansion). The list
// names every GL function the device's sources call; a call missing from
// it is simply not counted.
#pragma once

// Must be defined before glext.h is first included, because that header declares the prototypes of
// the extension functions only when it is set. The macros below need those declarations.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// Draws and Reads are also contained in Calls, so the plain state calls are Calls - Draws - Reads.
// The functions below only add to these totals. To get the cost of a stretch of work, take the
// difference between a reading before and one after it.
struct TGLCallCount {
  // Every call; draws (and clears, blits); queries and read-backs.
  uint64_t Calls = 0, Draws = 0, Reads = 0;
};

// The calls made on this thread (the context's thread).
inline thread_local TGLCallCount GLCallCount;

// The kind for whatever is neither a draw nor a read-back, uploads and object creation included.
// The counter is thread_local, so the increment needs no lock, and a call from another thread goes
// to that thread's own count.
inline void GLCountedState() { ++GLCallCount.Calls; }
// Raises both totals, so a caller must not add GLCountedState for the same call.
inline void GLCountedDraws() {
  ++GLCallCount.Calls;
  ++GLCallCount.Draws;
}
inline void GLCountedReads() {
  ++GLCallCount.Calls;
  ++GLCallCount.Reads;
}

// The comma expression counts first and then has the value and type of the GL call, so a macro can
// stand wherever the call could, including in an assignment or an unbraced if. The arguments are
// evaluated once, and a GL call nested among them is counted as well. Only a name followed by a
// parenthesis expands: taking a function's address, and calls made through that pointer, bypass
// the counter.
#define glActiveTexture(...) (GLCountedState(), glActiveTexture(__VA_ARGS__))
#define glAlphaFunc(...) (GLCountedState(), glAlphaFunc(__VA_ARGS__))
#define glAttachShader(...) (GLCountedState(), glAttachShader(__VA_ARGS__))
#define glBindBuffer(...) (GLCountedState(), glBindBuffer(__VA_ARGS__))
#define glBindFramebuffer(...) (GLCountedState(), glBindFramebuffer(__VA_ARGS__))
#define glBindRenderbuffer(...) (GLCountedState(), glBindRenderbuffer(__VA_ARGS__))
#define glBindTexture(...) (GLCountedState(), glBindTexture(__VA_ARGS__))
#define glBlendEquation(...) (GLCountedState(), glBlendEquation(__VA_ARGS__))
#define glBlendFunc(...) (GLCountedState(), glBlendFunc(__VA_ARGS__))
// Copies pixels between framebuffers, so it ranks with the draws and not with the bindings around
// it.
#define glBlitFramebuffer(...) (GLCountedDraws(), glBlitFramebuffer(__VA_ARGS__))
// Counted once whatever its size; the totals say nothing about the bytes uploaded.
#define glBufferData(...) (GLCountedState(), glBufferData(__VA_ARGS__))
#define glBufferSubData(...) (GLCountedState(), glBufferSubData(__VA_ARGS__))
// Changes nothing but asks the driver for an answer, which places it with the reads.
#define glCheckFramebufferStatus(...) (GLCountedReads(), glCheckFramebufferStatus(__VA_ARGS__))
#define glClear(...) (GLCountedDraws(), glClear(__VA_ARGS__))
#define glClearColor(...) (GLCountedState(), glClearColor(__VA_ARGS__))
#define glClearDepth(...) (GLCountedState(), glClearDepth(__VA_ARGS__))
#define glClearStencil(...) (GLCountedState(), glClearStencil(__VA_ARGS__))
#define glClientActiveTexture(...) (GLCountedState(), glClientActiveTexture(__VA_ARGS__))
#define glClipControl(...) (GLCountedState(), glClipControl(__VA_ARGS__))
#define glColor4f(...) (GLCountedState(), glColor4f(__VA_ARGS__))
#define glColorMask(...) (GLCountedState(), glColorMask(__VA_ARGS__))
#define glColorPointer(...) (GLCountedState(), glColorPointer(__VA_ARGS__))
#define glCompileShader(...) (GLCountedState(), glCompileShader(__VA_ARGS__))
#define glCompressedTexImage2D(...) (GLCountedState(), glCompressedTexImage2D(__VA_ARGS__))
// Takes no arguments; the empty list passes through and leaves a plain glCreateProgram(). It
// returns a name, yet it counts as state because it creates an object and does not query one.
#define glCreateProgram(...) (GLCountedState(), glCreateProgram(__VA_ARGS__))
#define glCreateShader(...) (GLCountedState(), glCreateShader(__VA_ARGS__))
#define glCullFace(...) (GLCountedState(), glCullFace(__VA_ARGS__))
#define glDeleteBuffers(...) (GLCountedState(), glDeleteBuffers(__VA_ARGS__))
#define glDeleteFramebuffers(...) (GLCountedState(), glDeleteFramebuffers(__VA_ARGS__))
#define glDeleteProgram(...) (GLCountedState(), glDeleteProgram(__VA_ARGS__))
#define glDeleteRenderbuffers(...) (GLCountedState(), glDeleteRenderbuffers(__VA_ARGS__))
#define glDeleteShader(...) (GLCountedState(), glDeleteShader(__VA_ARGS__))
#define glDeleteTextures(...) (GLCountedState(), glDeleteTextures(__VA_ARGS__))
#define glDepthFunc(...) (GLCountedState(), glDepthFunc(__VA_ARGS__))
#define glDepthMask(...) (GLCountedState(), glDepthMask(__VA_ARGS__))
#define glDepthRange(...) (GLCountedState(), glDepthRange(__VA_ARGS__))
#define glDisable(...) (GLCountedState(), glDisable(__VA_ARGS__))
#define glDisableClientState(...) (GLCountedState(), glDisableClientState(__VA_ARGS__))
// One draw per call, however many vertices it covers, so merging batches lowers Draws while the
// triangles stay the same.
#define glDrawArrays(...) (GLCountedDraws(), glDrawArrays(__VA_ARGS__))
#define glDrawElements(...) (GLCountedDraws(), glDrawElements(__VA_ARGS__))
#define glDrawRangeElementsBaseVertex(...) (GLCountedDraws(), glDrawRangeElementsBaseVertex(__VA_ARGS__))
#define glEnable(...) (GLCountedState(), glEnable(__VA_ARGS__))
#define glEnableClientState(...) (GLCountedState(), glEnableClientState(__VA_ARGS__))
// Waits for the GL to complete earlier commands but returns no data, so it appears in Calls only.
// Reads is therefore not a full measure of waiting.
#define glFinish(...) (GLCountedState(), glFinish(__VA_ARGS__))
#define glFogf(...) (GLCountedState(), glFogf(__VA_ARGS__))
#define glFogfv(...) (GLCountedState(), glFogfv(__VA_ARGS__))
#define glFogi(...) (GLCountedState(), glFogi(__VA_ARGS__))
#define glFramebufferRenderbuffer(...) (GLCountedState(), glFramebufferRenderbuffer(__VA_ARGS__))
#define glFrontFace(...) (GLCountedState(), glFrontFace(__VA_ARGS__))
// Returns names through a pointer but is counted as creation, not as a read; one call may make
// several buffers and still adds 1.
#define glGenBuffers(...) (GLCountedState(), glGenBuffers(__VA_ARGS__))
#define glGenFramebuffers(...) (GLCountedState(), glGenFramebuffers(__VA_ARGS__))
#define glGenRenderbuffers(...) (GLCountedState(), glGenRenderbuffers(__VA_ARGS__))
#define glGenTextures(...) (GLCountedState(), glGenTextures(__VA_ARGS__))
// Error checks show up in the statistics: a loop that polls until no error is left adds at least
// one to both Calls and Reads each time it runs.
#define glGetError(...) (GLCountedReads(), glGetError(__VA_ARGS__))
#define glGetFloatv(...) (GLCountedReads(), glGetFloatv(__VA_ARGS__))
#define glGetIntegerv(...) (GLCountedReads(), glGetIntegerv(__VA_ARGS__))
#define glGetProgramInfoLog(...) (GLCountedReads(), glGetProgramInfoLog(__VA_ARGS__))
#define glGetProgramiv(...) (GLCountedReads(), glGetProgramiv(__VA_ARGS__))
// Creating a shader, setting its source, compiling it and asking for its status makes 4 calls, of
// which only this last one is a read.
#define glGetShaderInfoLog(...) (GLCountedReads(), glGetShaderInfoLog(__VA_ARGS__))
#define glGetShaderiv(...) (GLCountedReads(), glGetShaderiv(__VA_ARGS__))
#define glGetString(...) (GLCountedReads(), glGetString(__VA_ARGS__))
#define glGetStringi(...) (GLCountedReads(), glGetStringi(__VA_ARGS__))
// A lookup by name, so looking locations up anew for each draw, instead of keeping them, is
// visible as a rise in Reads.
#define glGetUniformLocation(...) (GLCountedReads(), glGetUniformLocation(__VA_ARGS__))
#define glLinkProgram(...) (GLCountedState(), glLinkProgram(__VA_ARGS__))
#define glLoadMatrixf(...) (GLCountedState(), glLoadMatrixf(__VA_ARGS__))
#define glMatrixMode(...) (GLCountedState(), glMatrixMode(__VA_ARGS__))
#define glMultiTexCoord4f(...) (GLCountedState(), glMultiTexCoord4f(__VA_ARGS__))
#define glNormal3f(...) (GLCountedState(), glNormal3f(__VA_ARGS__))
#define glNormalPointer(...) (GLCountedState(), glNormalPointer(__VA_ARGS__))
#define glPixelStorei(...) (GLCountedState(), glPixelStorei(__VA_ARGS__))
#define glPointSize(...) (GLCountedState(), glPointSize(__VA_ARGS__))
#define glPolygonMode(...) (GLCountedState(), glPolygonMode(__VA_ARGS__))
#define glPolygonOffset(...) (GLCountedState(), glPolygonOffset(__VA_ARGS__))
#define glProvokingVertex(...) (GLCountedState(), glProvokingVertex(__VA_ARGS__))
// Brings pixels back to the caller or into a bound pixel buffer; both cases count the same.
#define glReadPixels(...) (GLCountedReads(), glReadPixels(__VA_ARGS__))
#define glRenderbufferStorage(...) (GLCountedState(), glRenderbufferStorage(__VA_ARGS__))
#define glScissor(...) (GLCountedState(), glScissor(__VA_ARGS__))
#define glSecondaryColor3f(...) (GLCountedState(), glSecondaryColor3f(__VA_ARGS__))
#define glSecondaryColorPointer(...) (GLCountedState(), glSecondaryColorPointer(__VA_ARGS__))
#define glShadeModel(...) (GLCountedState(), glShadeModel(__VA_ARGS__))
#define glShaderSource(...) (GLCountedState(), glShaderSource(__VA_ARGS__))
#define glStencilFunc(...) (GLCountedState(), glStencilFunc(__VA_ARGS__))
#define glStencilMask(...) (GLCountedState(), glStencilMask(__VA_ARGS__))
#define glStencilOp(...) (GLCountedState(), glStencilOp(__VA_ARGS__))
#define glTexCoordPointer(...) (GLCountedState(), glTexCoordPointer(__VA_ARGS__))
#define glTexEnvf(...) (GLCountedState(), glTexEnvf(__VA_ARGS__))
#define glTexEnvfv(...) (GLCountedState(), glTexEnvfv(__VA_ARGS__))
#define glTexEnvi(...) (GLCountedState(), glTexEnvi(__VA_ARGS__))
// One call per mip level: a 256 by 256 texture with its full chain of 9 levels adds 9 to Calls.
#define glTexImage2D(...) (GLCountedState(), glTexImage2D(__VA_ARGS__))
#define glTexParameterf(...) (GLCountedState(), glTexParameterf(__VA_ARGS__))
#define glTexParameterfv(...) (GLCountedState(), glTexParameterfv(__VA_ARGS__))
#define glTexParameteri(...) (GLCountedState(), glTexParameteri(__VA_ARGS__))
#define glUniform1f(...) (GLCountedState(), glUniform1f(__VA_ARGS__))
#define glUniform4fv(...) (GLCountedState(), glUniform4fv(__VA_ARGS__))
#define glUseProgram(...) (GLCountedState(), glUseProgram(__VA_ARGS__))
#define glVertexPointer(...) (GLCountedState(), glVertexPointer(__VA_ARGS__))
// As a worked total, glViewport, glClear, glDrawElements and glGetError in a row give Calls 4,
// Draws 2 and Reads 1. A new entry needs the same name on both sides and the one counting function
// that fits its kind.
#define glViewport(...) (GLCountedState(), glViewport(__VA_ARGS__))
