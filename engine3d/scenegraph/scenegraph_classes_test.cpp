/*
 * Checks the class registry after RegisterSceneGraphClasses(): lookup by name, creation by name
 * and case handling. Each test registers for itself, so they pass in any order or alone.
 */
#include "engine3d/scenegraph/scenegraph_classes.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/classes.h"
#include "platform/core/exceptions.h"

namespace {

// Every class that object files and component streams name.
constexpr const char* kStreamableClasses[] = {
    "TDXComponent",   "TD3DComponent",  "TD3DFrame",          "TCollisionSphere", "TScene",
    "TCamera",        "TD3DVisual",     "TDirect3DLight",     "TEmissiveLight",   "TLightGroup",
    "TD3DAnimationFrame", "TD3DObject", "TLookAtTracker",     "TFollowLookAtTracker", "TFreeTracker",
};

TEST(SceneGraphClassesTest, EveryStreamableClassIsFoundByName) {
  RegisterSceneGraphClasses();
  RegisterSceneGraphClasses();  // a second call changes nothing
  for (const char* name : kStreamableClasses) {
    SCOPED_TRACE(name);
    const TClassInfo* found = nullptr;
    ASSERT_NO_THROW(found = &FindClass(name));
    EXPECT_EQ(std::string(found->Name), name);
  }
}

// TDXComponent and TD3DComponent are looked up above but left out here, since this list holds only
// classes to be instantiated.
TEST(SceneGraphClassesTest, ConcreteClassesAreCreatedByName) {
  RegisterSceneGraphClasses();
  constexpr const char* kConcrete[] = {
      "TD3DFrame",      "TCollisionSphere", "TScene",         "TCamera",
      "TD3DVisual",     "TDirect3DLight",   "TEmissiveLight", "TLightGroup",
      "TD3DAnimationFrame", "TD3DObject",   "TLookAtTracker", "TFollowLookAtTracker",
      "TFreeTracker",
  };
  for (const char* name : kConcrete) {
    SCOPED_TRACE(name);
    // Created without an owner, so the unique_ptr has to free the component.
    std::unique_ptr<TComponent> made(CreateComponent(FindClass(name), nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), name);
  }
}

TEST(SceneGraphClassesTest, NamesAreComparedIgnoringCase) {
  RegisterSceneGraphClasses();
  // Comparing addresses shows that both spellings reach the same class record, not merely two with
  // equal names.
  EXPECT_EQ(&FindClass("td3dframe"), &FindClass("TD3DFrame"));
  EXPECT_THROW(FindClass("TD3DNoSuchFrame"), EClassNotFound);
}

}  // namespace
