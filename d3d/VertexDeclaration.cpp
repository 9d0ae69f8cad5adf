/*
 * Collects vertex elements in a Direct3D 9 array and makes a declaration from it. addElement
 * places an element at the end of its stream and raises that stream's stride; create closes the
 * array with the end marker and passes it to the device. Elements added after create do not reach
 * the Direct3D object until create is called again.
 */
#include "VertexDeclaration.h"

#include "Device.h"
#include "Exception.h"

namespace d3d {

namespace {

struct TypeInfo {
    BYTE declType;
    int bytes;
};

// Indexed by the TYPE_ constants, so the order must match theirs; bytes is how far an element
// advances its stream.
const TypeInfo TYPES[] = {
    {D3DDECLTYPE_FLOAT1, 4}, {D3DDECLTYPE_FLOAT2, 8}, {D3DDECLTYPE_FLOAT3, 12}, {D3DDECLTYPE_FLOAT4, 16},
    {D3DDECLTYPE_UBYTE4, 4}, {D3DDECLTYPE_UBYTE4N, 4}, {D3DDECLTYPE_D3DCOLOR, 4},
};

// Indexed by the USAGE_ constants in the same order. The entries are single bytes, so sizeof alone
// gives their count in the range checks.
const BYTE USAGES[] = {
    D3DDECLUSAGE_POSITION, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_NORMAL,       D3DDECLUSAGE_TANGENT,
    D3DDECLUSAGE_BINORMAL, D3DDECLUSAGE_COLOR,    D3DDECLUSAGE_BLENDINDICES, D3DDECLUSAGE_BLENDWEIGHT,
};

} // namespace

VertexDeclaration::VertexDeclaration() : m_declaration(nullptr), m_elementCount(0), m_strides{0, 0, 0, 0} {}

VertexDeclaration::~VertexDeclaration() {
    if (m_declaration) {
        m_declaration->Release();
    }
}

void VertexDeclaration::addElement(int stream, int type, int usage) {
    if (m_elementCount >= MAX_ELEMENTS) {
        throw core::Exception("Vertex declaration holds at most %d elements", MAX_ELEMENTS);
    }
    if (stream < 0 || stream >= MAX_STREAMS) {
        throw core::Exception("Vertex stream %d is outside 0 to %d", stream, MAX_STREAMS - 1);
    }
    if (type < 0 || type >= static_cast<int>(sizeof TYPES / sizeof TYPES[0]) || usage < 0 ||
        usage >= static_cast<int>(sizeof USAGES)) {
        throw core::Exception("Unknown vertex element type %d or usage %d", type, usage);
    }
    // Direct3D tells elements of one usage apart by this index: two TEXCOORD elements get 0 and 1,
    // even in different streams.
    BYTE usageIndex = 0;
    for (int i = 0; i < m_elementCount; ++i) {
        if (m_elements[i].Usage == USAGES[usage]) {
            ++usageIndex;
        }
    }
    D3DVERTEXELEMENT9& e = m_elements[m_elementCount++];
    e.Stream = static_cast<WORD>(stream);
    // A FLOAT3 and then a FLOAT2 in one stream get offsets 0 and 12 and leave a stride of 20.
    e.Offset = static_cast<WORD>(m_strides[stream]);
    e.Type = TYPES[type].declType;
    e.Method = D3DDECLMETHOD_DEFAULT;
    e.Usage = USAGES[usage];
    e.UsageIndex = usageIndex;
    m_strides[stream] += TYPES[type].bytes;
}

void VertexDeclaration::create() {
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    // The marker takes the slot after the last element, for which the array has one spare: with 16
    // elements it goes to index 16. The count is not raised, so a later addElement overwrites it.
    m_elements[m_elementCount] = end;
    if (m_declaration) {
        m_declaration->Release();
        m_declaration = nullptr;
    }
    const HRESULT hr = Device::getInstance()->getD3DDevice()->CreateVertexDeclaration(m_elements, &m_declaration);
    if (FAILED(hr)) {
        m_declaration = nullptr;
        throw Exception_D3DError("CreateVertexDeclaration failed", hr);
    }
}

int VertexDeclaration::getStride(int stream) const {
    return stream >= 0 && stream < MAX_STREAMS ? m_strides[stream] : 0;
}

int VertexDeclaration::findElementOffset(int stream, int usage) const {
    if (usage < 0 || usage >= static_cast<int>(sizeof USAGES)) {
        return -1;
    }
    int seen = 0;
    for (int i = 0; i < m_elementCount; ++i) {
        const D3DVERTEXELEMENT9& e = m_elements[i];
        if (e.Stream == stream && e.Usage == USAGES[usage]) {
            if (e.UsageIndex == seen) {
                return e.Offset;
            }
            ++seen;
        }
    }
    return -1;
}

} // namespace d3d
