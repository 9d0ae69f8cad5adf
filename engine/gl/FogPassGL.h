#pragma once

#include "core/src/Ref.h"
#include "core/src/Vec3.h"

namespace engine {

class RenderContextGL;
class ShaderProgramGL;
class Texture2DGL;

// Distance fog: blends the fog colour over every surface of the geometry buffer by
// its view depth, nothing before the fog's start and all of it from its end on.
class FogPassGL {
public:
    // Builds the program; throws core::Exception on failure.
    explicit FogPassGL(RenderContextGL& context);
    ~FogPassGL();
    FogPassGL(const FogPassGL&) = delete;
    FogPassGL& operator=(const FogPassGL&) = delete;

    // Sets the colour and the depths where the fog starts and where it is complete; a
    // range of no length makes the fog a step at its start.
    void setFog(const core::Vec3& colour, float start, float end);
    // Blends the fog into a target (the colour buffer) over the current GL viewport.
    void render(const Texture2DGL& geometryBuffer, const Texture2DGL& target);

    // Returns the two numbers of the linear fog amount d x a + b of a view depth d.
    static void fogParams(float start, float end, float params[2]);

private:
    RenderContextGL& m_context;
    core::Vec3 m_colour;
    float m_start;
    float m_end;
    core::ScopedPtr<ShaderProgramGL> m_program;
};

} // namespace engine
