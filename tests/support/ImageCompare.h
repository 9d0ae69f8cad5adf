#pragma once

// Comparing rendered frames with reference images.
//
// A renderer test draws a small scene, reads the pixels back into a core::Image and
// checks it with matchesReference(image, "name"), which loads the reference PNG
// "name.png" from the test folder's references/ directory (the folder's CMake gives it
// as ZORVA_TEST_REFERENCES, and the failure folder as ZORVA_IMAGE_FAILURES). Two images
// match when no more than `pixels` pixels differ by more than `channel` in any of red,
// green, blue or alpha, so rasteriser rounding passes but a wrong pass does not. A
// failed comparison writes NAME-actual.png and NAME-diff.png (the per-channel difference,
// times four, opaque) into the failure folder beside the build, for a person to look at.
//
// Remaking the references: run the tests with ZORVA_REMAKE_REFERENCES=1 in the
// environment (for example `ZORVA_REMAKE_REFERENCES=1 ./test.sh -R GLFrame`); every
// comparison then writes its actual image over the reference and passes. Look at each
// new PNG before committing it.

#include "support/Pixels.h"

#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/Image.h"
#include "core/src/StdFileSystem.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace testing_support {

// How far an image may be from its reference.
struct ImageTolerance {
    int channel = 4;  // the largest difference of one channel that still counts as equal
    int pixels = 0;   // how many pixels may differ by more
};

// Returns whether the references are being remade rather than compared.
inline bool remakingReferences() {
    const char* value = getenv("ZORVA_REMAKE_REFERENCES");
    return value && *value && std::string(value) != "0";
}

// Returns an image read from a host file, or a 0 by 0 image when there is none.
inline core::Image readHostImage(const std::string& path) {
    core::StdFileSystem files;
    core::mount(&files, 0);
    core::Image image;
    try {
        if (files.fileExists(path.c_str())) {
            image.load(path.c_str());
        }
    } catch (const core::Exception&) {
        image = core::Image();
    }
    core::unmount(&files);
    return image;
}

// Returns the per-channel difference of two images of one size, times four, opaque.
inline core::Image differenceImage(const core::Image& a, const core::Image& b) {
    core::Image diff(a.getWidth(), a.getHeight());
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            uint8_t pa[4], pb[4], out[4];
            a.getPixel(x, y, pa);
            b.getPixel(x, y, pb);
            for (int c = 0; c < 3; ++c) {
                const int d = 4 * std::abs(pa[c] - pb[c]) + 2 * std::abs(pa[3] - pb[3]);
                out[c] = static_cast<uint8_t>(d > 255 ? 255 : d);
            }
            out[3] = 255;
            diff.setPixel(x, y, out);
        }
    }
    return diff;
}

// Compares an image with an expected one (another renderer's frame, say), which it
// never remakes; a failure writes NAME-actual.png and NAME-diff.png. referencePath
// names where the expected image came from, for the messages.
inline testing::AssertionResult matchesImage(const core::Image& actual, const core::Image& expected,
                                             const std::string& name, ImageTolerance tolerance = ImageTolerance(),
                                             const std::string& referencePath = "the expected image") {
    const std::string failures = ZORVA_IMAGE_FAILURES;
    CreateDirectoryA(failures.c_str(), nullptr);
    const std::string actualPath = failures + "/" + name + "-actual.png";
    const std::string diffPath = failures + "/" + name + "-diff.png";
    if (expected.getWidth() != actual.getWidth() || expected.getHeight() != actual.getHeight()) {
        actual.save(actualPath.c_str(), true);
        return testing::AssertionFailure() << "the reference " << referencePath << " is " << expected.getWidth() << "x"
                                           << expected.getHeight() << ", the image " << actual.getWidth() << "x"
                                           << actual.getHeight() << " (written to " << actualPath << ")";
    }
    int differing = 0;
    int worst = 0;
    int firstX = -1;
    int firstY = -1;
    for (int y = 0; y < actual.getHeight(); ++y) {
        for (int x = 0; x < actual.getWidth(); ++x) {
            uint8_t pa[4], pe[4];
            actual.getPixel(x, y, pa);
            expected.getPixel(x, y, pe);
            int largest = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(pa[c] - pe[c]);
                largest = d > largest ? d : largest;
            }
            worst = largest > worst ? largest : worst;
            if (largest > tolerance.channel) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    if (differing <= tolerance.pixels) {
        return testing::AssertionSuccess();
    }
    actual.save(actualPath.c_str(), true);
    differenceImage(actual, expected).save(diffPath.c_str(), false);
    uint8_t pa[4], pe[4];
    actual.getPixel(firstX, firstY, pa);
    expected.getPixel(firstX, firstY, pe);
    std::ostringstream first;
    first << "first at (" << firstX << ", " << firstY << "): " << int(pa[0]) << " " << int(pa[1]) << " " << int(pa[2])
          << " " << int(pa[3]) << " instead of " << int(pe[0]) << " " << int(pe[1]) << " " << int(pe[2]) << " "
          << int(pe[3]);
    return testing::AssertionFailure() << differing << " pixels of " << name << " differ by more than "
                                       << tolerance.channel << " (at most " << tolerance.pixels
                                       << " may; the largest difference is " << worst << "), " << first.str()
                                       << "; see " << actualPath << " and " << diffPath;
}

// Compares an image with the reference of a name (see the top of this file).
inline testing::AssertionResult matchesReference(const core::Image& actual, const std::string& name,
                                                 ImageTolerance tolerance = ImageTolerance()) {
    const std::string referencePath = std::string(ZORVA_TEST_REFERENCES) + "/" + name + ".png";
    if (remakingReferences()) {
        actual.save(referencePath.c_str(), true);
        return testing::AssertionSuccess() << "remade " << referencePath;
    }
    return matchesImage(actual, readHostImage(referencePath), name, tolerance, referencePath);
}

} // namespace testing_support
