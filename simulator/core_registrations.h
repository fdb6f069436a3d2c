// The window-less start-up registrations of a simulator run: geodesy, the
// engine's file formats and tracker classes, the scenery, floating-object
// and boat classes and the scenery registrations. Calling it again does
// nothing.
#pragma once

void RegisterSimulatorCoreClasses();
