// The start-up registrations the simulator window needs, in one call the
// program block makes once after the application object exists (and
// before the launcher enumerates the graphics devices).
#pragma once

class TQtGLContext;

// Geodesy, the engine's file formats, the scenery, floating-object and boat
// classes, the scenery registrations, the application's idle event as the
// loop's host, the overlay desktop, the UDP start-up, the wind sound, and
// a graphics system on a Qt OpenGL context as the process's graphics
// system. Calling it again does nothing.
void RegisterSimulatorClasses();

// The context of the process's graphics system, which the windows present
// through; null before the system was made or when none could be.
TQtGLContext* SimulatorGraphicsContext();
