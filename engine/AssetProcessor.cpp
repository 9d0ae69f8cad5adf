#include "AssetProcessor.h"

#include "core/src/ConfigFile.h"
#include "core/src/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "core/src/HostFiles.h"
#endif

namespace engine {

namespace {

// Converts nothing: the source is its own native file under the native extension.
class DummyAssetProcessor : public AssetProcessor {
public:
    explicit DummyAssetProcessor(const char* nativeExtension) : AssetProcessor(nativeExtension) {}
    void processFile(const char*) override {}
};

#ifdef _WIN32
bool setHostFileDate(const char* path, core::FileTime date) { return core::setFileDate(path, date); }
AssetProcessor::FileDateSetter fileDateSetter = setHostFileDate;
#else
bool setNoFileDate(const char*, core::FileTime) { return false; }
AssetProcessor::FileDateSetter fileDateSetter = setNoFileDate;
#endif

// The converters bound to a renderer, so that its destruction can orphan them; plain
// pointers in a constant-initialised array, safe from static initialisation to exit.
core::Array<BaseTextureAssetProcessor*> boundConverters;

typedef core::Array<core::Ref<AssetProcessor>> ProcessorList;

// The registry, one list per kind. Made on first use, during the program, so that it is
// destroyed at exit before the reference counts that its handles use.
ProcessorList& registry(AssetProcessor::AssetType type) {
    static ProcessorList lists[AssetProcessor::ASSET_TYPE_COUNT];
    return lists[type];
}

bool isAssetType(int type) { return type >= 0 && type < AssetProcessor::ASSET_TYPE_COUNT; }

void checkAssetType(int type) {
    if (!isAssetType(type)) {
        throw core::Exception("Invalid asset type %d", type);
    }
}

// Returns the index of the dot that starts the name's extension, or -1. Only a dot in
// the last path component counts: "textures.v2/rock" has no extension.
int extensionDot(const char* name) {
    int dot = -1;
    for (int i = 0; name[i]; ++i) {
        if (name[i] == '.') {
            dot = i;
        } else if (name[i] == '/' || name[i] == '\\') {
            dot = -1;
        }
    }
    return dot;
}

} // namespace

AssetProcessor::AssetProcessor(const char* nativeExtension)
    : m_type(ASSET_MODEL), m_nativeExtension(nativeExtension ? nativeExtension : "") {}

AssetProcessor::~AssetProcessor() = default;

core::String AssetProcessor::getExtension(const char* name) {
    const int dot = extensionDot(name);
    return dot < 0 ? core::String() : core::String(name + dot + 1);
}

core::String AssetProcessor::stripExtension(const char* name) {
    const int dot = extensionDot(name);
    return dot < 0 ? core::String(name) : core::String(name, dot);
}

core::String AssetProcessor::getNativeFile(const char* sourceName) const {
    core::String native = stripExtension(sourceName);
    native.append(".");
    native.append(m_nativeExtension);
    return native;
}

AssetProcessor* AssetProcessor::find(AssetType type, const char* fileName) {
    checkAssetType(type);
    const core::String extension = getExtension(fileName);
    for (const core::Ref<AssetProcessor>& processor : registry(type)) {
        if (processor->m_extension == extension) {
            return processor.get();
        }
    }
    throw core::Exception("Could not find asset processor for file: %s", fileName);
}

AssetProcessor::FileDateSetter AssetProcessor::setFileDateSetter(FileDateSetter setter) {
    const FileDateSetter previous = fileDateSetter;
    fileDateSetter = setter;
    return previous;
}

void AssetProcessor::throwWriteFailure(const char* nativeName) {
    // Copied first: the new exception's text goes into the buffer that holds this one.
    char reason[core::Exception::MESSAGE_CAPACITY];
    snprintf(reason, sizeof reason, "%s", core::Exception::getMessage());
    throw core::Exception("Could not write the converted file '%s': %s", nativeName, reason);
}

void AssetProcessor::stampNativeFile(const char* path, core::FileTime date) {
    if (fileDateSetter) {
        fileDateSetter(path, date);
    }
}

SingleFileAssetProcessor::SingleFileAssetProcessor(const char* nativeExtension) : AssetProcessor(nativeExtension) {}

void SingleFileAssetProcessor::processFile(const char* sourceName) {
    if (!core::fileExists(sourceName)) {
        return;
    }
    const core::String native = getNativeFile(sourceName);
    const core::FileTime sourceDate = core::fileDate(sourceName);
    if (core::fileExists(native.c_str()) && core::fileDate(native.c_str()) == sourceDate) {
        return;
    }
    convert(sourceName, native.c_str());
    stampNativeFile(native.c_str(), sourceDate);
}

BaseTextureAssetProcessor::BaseTextureAssetProcessor(const char* nativeExtension, Renderer* renderer)
    : AssetProcessor(nativeExtension), m_renderer(renderer), m_orphaned(false) {
    if (renderer) {
        boundConverters.append(this);
    }
}

BaseTextureAssetProcessor::~BaseTextureAssetProcessor() {
    boundConverters.removeValue(this);
}

core::String BaseTextureAssetProcessor::getSettingsFile(const char* sourceName) {
    core::String settings = stripExtension(sourceName);
    settings.append(".texture");
    return settings;
}

TextureOptions BaseTextureAssetProcessor::readOptions(const char* settingsFile) {
    TextureOptions options = {false, false};
    if (core::fileExists(settingsFile)) {
        core::ConfigFile file;
        file.load(settingsFile);
        options.compressed = file.getRoot()->getBool("compressed", false);
        options.alpha = file.getRoot()->getBool("alpha", false);
    }
    return options;
}

void BaseTextureAssetProcessor::processFile(const char* sourceName) {
    // Converting, and the load that follows, would use the device of a renderer that no
    // longer exists.
    if (m_orphaned) {
        throw core::Exception("Cannot process texture %s: the renderer of its converter is gone", sourceName);
    }
    if (!core::fileExists(sourceName)) {
        return;
    }
    const core::String native = getNativeFile(sourceName);
    const core::String settings = getSettingsFile(sourceName);
    core::FileTime reference = core::fileDate(sourceName);
    if (core::fileExists(settings.c_str())) {
        const core::FileTime settingsDate = core::fileDate(settings.c_str());
        if (static_cast<int64_t>(settingsDate) > static_cast<int64_t>(reference)) {
            reference = settingsDate;
        }
    }
    if (core::fileExists(native.c_str()) && core::fileDate(native.c_str()) == reference) {
        return;
    }
    const TextureOptions options = readOptions(settings.c_str());
    convert(sourceName, native.c_str(), &options);
    stampNativeFile(native.c_str(), reference);
}

void BaseTextureAssetProcessor::releaseRenderer(Renderer* renderer) {
    for (int i = boundConverters.size() - 1; i >= 0; --i) {
        BaseTextureAssetProcessor* converter = boundConverters[i];
        if (converter->m_renderer == renderer) {
            converter->m_renderer = nullptr;
            converter->m_orphaned = true;
            boundConverters.removeAt(i);
        }
    }
}

void registerAssetProcessor(AssetProcessor::AssetType type, const char* extension, AssetProcessor* processor) {
    // Held first, so that a processor the registry refuses is freed, and re-registering
    // the processor already in place never drops its last count.
    const core::Ref<AssetProcessor> held(processor);
    // A copy, since the text may be an extension of a processor that is about to go.
    const core::String name(extension ? extension : "");
    if (!processor) {
        throw core::Exception("No asset processor given for extension \"%s\"", name.c_str());
    }
    checkAssetType(type);
    // A processor holds one kind and extension, so it leaves any earlier registration.
    for (int other = 0; other < AssetProcessor::ASSET_TYPE_COUNT; ++other) {
        registry(static_cast<AssetProcessor::AssetType>(other)).removeValue(held);
    }
    unregisterAssetProcessor(type, name.c_str());
    processor->m_type = type;
    processor->m_extension = name;
    registry(type).append(held);
}

void registerAssetProcessor(AssetProcessor::AssetType type, const char* extension, const char* nativeExtension) {
    registerAssetProcessor(type, extension, new DummyAssetProcessor(nativeExtension));
}

bool unregisterAssetProcessor(AssetProcessor::AssetType type, const char* extension) {
    checkAssetType(type);
    extension = extension ? extension : "";
    ProcessorList& list = registry(type);
    for (int i = 0; i < list.size(); ++i) {
        if (strcmp(list[i]->getFileExtension().c_str(), extension) == 0) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

const core::Array<core::Ref<AssetProcessor>>& getAssetProcessors(AssetProcessor::AssetType type) {
    checkAssetType(type);
    return registry(type);
}

} // namespace engine
