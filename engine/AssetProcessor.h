#pragma once

#include "core/src/Array.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Ref.h"
#include "core/src/String.h"

namespace engine {

class Renderer;

// A converter of the asset pipeline: it knows the native extension of one asset kind's
// source extension and, for converting processors, when a native file is out of date.
// Loaders ask find() for the processor of a file, let it process the file and read the
// native file that getNativeFile names. The registry owns every registered processor
// through a counted handle; scripts may hold more.
class AssetProcessor {
public:
    // The asset kinds, by number (script names "Model", "Animation", "Texture").
    enum AssetType {
        ASSET_MODEL = 0,
        ASSET_ANIMATION = 1,
        ASSET_TEXTURE = 2,
    };
    static constexpr int ASSET_TYPE_COUNT = 3;

    // Sets a host file's last-write time; returns false when it cannot.
    typedef bool (*FileDateSetter)(const char* path, core::FileTime date);

    // Frees the extensions.
    virtual ~AssetProcessor();
    AssetProcessor(const AssetProcessor&) = delete;
    AssetProcessor& operator=(const AssetProcessor&) = delete;

    // Converts a source file into its native file when that is missing or out of date;
    // does nothing for a missing source; throws core::Exception when converting fails.
    virtual void processFile(const char* sourceName) = 0;

    // Returns the asset kind the processor was registered for.
    AssetType getAssetType() const { return m_type; }
    // Returns the source extension it was registered for, without the dot.
    const core::String& getFileExtension() const { return m_extension; }
    // Returns the native extension, without the dot.
    const core::String& getNativeFileExtension() const { return m_nativeExtension; }
    // Returns the source name without its extension, a dot and the native extension.
    core::String getNativeFile(const char* sourceName) const;

    // Returns the registered processor of a kind for the file's extension (exact
    // comparison); throws core::Exception "Could not find asset processor for file: %s".
    static AssetProcessor* find(AssetType type, const char* fileName);

    // Returns a name's extension: the text after its last '.', when that dot lies in
    // the last path component; "" otherwise.
    static core::String getExtension(const char* name);
    // Returns a name without the extension that getExtension finds (and its dot).
    static core::String stripExtension(const char* name);

    // Replaces how native files are given their time stamps and returns the previous
    // setter. The default sets the host file's date on Windows and fails elsewhere
    // (the portable build has no host files), so there every load converts again.
    static FileDateSetter setFileDateSetter(FileDateSetter setter);

protected:
    // Keeps the native extension; the kind and source extension come with registration.
    explicit AssetProcessor(const char* nativeExtension);

    // Gives a native file its time stamp through the current setter; a failure only
    // means that the next load converts again, so it is not an error.
    static void stampNativeFile(const char* path, core::FileTime date);
    // Makes the native file's missing folders (sources often sit in folders of the
    // archive that the host lacks) and runs write, which writes the file. A failure of
    // either throws core::Exception "Could not write the converted file '%s': %s" with
    // its reason: the bare file error would read as a failure to find the file.
    template <typename Write> static void writeNativeFile(const char* nativeName, Write&& write) {
        try {
            core::createFoldersFor(nativeName);
            write();
        } catch (const core::Exception&) {
            throwWriteFailure(nativeName);
        }
    }

private:
    friend void registerAssetProcessor(AssetType type, const char* extension, AssetProcessor* processor);

    // Throws the failure being handled again, naming the native file (in a catch block only).
    [[noreturn]] static void throwWriteFailure(const char* nativeName);

    AssetType m_type;
    core::String m_extension;
    core::String m_nativeExtension;
};

// A processor whose source converts into one native file, up to date while the native
// file carries the source's time stamp.
class SingleFileAssetProcessor : public AssetProcessor {
public:
    // Converts when the source exists and the native file is missing or its time stamp
    // differs from the source's, then gives the native file the source's time stamp.
    void processFile(const char* sourceName) override;
    // Writes the native file from the source; throws core::Exception on failure.
    virtual void convert(const char* sourceName, const char* nativeName) = 0;

protected:
    // Keeps the native extension.
    explicit SingleFileAssetProcessor(const char* nativeExtension);
};

// The options of a texture conversion, read from the source's ".texture" settings file.
struct TextureOptions {
    bool compressed;
    bool alpha;
};

// A texture converter: the native file is up to date while it carries the later time
// stamp of the source and its ".texture" settings file. A converter that converts with
// a renderer's device is bound to that renderer and refuses to work once it is gone.
class BaseTextureAssetProcessor : public AssetProcessor {
public:
    // Unbinds the converter from its renderer.
    ~BaseTextureAssetProcessor() override;

    // Converts when the source exists and the native file is missing or its time stamp
    // differs from the reference time, then gives the native file that time. Throws
    // core::Exception when the converter's renderer is gone.
    void processFile(const char* sourceName) override;
    // Writes the native file from the source with the options; throws core::Exception
    // on failure.
    virtual void convert(const char* sourceName, const char* nativeName, const TextureOptions* options) = 0;

    // Returns the renderer whose device the converter uses, or null.
    Renderer* getRenderer() const { return m_renderer; }
    // Returns whether the converter's renderer is gone, so that it can no longer work.
    bool isOrphaned() const { return m_orphaned; }

    // Returns the settings file of a source: its name without the extension, ".texture".
    static core::String getSettingsFile(const char* sourceName);
    // Returns the options of a settings file: its root's bool properties "compressed"
    // and "alpha", each false when missing; both false when the file does not exist.
    static TextureOptions readOptions(const char* settingsFile);
    // Orphans every converter bound to a renderer that is being destroyed.
    static void releaseRenderer(Renderer* renderer);

protected:
    // Keeps the native extension and binds the converter to the renderer whose device
    // it converts with (null for a converter that needs none).
    explicit BaseTextureAssetProcessor(const char* nativeExtension, Renderer* renderer = nullptr);

private:
    Renderer* m_renderer;
    bool m_orphaned;
};

// Registers a processor for a kind and source extension, replacing (and releasing) the
// one registered for the same extension; the registry takes a counted handle. Throws
// core::Exception for an unknown kind or a null processor.
void registerAssetProcessor(AssetProcessor::AssetType type, const char* extension, AssetProcessor* processor);
// Registers a processor that converts nothing and only maps the source extension to
// the native one (for files that need no conversion).
void registerAssetProcessor(AssetProcessor::AssetType type, const char* extension, const char* nativeExtension);
// Removes and releases the processor of a kind registered for an extension; returns
// whether there was one.
bool unregisterAssetProcessor(AssetProcessor::AssetType type, const char* extension);
// Returns the registered processors of a kind, in registration order.
const core::Array<core::Ref<AssetProcessor>>& getAssetProcessors(AssetProcessor::AssetType type);

} // namespace engine
