// The records of the classes whose methods and properties are not bound yet. Each is
// registered with its base only, so that its handles (made by the bound classes, such as
// a Node's render entity or a mesh segment's material) have their class, pass the type
// checks and answer the root class's functions. A class moves to a file of its own,
// with its methods and properties, when it is bound; nothing here stands in for a
// method.
#include "EngineClasses.h"

const ScriptClassDef RENDERABLE_MESH_CLASS = {"RenderableMesh", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef RENDERABLE_TEXTURE_CLASS = {"RenderableTexture", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef RENDERABLE_SHADER_CLASS = {"RenderableShader", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef RENDER_BUFFER_CLASS = {"RenderBuffer", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef RENDER_WINDOW_CLASS = {"RenderWindow", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef RENDER_ENTITY_CLASS = {"RenderEntity", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef MESH_ENTITY_CLASS = {"MeshEntity", "RenderEntity", nullptr, nullptr};
const ScriptClassDef SKELETON_CLASS = {"Skeleton", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef LIGHT_ENTITY_CLASS = {"LightEntity", "RenderEntity", nullptr, nullptr};
const ScriptClassDef MODEL_CLASS = {"Model", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef MATERIAL_CLASS = {"Material", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef MATERIAL_LIBRARY_CLASS = {"MaterialLibrary", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef FONT_CLASS = {"Font", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef ASSET_PROCESSOR_CLASS = {"AssetProcessor", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef DEBUG_DRAW_CLASS = {"DebugDraw", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef IMMEDIATE_MODE_CLASS = {"ImmediateMode", ROOT_CLASS, nullptr, nullptr};
const ScriptClassDef GRAPHICS_CLASS = {"Graphics", ROOT_CLASS, nullptr, nullptr};
