/*
 * Runs the asset conversion pipeline against an in-memory file system, where file dates are small
 * numbers the tests choose. Counting converters stand in for real ones: processFile compares the
 * native file's date with that of its source, calls convert when they differ, then stamps the
 * native file, and the tests read the counters, dates and contents afterwards. Registered
 * processors live in lists shared by the whole program, which own them, so the fixture empties
 * those lists after each test. Destructors write labels to a shared log, which is how the tests
 * see when the lists free a processor.
 */
#include "support/DdsWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingRenderer.h"
#include "support/StampedFiles.h"

#include "engine/AssetProcessor.h"
#include "engine/RenderableTexture.h"

#include "core/src/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::AssetProcessor;
using engine::BaseTextureAssetProcessor;
using engine::SingleFileAssetProcessor;
using engine::TextureOptions;
using testing_support::MemoryFileSystem;
using testing_support::messageOf;
using testing_support::RecordingRenderer;
using testing_support::StampedFiles;

namespace {

// Logs the processors that are destroyed.
std::vector<std::string>& destroyedProcessors() {
    // A function-local static is built on first use and outlives the single tests, so labels from
    // an earlier test would still be here if SetUp did not clear them.
    static std::vector<std::string> log;
    return log;
}

// A model-style converter that writes the native file and counts its conversions.
class CountingConverter : public SingleFileAssetProcessor {
public:
    // The base class gets the extension of the native file, not of the source; the source
    // extension is given at registration. The label only tells instances apart in the destruction
    // log.
    explicit CountingConverter(const char* label = "single") : SingleFileAssetProcessor("model"), name(label) {}
    // Converters on a test's stack log here too when they go out of scope, so a test that compares
    // the whole log has to account for every converter destroyed so far.
    ~CountingConverter() override { destroyedProcessors().push_back(name); }
    void convert(const char* source, const char* native) override {
        // Counted before the failure check, so an attempt that throws still counts as a
        // conversion.
        ++conversions;
        if (fail) {
            throw core::Exception("Unknown file format: %s", source);
        }
        // No date is given here: the source's time that the tests expect on the native file is set
        // by processFile once convert has returned.
        StampedFiles::files()->add(native, std::string("from ") + source);
    }
    std::string name;
    int conversions = 0;
    bool fail = false;
};

// A texture converter that writes a small DDS file and keeps the options it was given.
class CountingTextureConverter : public BaseTextureAssetProcessor {
public:
    explicit CountingTextureConverter(engine::Renderer* renderer = nullptr, const char* label = "texture")
        : BaseTextureAssetProcessor("dds", renderer), name(label) {}
    ~CountingTextureConverter() override { destroyedProcessors().push_back(name); }
    void convert(const char*, const char* native, const TextureOptions* given) override {
        ++conversions;
        // Copied before the failure check, so the options can be inspected after processFile has
        // returned, whether or not the conversion succeeded.
        options = *given;
        if (fail) {
            throw core::Exception("conversion failed");
        }
        // The bytes have to form a readable DDS file, because one test loads the result as a
        // texture instead of merely checking that it exists.
        StampedFiles::files()->add(native, testing_support::ddsFile(testing_support::DdsHeaderFields(), {8}));
    }
    std::string name;
    int conversions = 0;
    bool fail = false;
    TextureOptions options = {false, false};
};

// Gives each test a writable memory file system whose dates the pipeline sets, and
// takes away whatever the test registered.
class AssetPipelineTest : public testing::Test {
protected:
    void SetUp() override {
        // With this as the only mounted file system, names such as rock.tga resolve to the test's
        // own files and not to files on the host.
        mounts.only({&files});
        destroyedProcessors().clear();
    }
    void TearDown() override {
        for (int type = 0; type < AssetProcessor::ASSET_TYPE_COUNT; ++type) {
            const auto kind = static_cast<AssetProcessor::AssetType>(type);
            // Each pass removes the list's first processor under its own extension, so the list
            // shrinks until it is empty. Without this, a converter left by one test would be found
            // by the next.
            while (!engine::getAssetProcessors(kind).isEmpty()) {
                engine::unregisterAssetProcessor(kind, engine::getAssetProcessors(kind)[0]->getFileExtension().c_str());
            }
        }
    }

    core::FileTime dateOf(const char* name) { return core::fileDate(name); }

    // Declared before the mounts and the stamps, so it is built first and destroyed last; both
    // work on this object and must not outlive it.
    MemoryFileSystem files{true};
    testing_support::MountScope mounts;
    StampedFiles stamps{files};
};

} // namespace

TEST_F(AssetPipelineTest, ALaterRegistrationReplacesTheProcessorOfItsKindAndExtension) {
    // Registration takes ownership, so the converters are created with new and never deleted here.
    // Once the second is registered for textures, the first pointer dangles and must not be used.
    CountingTextureConverter* first = new CountingTextureConverter(nullptr, "first");
    CountingTextureConverter* second = new CountingTextureConverter(nullptr, "second");
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", first);
    engine::registerAssetProcessor(AssetProcessor::ASSET_MODEL, "tga", new CountingConverter("model"));
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", second);

    // Only the replaced processor is gone: the model converter registered in between shares the
    // extension but not the kind, so it neither replaces nor is replaced.
    EXPECT_EQ(destroyedProcessors(), std::vector<std::string>{"first"});
    ASSERT_EQ(engine::getAssetProcessors(AssetProcessor::ASSET_TEXTURE).size(), 1);
    EXPECT_EQ(AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, "rock.tga"), second);
    EXPECT_EQ(second->getAssetType(), AssetProcessor::ASSET_TEXTURE);
    // The constructor was given only the native extension and a label, so this value shows that
    // registration stores the source extension in the processor.
    EXPECT_EQ(second->getFileExtension(), "tga");
    EXPECT_EQ(second->getNativeFileExtension(), "dds");
    // The model registration of the same extension is a list of its own.
    EXPECT_EQ(AssetProcessor::find(AssetProcessor::ASSET_MODEL, "rock.tga")->getNativeFileExtension(), "model");

    // Registering the processor already in place keeps it alive.
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", second);
    // The log is unchanged. Freeing the old entry without comparing pointers would have destroyed
    // the very processor being registered and left the list holding a dead one.
    EXPECT_EQ(destroyedProcessors(), std::vector<std::string>{"first"});
    EXPECT_EQ(AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, "rock.tga"), second);

    EXPECT_TRUE(engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga"));
    EXPECT_FALSE(engine::unregisterAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga"));
    // The failed second removal frees nothing, and the model converter is missing from the log
    // because it stays registered until TearDown.
    EXPECT_EQ(destroyedProcessors(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(AssetPipelineTest, FindComparesExtensionsExactly) {
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", "dds");
    // Matching is case-sensitive and uses the text after the last dot of the last path component.
    // So rock.tga.bak has the extension bak, textures.tga/rock has none, and a backslash separates
    // folders just as a slash does.
    const struct {
        const char* file;
        bool found;
    } cases[] = {
        {"textures/rock.tga", true},   {"rock.TGA", false},        {"rock", false},
        {"rock.tga.bak", false},       {"textures.tga/rock", false}, {"a.b\\rock.tga", true},
    };
    for (const auto& c : cases) {
        // A failed search throws instead of returning null, so callers can use the result
        // directly; messageOf yields "<no exception>" when the call succeeds.
        const std::string message = messageOf([&] { AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, c.file); });
        const std::string expected =
            c.found ? "<no exception>" : std::string("Could not find asset processor for file: ") + c.file;
        EXPECT_EQ(message, expected) << c.file;
    }
    EXPECT_EQ(messageOf([] { AssetProcessor::find(AssetProcessor::ASSET_MODEL, "rock.tga"); }),
              "Could not find asset processor for file: rock.tga");
    // The kind is checked before the extension is looked up, so an out-of-range value gives its
    // own message instead of the one for a missing processor.
    EXPECT_EQ(messageOf([] { AssetProcessor::find(static_cast<AssetProcessor::AssetType>(3), "rock.tga"); }),
              "Invalid asset type 3");

    // A processor for the empty extension serves names without one.
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "", "dds");
    // The dot belongs to the folder textures.v2, so the name counts as having no extension and
    // matches the empty registration.
    EXPECT_EQ(AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, "textures.v2/rock")->getFileExtension(), "");
}

TEST_F(AssetPipelineTest, TheNativeFileIsTheNameWithTheNativeExtension) {
    // Working out a native name needs neither a registration nor an existing file; it depends only
    // on the given name and the converter's native extension.
    CountingConverter converter;
    const struct {
        const char* source;
        const char* native;
    } cases[] = {
        {"models/crate.obj", "models/crate.model"},
        {"crate", "crate.model"},
        {"crate.tar.gz", "crate.tar.model"},
        // Only a dot in the last path component starts an extension.
        {"models.v2/crate", "models.v2/crate.model"},
        {"../models/crate", "../models/crate.model"},
        {"models\\v.2\\crate", "models\\v.2\\crate.model"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(converter.getNativeFile(c.source), c.native) << c.source;
    }
    // Settings names follow the same rule with the extension texture, and the function is static,
    // so no converter is needed to find them.
    EXPECT_EQ(BaseTextureAssetProcessor::getSettingsFile("textures/rock.tga"), "textures/rock.texture");
    EXPECT_EQ(BaseTextureAssetProcessor::getSettingsFile("textures.v2/rock"), "textures.v2/rock.texture");
}

TEST_F(AssetPipelineTest, NameOnlyProcessorsNeverConvert) {
    // Registering with a native extension in place of a processor object gives one that only maps
    // names. Here both extensions are equal, so the source is its own native file.
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "dds", "dds");
    files.add("rock.dds", "dds bytes", 5);
    AssetProcessor* processor = AssetProcessor::find(AssetProcessor::ASSET_TEXTURE, "rock.dds");
    processor->processFile("rock.dds");
    // A name without a file must neither throw nor create anything, which the last check confirms.
    processor->processFile("missing.dds");
    EXPECT_EQ(processor->getNativeFile("rock.dds"), "rock.dds");
    EXPECT_EQ(*files.contents("rock.dds"), "dds bytes");
    EXPECT_EQ(dateOf("rock.dds"), 5u);
    EXPECT_EQ(files.contents("missing.dds"), nullptr);
}

TEST_F(AssetPipelineTest, ASingleFileSourceConvertsUnlessItsNativeFileCarriesItsTimeStamp) {
    // Dates are compared for equality, not order. A native file at 101 for a source at 100 is
    // therefore out of date too, which catches a source replaced by an older copy.
    const struct {
        const char* what;
        bool nativeExists;
        core::FileTime nativeDate;
        bool converts;
    } cases[] = {
        {"no native file", false, 0, true},
        {"native file of the same time", true, 100, false},
        {"older native file", true, 99, true},
        {"newer native file", true, 101, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning a new file system empties the old one in place. The object keeps its address,
        // so the mount made in SetUp stays valid and no file of the previous case leaks into this
        // one.
        files = MemoryFileSystem(true);
        files.add("crate.obj", "source", 100);
        if (c.nativeExists) {
            files.add("crate.model", "old", c.nativeDate);
        }
        // A fresh converter for each case starts the count at zero.
        CountingConverter converter;
        converter.processFile("crate.obj");
        EXPECT_EQ(converter.conversions, c.converts ? 1 : 0);
        EXPECT_EQ(dateOf("crate.model"), c.converts ? 100u : c.nativeDate);
        // Once converted, the native file is up to date.
        converter.processFile("crate.obj");
        EXPECT_EQ(converter.conversions, c.converts ? 1 : 0);
    }
}

TEST_F(AssetPipelineTest, AMissingSourceConvertsNothing) {
    CountingConverter model;
    CountingTextureConverter texture;
    // Any exception here would fail the test, so a missing source has to be passed over quietly.
    model.processFile("missing.obj");
    texture.processFile("missing.tga");
    EXPECT_EQ(model.conversions, 0);
    EXPECT_EQ(texture.conversions, 0);
}

TEST_F(AssetPipelineTest, AFailedConversionLeavesTheNativeFileUnstampedSoTheNextLoadTriesAgain) {
    files.add("crate.obj", "source", 100);
    files.add("crate.model", "old", 50);
    CountingConverter converter;
    converter.fail = true;
    // The converter's exception passes through processFile unchanged, and the stamping that
    // follows a conversion is never reached.
    EXPECT_EQ(messageOf([&] { converter.processFile("crate.obj"); }), "Unknown file format: crate.obj");
    // Had the date become 100 here, the native file would look up to date and the retry below
    // would be skipped.
    EXPECT_EQ(dateOf("crate.model"), 50u);
    converter.fail = false;
    converter.processFile("crate.obj");
    // One failed attempt and one successful one.
    EXPECT_EQ(converter.conversions, 2);
    EXPECT_EQ(dateOf("crate.model"), 100u);
}

TEST_F(AssetPipelineTest, TexturesAreUpToDateAtTheLaterOfTheSourceAndItsSettingsFile) {
    // The native file must carry the later of the two dates. With the source at 100 and settings
    // at 200 that is 200, so a native file at 100 converts and is stamped 200, while settings at
    // 40 leave the target at 100.
    const struct {
        const char* what;
        core::FileTime settingsDate;  // 0: no settings file
        core::FileTime nativeDate;    // 0: no native file
        bool converts;
        core::FileTime stamp;  // the native file's date afterwards
    } cases[] = {
        {"no settings, native at the source's time", 0, 100, false, 100},
        {"no settings, older native", 0, 90, true, 100},
        {"older settings, native at the source's time", 40, 100, false, 100},
        {"newer settings, native at the source's time", 200, 100, true, 200},
        {"newer settings, native at their time", 200, 200, false, 200},
        {"newer settings, no native", 200, 0, true, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        files = MemoryFileSystem(true);
        files.add("rock.tga", "image", 100);
        if (c.settingsDate) {
            files.add("rock.texture", "compressed = true", c.settingsDate);
        }
        if (c.nativeDate) {
            files.add("rock.dds", "old", c.nativeDate);
        }
        CountingTextureConverter converter;
        converter.processFile("rock.tga");
        EXPECT_EQ(converter.conversions, c.converts ? 1 : 0);
        EXPECT_EQ(dateOf("rock.dds"), c.stamp);
        // The second run finds the stamp equal to the later date. Stamping with the source's date
        // alone would make every texture with newer settings convert on each load.
        converter.processFile("rock.tga");
        EXPECT_EQ(converter.conversions, c.converts ? 1 : 0);
    }
}

TEST_F(AssetPipelineTest, TouchingTheSettingsFileConvertsTheTextureAgain) {
    files.add("rock.tga", "image", 100);
    CountingTextureConverter converter;
    converter.processFile("rock.tga");
    EXPECT_EQ(converter.conversions, 1);
    // The first run stamped the native file 100; settings dated 300 raise the expected date to
    // 300, although the image itself has not changed.
    files.add("rock.texture", "alpha = true", 300);
    converter.processFile("rock.tga");
    EXPECT_EQ(converter.conversions, 2);
    EXPECT_TRUE(converter.options.alpha);
    EXPECT_EQ(dateOf("rock.dds"), 300u);
}

TEST_F(AssetPipelineTest, TheSettingsFileGivesTheTextureOptions) {
    // An option is switched on only by a top-level boolean true. The number 1, the string "true"
    // and a value nested in a table all leave it off, without an error.
    const struct {
        const char* settings;  // null: no settings file
        bool compressed;
        bool alpha;
    } cases[] = {
        {nullptr, false, false},
        {"", false, false},
        {"compressed = true", true, false},
        {"alpha = true -- a comment", false, true},
        {"compressed = true\nalpha = true", true, true},
        {"compressed = 1\nalpha = \"true\"", false, false},
        {"texture { compressed = true }", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "(no settings file)");
        files = MemoryFileSystem(true);
        files.add("rock.tga", "image", 100);
        if (c.settings) {
            // Older than the image, yet still read: the date only helps decide whether to convert,
            // and here the absent native file already forces it.
            files.add("rock.texture", c.settings, 50);
        }
        CountingTextureConverter converter;
        // Both start as true, so an expected false proves that processFile passed it, not that the
        // field kept its initial value.
        converter.options = {true, true};
        ASSERT_EQ(messageOf([&] { converter.processFile("rock.tga"); }), "<no exception>");
        ASSERT_EQ(converter.conversions, 1);
        EXPECT_EQ(converter.options.compressed, c.compressed);
        EXPECT_EQ(converter.options.alpha, c.alpha);
    }
}

TEST_F(AssetPipelineTest, ABrokenSettingsFileFailsTheConversion) {
    files.add("rock.tga", "image", 100);
    // The value after the equals sign is missing, so the file cannot be parsed. Settings are read
    // before convert is called, which is why the count stays at zero and no native file appears.
    files.add("rock.texture", "compressed = ", 200);
    CountingTextureConverter converter;
    // Only the file's name is required in the message, so the parser's wording can change freely.
    EXPECT_NE(messageOf([&] { converter.processFile("rock.tga"); }).find("rock.texture"), std::string::npos);
    EXPECT_EQ(converter.conversions, 0);
    EXPECT_EQ(files.contents("rock.dds"), nullptr);
}

TEST_F(AssetPipelineTest, ATextureConverterOfARendererThatIsGoneRefusesToWork) {
    files.add("rock.tga", "image", 100);
    // Held by pointer so that the test can destroy the renderer while the converters stay
    // registered.
    std::unique_ptr<RecordingRenderer> renderer(new RecordingRenderer);
    CountingTextureConverter* converter = new CountingTextureConverter(renderer.get());
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", converter);
    // A converter built with a null renderer depends on none, so it must not count as orphaned
    // when a renderer goes away.
    CountingTextureConverter* deviceFree = new CountingTextureConverter(nullptr, "device free");
    engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "png", deviceFree);
    const core::Ref<engine::RenderableTexture> texture(engine::RenderableTexture::load("rock.tga", 0, false));
    EXPECT_EQ(converter->conversions, 1);
    EXPECT_EQ(converter->getRenderer(), renderer.get());

    // The native file goes stale while the renderer goes.
    files.add("rock.tga", "new image", 150);
    // The source is now at 150 and the native file at 100, so there is real work to refuse; an
    // up-to-date file would not show whether converting is prevented.
    renderer.reset();
    EXPECT_TRUE(converter->isOrphaned());
    EXPECT_EQ(converter->getRenderer(), nullptr);
    EXPECT_FALSE(deviceFree->isOrphaned());
    const std::string refused = "Cannot process texture rock.tga: the renderer of its converter is gone";
    EXPECT_EQ(messageOf([&] { converter->processFile("rock.tga"); }), refused);

    // A later renderer that registers nothing of its own does not bring it back.
    RecordingRenderer next;
    // Counted after the new renderer exists and before the failing load, so the comparison below
    // shows that the load left no half-made texture behind.
    const int textures = testing_support::TestTexture::instances();
    EXPECT_EQ(messageOf([] { engine::RenderableTexture::load("rock.tga", 0, false); }), refused);
    EXPECT_EQ(converter->conversions, 1);
    EXPECT_EQ(testing_support::TestTexture::instances(), textures);
    // The texture loaded earlier is still referenced in this test, but the lookup no longer
    // returns it, and the failed load has not registered one under that name either.
    EXPECT_EQ(engine::RenderableTexture::getTextureByFilename("rock.tga"), nullptr);
}

TEST_F(AssetPipelineTest, RegistrationRefusesWhatItCannotKeep) {
    // A typed null selects the overload that takes a processor; a bare nullptr would fit the one
    // that takes a native extension equally well.
    AssetProcessor* none = nullptr;
    EXPECT_EQ(messageOf([&] { engine::registerAssetProcessor(AssetProcessor::ASSET_TEXTURE, "tga", none); }),
              "No asset processor given for extension \"tga\"");
    // A refused processor is freed rather than lost.
    EXPECT_EQ(messageOf([] {
                  // Ownership passes with the call itself, even when the call throws, so a caller
                  // must not delete the processor after a refusal.
                  engine::registerAssetProcessor(static_cast<AssetProcessor::AssetType>(-1), "tga",
                                                 new CountingConverter("refused"));
              }),
              "Invalid asset type -1");
    EXPECT_EQ(destroyedProcessors(), std::vector<std::string>{"refused"});
}
