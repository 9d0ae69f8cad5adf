// Skeletons reach scripts only as handles that mesh entities and particle emitters give
// and take back; the class has no functions of its own.
#include "EngineClasses.h"

const ScriptClassDef SKELETON_CLASS = {"Skeleton", ROOT_CLASS, nullptr, nullptr};
