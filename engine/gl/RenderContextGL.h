#pragma once

#include "GLFunctions.h"

#include "core/src/Mat4.h"

#include <cstdint>

namespace engine {

class Material;
class MeshEntity;
class RenderableMeshGL;
class ShaderProgramGL;
class TextureGL;

// The matrix by which every GL pass multiplies its projection on the right: the
// engine's projections give depth 0..1, GL clips depth at -w..w (z' = 2z - w).
extern const core::Mat4 depthRemapMatrix;

// The primitive kinds of client-memory drawing.
enum PrimitiveKindGL {
    PRIMITIVE_KIND_POINTS = 0,
    PRIMITIVE_KIND_LINES = 1,
    PRIMITIVE_KIND_TRIANGLES = 2,
    PRIMITIVE_KIND_QUADS = 3,
};

// The blend modes of the context's cache.
enum BlendModeGL {
    BLEND_GL_OFF = 0,
    BLEND_GL_ADDITIVE = 1,          // one, one
    BLEND_GL_MODULATIVE = 2,        // destination colour, zero
    BLEND_GL_TRANSLUCENT = 3,       // source alpha, one minus source alpha
    BLEND_GL_ADDITIVE_BY_ALPHA = 4, // source alpha, one
};

// The GL state and drawing operations that every GL pass shares: the caches of the
// current program, blend mode and texture units, the one framebuffer object through
// which off-screen targets are drawn, scratch memory for client-memory vertices and
// the quad index pattern. The platform part makes the GL context current before
// initialize runs; every operation needs that context current.
class RenderContextGL {
public:
    static constexpr int CLIENT_VERTEX_BYTES = 1048576;
    static constexpr int QUAD_COUNT = 16384;

    // Frees the scratch memory (the platform part deletes the GL objects first).
    virtual ~RenderContextGL();
    RenderContextGL(const RenderContextGL&) = delete;
    RenderContextGL& operator=(const RenderContextGL&) = delete;

    // Binds the window's framebuffer for drawing.
    virtual void bindDefaultFramebuffer();
    // Records the size of the window's framebuffer, which the viewport of the default
    // target follows.
    virtual void resize(int width, int height);
    // Presents the back buffer.
    virtual void swapBuffers() = 0;

    // Sets the cached blend mode (a BlendModeGL); no GL call when it is already set.
    void setBlendMode(int mode);
    // Returns the cached blend mode.
    int getBlendMode() const { return m_currentBlendMode; }
    // Returns the client vertex memory when bytes fits in it, else null.
    void* getClientVertices(int bytes);
    // Unbinds the array and element buffers, so that attribute pointers and draws read
    // client memory; every client-memory draw calls it before setting its pointers.
    void bindClientMemory();
    // Draws count vertices from first as a PrimitiveKindGL.
    void drawArrays(int kind, int first, int count);
    // Draws primitiveCount primitives of a PrimitiveKindGL from vertex 0.
    void drawPrimitives(int kind, int primitiveCount);

    // Makes a program current when it is not (null: none); the texture units restart.
    void useProgram(ShaderProgramGL* program);
    // Returns the program made current through the context, or null.
    ShaderProgramGL* getCurrentProgram() const { return m_currentProgram; }
    // Forgets the cached program and blend mode, after GL state was changed behind the
    // context's back.
    void forgetCachedState();
    // Restarts the texture units at 0 (each draw binds its own textures).
    void resetTextureUnits() { m_nextTextureUnit = 0; }
    // Returns the next free texture unit.
    int getNextTextureUnit() const { return m_nextTextureUnit; }

    // Sets a texture's filters (a TextureFilter, reduced for one level; negative leaves
    // them) and wrap mode (a TextureAddressMode; negative leaves it). Binds the texture
    // on the active unit.
    void setSamplerState(const TextureGL& texture, int filter, int address);
    // Binds a texture to the next texture unit, points the current program's sampler
    // uniform of that name at it and sets its sampling; throws core::Exception when the
    // draw has used every unit of the GL implementation, and when the texture is a colour
    // target of the framebuffer object being drawn into (reading it would be undefined).
    void bindTexture(const char* uniform, const TextureGL& texture, int filter, int address);
    // The same for a sampler uniform at a known location of the current program (-1:
    // none), which saves looking the name up on every draw.
    void bindTexture(GLint location, const TextureGL& texture, int filter, int address);
    // Sets the current program's uniforms from a material's shader parameters: textures
    // through bindTexture, floats by name; a texture parameter without texture is skipped.
    void setMaterialParams(const Material& material);
    // Draws the quad (-1, 1), (1, 1), (1, -1), (-1, -1) from client memory on attribute 0.
    void drawFullScreenQuad();
    // Draws every segment of a mesh with the current program, then disables the
    // attributes and unbinds the buffers.
    void drawMesh(RenderableMeshGL& mesh);
    // Leaves nothing of mesh draws behind: texture unit 0 active, every attribute
    // disabled, no array or element buffer bound.
    void endMeshDraws();
    // Draws into the framebuffer object with level 0 of up to two colour textures (null
    // detaches) and depth and stencil renderbuffers (0 detaches); throws
    // core::Exception when the framebuffer is not complete.
    void setRenderTargets(const TextureGL* colour0, const TextureGL* colour1, GLuint depth, GLuint stencil);
    // Draws into one face (0 to 5, +X, -X, +Y, -Y, +Z, -Z) of a cube texture.
    void setCubeFaceRenderTarget(const TextureGL& cube, int face, GLuint depth, GLuint stencil);
    // Uploads the bone matrices of a skinned mesh entity to the current program's
    // "skinningMatrices"; throws core::Exception for a skeleton of more than 64 bones.
    void setSkinningMatrices(MeshEntity& entity);

    // Returns the largest anisotropy, 0 without the anisotropic-filter extension.
    float getMaxAnisotropy() const { return m_maxAnisotropy; }
    // Returns the framebuffer object.
    GLuint getFramebuffer() const { return m_framebuffer; }
    // Returns the recorded size of the window's framebuffer.
    int getDefaultWidth() const { return m_defaultWidth; }
    int getDefaultHeight() const { return m_defaultHeight; }
    // Returns the quad index pattern for QUAD_COUNT quads.
    const uint16_t* getQuadIndices() const { return m_quadIndices; }

protected:
    // Allocates the client memory and fills the quad indices; no GL call.
    RenderContextGL();
    // Creates the framebuffer object, reports the implementation to the diagnostic
    // output and checks what the renderer needs; throws core::Exception "Stencil buffer
    // not supported" or "Multiple render target rendering not supported".
    void initialize();
    // Deletes the framebuffer object (the context must be current).
    void deleteGLObjects();

private:
    // Attaches level 0 of a colour texture's face target (or nothing) as attachment i.
    void attachColour(int i, const TextureGL* texture, GLenum target);
    // Attaches the depth and stencil renderbuffers and checks the framebuffer.
    void attachDepthStencilAndCheck(GLuint depth, GLuint stencil);

    float m_maxAnisotropy;
    ShaderProgramGL* m_currentProgram;
    int m_currentBlendMode;
    uint8_t* m_clientVertices;
    uint16_t* m_quadIndices;
    int m_nextTextureUnit;
    GLuint m_framebuffer;
    int m_maxTextureUnits;
    int m_defaultWidth;
    int m_defaultHeight;
    // The textures attached as colour targets while the framebuffer object is bound.
    GLuint m_drawnTextures[2];
};

} // namespace engine
