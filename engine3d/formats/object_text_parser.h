// The object text parser: reads the object text bodies of buoy, 3D object
// (".k3d") and scenery files straight into frames, buoys and sceneries.
//
// An object is "object [Name:] Class", property lines and nested objects,
// then "end". The parser knows a fixed set of classes and properties and
// reads each property's value with the syntax that property needs; inline
// meshes become visuals of their frame, with their materials as the mesh's
// appearances, and collision spheres become sphere children.
//
// Class names and the classes made for them:
//   TD3DFrame, TD3DFileObject, TD3DObjectType, TD3DObject   TD3DFrame
//   TBuoyType                                               TBuoy
//   TScenery                                                TScenery
// TBuoy and TScenery belong to the environment, which registers them with
// the class registry; the parser finds them there by name.
//
// Visuals are made through the factory that the visual classes install
// (SetMeshVisualFactory), so that this reader needs nothing above the
// frame tree and the meshes.
#pragma once

#include <string>

#include "engine3d/formats/object_text_lexer.h"
#include "foundation/interfaces.h"
#include "foundation/lang.h"
#include "kvlib/geodesy/geodetic_registry.h"
#include "platform/core/classes.h"

class TD3DFrame;
class ID3DMesh;

// The state of one RTTIReadObject call, shared with the property handlers.
struct TObjectTextRead {
  // The cursor into the text; End is its terminating zero.
  const char*& Cursor;
  const char* End;
  // Owner of every object created from the text.
  TComponent* Owner;
  // Folder (with its trailing separator) of texture file names.
  std::string TexturePath;
  // The datum named last by a scenery's datum-name property; null until
  // one names a known datum.
  const kvlib::SGeodeticDatum* Datum = nullptr;
  // Nesting depth of objects, bounded so that hostile input cannot
  // exhaust the stack.
  int Depth = 0;

  size_t Left() const noexcept { return static_cast<size_t>(End - Cursor); }
};

// Deepest nesting of objects in one text.
inline constexpr int kMaxObjectNesting = 256;

// Reads one object (with its nested objects) at Cursor into Instance, or
// into a new object of the text's class owned by Owner when Instance is
// null, and returns it. Without Owner the object owns what is created
// inside it. Leaves Cursor after the closing "end" and its blanks. Raises
// ERTTIError for syntax errors; errors of setters pass unchanged. Objects
// created before an error stay with their owner and parent.
TComponent* RTTIReadObject(const char*& Cursor, TComponent* Instance, TComponent* Owner,
                           const std::string& TexturePath);

// Makes a visual that shows Mesh and makes it a child of Frame (the
// visual holds a reference to the mesh). Installed by the visual classes.
using TMeshVisualFactory = void (*)(TD3DFrame& Frame, ID3DMesh* Mesh);
void SetMeshVisualFactory(TMeshVisualFactory Factory);
TMeshVisualFactory GetMeshVisualFactory() noexcept;

// The frame property handler, also the fallback of the buoy and scenery
// handlers: reads the value of property Name at the cursor into Frame.
void SetFrameProperty(TD3DFrame& Frame, const std::string& Name, TObjectTextRead& Read);

// Whole-file readers: the file is read into memory, its header checked
// (buoy and 3D object files must be text files) and the body read into the
// given object with the file's folder as texture folder.
void RTTILoad3DObjectFile(TD3DFrame& Frame, const std::string& FileName);
void RTTILoadBuoyFile(TD3DFrame& Buoy, const std::string& FileName);
// Reads a scenery file (text or binary) into Scenery, whose header values
// are returned.
void RTTILoadSceneryFile(TD3DFrame& Scenery, const std::string& FileName, TGUID& GUID, uint32_t& Version,
                         TLangText& Desc);

// The folder of a file path, with its trailing separator ("" without one).
std::string ExtractFileFolder(const std::string& FileName);
