#pragma once

#include <windows.h>
#include <d3d9.h>

namespace d3d {

// A vertex layout of up to 16 elements in streams 0 to 3, built element by element and
// then created once.
class VertexDeclaration {
public:
    enum { MAX_ELEMENTS = 16, MAX_STREAMS = 4 };
    // Element types.
    enum { TYPE_FLOAT, TYPE_FLOAT2, TYPE_FLOAT3, TYPE_FLOAT4, TYPE_UBYTE4, TYPE_UBYTE4N, TYPE_COLOR };
    // Element usages.
    enum {
        USAGE_POSITION,
        USAGE_TEXCOORD,
        USAGE_NORMAL,
        USAGE_TANGENT,
        USAGE_BINORMAL,
        USAGE_COLOR,
        USAGE_BLENDINDICES,
        USAGE_BLENDWEIGHT,
    };

    // Makes an empty declaration.
    VertexDeclaration();
    // Releases the Direct3D declaration.
    ~VertexDeclaration();

    // Appends an element at the stream's current stride; its usage index counts the
    // earlier elements of the same usage in any stream. Throws core::Exception for a
    // 17th element, a stream outside 0 to 3, or an unknown type or usage.
    void addElement(int stream, int type, int usage);
    // Creates the Direct3D declaration from the elements; throws Exception_D3DError.
    void create();
    // Returns the byte stride of a stream (0 to 3).
    int getStride(int stream) const;
    // Returns the byte offset of the first element of that usage in the stream, or -1.
    int findElementOffset(int stream, int usage) const;

    int getElementCount() const { return m_elementCount; }
    // Returns element i (0 to count - 1).
    const D3DVERTEXELEMENT9& getElement(int i) const { return m_elements[i]; }
    IDirect3DVertexDeclaration9* getD3DDeclaration() const { return m_declaration; }

private:
    VertexDeclaration(const VertexDeclaration&) = delete;
    VertexDeclaration& operator=(const VertexDeclaration&) = delete;

    IDirect3DVertexDeclaration9* m_declaration;
    D3DVERTEXELEMENT9 m_elements[MAX_ELEMENTS + 1];
    int m_elementCount;
    int m_strides[MAX_STREAMS];
};

} // namespace d3d
