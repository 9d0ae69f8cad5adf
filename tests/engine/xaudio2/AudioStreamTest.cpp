/*
 * Checks how an Ogg Vorbis stream decodes and queues its audio, with a voice that records instead
 * of playing. A test puts an encoded file into a memory file system, starts a stream on it and
 * waits for the worker thread's buffers, then compares them with a separate decoding of the same
 * bytes. The worker stops at three queued buffers until the test hands one back through the
 * callback, so the test sets the pace. The last test leaves the stream class out and drives
 * vorbisfile over an enciphered archive entry.
 */
#include "XA2TestSupport.h"

#include "support/ArchiveWriter.h"
#include "support/ExceptionMessage.h"
#include "support/MemoryFileSystem.h"
#include "support/OggWriter.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include "engine/xaudio2/AudioStreamXA2.h"
#include "engine/xaudio2/OggFileCallbacks.h"

#include "core/src/ArchiveFileSystem.h"
#include "core/src/Cipher.h"
#include "core/src/FileSystem.h"

#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using engine::AudioStreamXA2;
using testing_support::MemoryFileSystem;
using testing_support::MountScope;
using testing_support::OggWriter;
using testing_support::messageOf;
using xa2test::tone;

namespace {

// The frames of one full stereo buffer.
const int STEREO_BUFFER_FRAMES = static_cast<int>(AudioStreamXA2::BUFFER_SIZE / 4);

// A source voice that only records: what was submitted (with a copy of the audio), and
// the order of submits, stops and flushes. The test plays XAudio2's thread by handing
// finished buffers back through the stream's callback.
class RecordingVoice : public IXAudio27SourceVoice {
public:
    // The record's pAudioData points into the stream's own buffer, which may be refilled later, so
    // comparisons use the copy in samples. Its pContext is what finishOldest passes back.
    struct Submission {
        XAUDIO2_BUFFER record;
        std::vector<int16_t> samples;
    };

    // Waits (up to five seconds) until count buffers have been submitted.
    bool waitForSubmissions(size_t count) {
        // The count is a total since the voice was made, not a number of further buffers: after
        // three, waiting for 4 waits for one more. The result is false if the time runs out first,
        // which tests turn into a failure with ASSERT_TRUE.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_submissions.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can walk through it while the worker goes on
    // submitting.
    std::vector<Submission> submissions() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_submissions;
    }
    std::string calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Ends the oldest buffer still queued, as XAudio2's thread would.
    void finishOldest(IXAudio2VoiceCallback* callback) {
        // The context is fetched under the lock, but the callback runs after it is released. If
        // the callback led to a submit on this thread, that would lock the same mutex again and
        // hang. With nothing left to finish, the ASSERT fails the test and returns without a
        // callback.
        void* context;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ASSERT_LT(m_finished, m_submissions.size());
            context = m_submissions[m_finished++].record.pContext;
        }
        callback->OnBufferEnd(context);
    }

    // Copies all AudioBytes, two bytes to a sample, while the pointer is sure to be valid.
    // PlayLength may cover less than that, which is why tests read the result through played.
    HRESULT STDMETHODCALLTYPE SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA*) override {
        Submission submission{*buffer, std::vector<int16_t>(buffer->AudioBytes / 2)};
        memcpy(submission.samples.data(), buffer->pAudioData, buffer->AudioBytes);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_submissions.push_back(submission);
        m_calls += 'S';
        // Wakes waitForSubmissions, which checks the new size again under the lock.
        m_changed.notify_all();
        return S_OK;
    }
    // Stop, flush and start are logged next to the submits, so their order can be compared as one
    // string.
    HRESULT STDMETHODCALLTYPE Stop(UINT32, UINT32) override { return record('T'); }
    HRESULT STDMETHODCALLTYPE FlushSourceBuffers() override { return record('F'); }
    HRESULT STDMETHODCALLTYPE Start(UINT32, UINT32) override { return record('B'); }

    // The rest exists to satisfy the interface. These calls report success and do nothing, and
    // those that should fill in a result leave the caller's variable as it was.
    void STDMETHODCALLTYPE GetVoiceDetails(XAUDIO27_VOICE_DETAILS*) override {}
    HRESULT STDMETHODCALLTYPE SetOutputVoices(const XAUDIO2_VOICE_SENDS*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEffectChain(const XAUDIO2_EFFECT_CHAIN*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableEffect(UINT32, UINT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DisableEffect(UINT32, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetEffectState(UINT32, WINBOOL*) override {}
    HRESULT STDMETHODCALLTYPE SetEffectParameters(UINT32, const void*, UINT32, UINT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetEffectParameters(UINT32, void*, UINT32) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetFilterParameters(const XAUDIO2_FILTER_PARAMETERS*, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetFilterParameters(XAUDIO2_FILTER_PARAMETERS*) override {}
    HRESULT STDMETHODCALLTYPE SetOutputFilterParameters(IXAudio2Voice*, const XAUDIO2_FILTER_PARAMETERS*,
                                                        UINT32) override {
        return S_OK;
    }
    void STDMETHODCALLTYPE GetOutputFilterParameters(IXAudio2Voice*, XAUDIO2_FILTER_PARAMETERS*) override {}
    HRESULT STDMETHODCALLTYPE SetVolume(float, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetVolume(float*) override {}
    HRESULT STDMETHODCALLTYPE SetChannelVolumes(UINT32, const float*, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetChannelVolumes(UINT32, float*) override {}
    HRESULT STDMETHODCALLTYPE SetOutputMatrix(IXAudio2Voice*, UINT32, UINT32, const float*, UINT32) override {
        return S_OK;
    }
    void STDMETHODCALLTYPE GetOutputMatrix(IXAudio2Voice*, UINT32, UINT32, float*) override {}
    void STDMETHODCALLTYPE DestroyVoice() override {}
    HRESULT STDMETHODCALLTYPE Discontinuity() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ExitLoop(UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetState(XAUDIO2_VOICE_STATE*) override {}
    HRESULT STDMETHODCALLTYPE SetFrequencyRatio(float, UINT32) override { return S_OK; }
    void STDMETHODCALLTYPE GetFrequencyRatio(float*) override {}
    HRESULT STDMETHODCALLTYPE SetSourceSampleRate(UINT32) override { return S_OK; }

private:
    // Does not signal m_changed, because the one condition waited for depends on submissions
    // alone.
    HRESULT record(char call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls += call;
        return S_OK;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Submission> m_submissions;
    // Index of the oldest buffer not yet handed back. Finished entries are not erased, so
    // submissions returns the whole history; a flush does not move this index either.
    size_t m_finished = 0;
    // One letter for each call, in order: S for a submit, T for a stop, F for a flush and B for a
    // start.
    std::string m_calls;
};

// A file system over memory files that counts the files left open.
class CountingFileSystem : public core::FileSystem {
public:
    MemoryFileSystem files;
    // Goes up as a file is opened and down as it is destroyed. Tests read it after the stream is
    // gone or has failed to open, when it must be 0.
    int openFiles = 0;

    core::File* openFile(const char* name) override {
        core::File* file = files.openFile(name);
        // A missing file stays null and is not counted. Otherwise the wrapper takes over the file
        // and gets the address of the counter, so this file system must outlive the files it
        // opens.
        return file ? new Counted(file, &openFiles) : nullptr;
    }
    // Streams just read, so creating a file is refused with null.
    core::File* createFile(const char*) override { return nullptr; }
    bool fileExists(const char* name) override { return files.fileExists(name); }
    int fileLength(const char* name) override { return files.fileLength(name); }
    core::FileTime fileDate(const char* name) override { return files.fileDate(name); }

private:
    class Counted : public core::File {
    public:
        Counted(core::File* file, int* count) : m_file(file), m_count(count) { ++*m_count; }
        // The count drops here, and the wrapped file is deleted right after, with the member that
        // owns it.
        ~Counted() override { --*m_count; }
        void read(void* buffer, int count) override { m_file->read(buffer, count); }
        void write(const void* buffer, int count) override { m_file->write(buffer, count); }
        void seek(int position) override { m_file->seek(position); }
        int skip(int delta) override { return m_file->skip(delta); }
        const char* getFilename() override { return m_file->getFilename(); }
        int tell() override { return m_file->tell(); }
        int length() override { return m_file->length(); }

    private:
        std::unique_ptr<core::File> m_file;
        int* m_count;
    };
};

// Streams from counted memory files into a recording voice.
class AudioStreamTest : public testing::Test {
protected:
    void SetUp() override { m_mounts.only({&m_fs}); }

    // Adds an Ogg file of the samples and returns their decoded form.
    std::vector<int16_t> addOgg(const std::string& name, const std::vector<int16_t>& samples, int channels) {
        // Vorbis is lossy, so the samples put in are not the ones that come out. Tests therefore
        // compare the stream with this reference decoding of the same bytes and not with the
        // original tone.
        const std::string bytes = OggWriter::encode(samples, channels, xa2test::RATE);
        m_fs.files.add(name, bytes);
        int decodedChannels = 0;
        return xa2test::decodeOgg(bytes, &decodedChannels);
    }
    // Starts a stream over the voice.
    std::unique_ptr<AudioStreamXA2> start(const char* name, bool loop = true) {
        // The voice is set before start, because the worker may submit its first buffer as soon as
        // it runs.
        std::unique_ptr<AudioStreamXA2> stream(new AudioStreamXA2(name, loop));
        stream->setVoice(&voice);
        stream->start();
        return stream;
    }

    CountingFileSystem m_fs;
    // Streams are locals of the test bodies, so they are destroyed before the voice they submit
    // to.
    RecordingVoice voice;

private:
    // Declared after the file system it mounts, so it is destroyed first and no mount outlives its
    // file system.
    MountScope m_mounts;
};

// Returns an Ogg page with its packet bytes overwritten (its checksum no longer fits).
std::string spoilt(std::string page) {
    // An Ogg page starts with 27 header bytes, the last of which is the number of segments,
    // followed by one length byte for each segment. With 30 segments the packet data starts at
    // byte 57. The cast keeps a count above 127 from turning negative where char is signed.
    for (size_t i = 27 + static_cast<unsigned char>(page[26]); i < page.size(); ++i) {
        page[i] = static_cast<char>(0x55);
    }
    return page;
}

// Counts in frames and converts to samples: first frame 1000 and 500 frames of stereo give samples
// 2000 to 2999. The range must lie within the vector, as nothing checks it.
std::vector<int16_t> slice(const std::vector<int16_t>& samples, int firstFrame, int frames, int channels) {
    return std::vector<int16_t>(samples.begin() + firstFrame * channels,
                                samples.begin() + (firstFrame + frames) * channels);
}

// Keeps the part that the voice is told to play: a PlayLength of 1000 in stereo gives the first
// 2000 samples. What follows in the buffer is not part of the sound.
std::vector<int16_t> played(const RecordingVoice::Submission& submission, int channels) {
    return std::vector<int16_t>(submission.samples.begin(),
                                submission.samples.begin() + submission.record.PlayLength * channels);
}

} // namespace

TEST_F(AudioStreamTest, FilesThatAreNotOggVorbisAreRefusedAndClosed) {
    // A sound file to cut up: the cases below keep, drop or damage single pages of it.
    const std::string ogg = OggWriter::encode(tone(440.0, 0.5, 2), 2, xa2test::RATE);
    // A second link of another serial number whose setup header is spoilt: the first
    // link's headers read, but the file as a whole does not open.
    std::vector<std::string> link = OggWriter::pages(OggWriter::encode(tone(440.0, 0.5, 2), 2, xa2test::RATE, 7));
    // Makes sure that there are pages after the headers, and that index 1 below exists.
    ASSERT_GE(link.size(), 4u);
    link[1] = spoilt(link[1]);
    std::string chained = ogg;
    for (const std::string& page : link) {
        chained += page;
    }
    const std::vector<std::string> pages = OggWriter::pages(ogg);
    // Opening takes two steps with a message each. The first five files fail as the headers of the
    // first link are read; the chained one passes that and fails when the whole file is opened.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"text.ogg", "plain text, not a stream", "Not an Ogg Vorbis file"},
        {"wave.ogg", testing_support::WavWriter::pcm16(tone(440.0, 0.1), 1, xa2test::RATE), "Not an Ogg Vorbis file"},
        {"empty.ogg", "", "Not an Ogg Vorbis file"},
        {"identification.ogg", pages[0], "Not an Ogg Vorbis file"},
        {"setup.ogg", pages[0] + spoilt(pages[1]) + ogg.substr(pages[0].size() + pages[1].size()),
         "Not an Ogg Vorbis file"},
        {"chained.ogg", chained, "Couldn't open Ogg Vorbis file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fs.files.add(c.name, c.bytes);
        EXPECT_EQ(messageOf([&] { AudioStreamXA2 stream(c.name, true); }), c.message);
        // A constructor that throws gets no destructor call, so the file has to be closed on the
        // failure path itself, in both steps.
        EXPECT_EQ(m_fs.openFiles, 0);
    }
    EXPECT_EQ(messageOf([] { AudioStreamXA2 stream("missing.ogg", true); }), "File not found: missing.ogg");
}

TEST_F(AudioStreamTest, AFileWithoutAudioEndsRatherThanRewindingForEver) {
    const std::vector<std::string> pages = OggWriter::pages(OggWriter::encode(tone(440.0, 0.5, 2), 2, xa2test::RATE));
    // The first two pages hold the headers, so this file opens properly but decodes to nothing.
    // The stream loops by default, and a pass that yields no frames has to end it, since the next
    // pass would yield none either.
    m_fs.files.add("silent.ogg", pages[0] + pages[1]);
    std::unique_ptr<AudioStreamXA2> stream = start("silent.ogg");
    // The worker finds the end on its own thread, so this looks every 10 ms, up to 500 times or
    // about five seconds.
    for (int i = 0; i < 500 && !stream->hasEnded(); ++i) {
        Sleep(10);
    }
    EXPECT_TRUE(stream->hasEnded());
    EXPECT_EQ(voice.submissions().size(), 0u);
}

TEST_F(AudioStreamTest, AStreamShorterThanABufferPlaysWholeInEveryBuffer) {
    const std::vector<int16_t> decoded = addOgg("short.ogg", tone(440.0, 1000.0 / xa2test::RATE, 2), 2);
    // 1000 frames of two channels. The check makes sure that encoding kept the exact length, which
    // the PlayLength below relies on.
    ASSERT_EQ(decoded.size(), 2000u);
    std::unique_ptr<AudioStreamXA2> stream = start("short.ogg");
    EXPECT_EQ(stream->getChannels(), 2);
    EXPECT_EQ(stream->getSampleRate(), static_cast<int>(xa2test::RATE));
    ASSERT_TRUE(voice.waitForSubmissions(3));
    // Handing back one of three buffers frees room for one more, hence the wait for a fourth.
    voice.finishOldest(stream->getCallback());
    ASSERT_TRUE(voice.waitForSubmissions(4));
    // Every buffer holds a single pass of 1000 frames, although there is room for more: the end of
    // a pass closes the buffer, and the next pass starts in a new one.
    for (const RecordingVoice::Submission& s : voice.submissions()) {
        EXPECT_EQ(s.record.PlayLength, 1000u);
        // A looping stream never ends: its passes are not marked as ends of the stream,
        // which would start the voice's count of frames played again.
        EXPECT_EQ(s.record.Flags, 0u);
        EXPECT_EQ(played(s, 2), decoded);
    }
    stream->stop();
    stream.reset();
    EXPECT_EQ(m_fs.openFiles, 0);
}

TEST_F(AudioStreamTest, ThePassEndsWithExactlyTheDecodedFramesAndStartsAgain) {
    // One pass fills the first buffer and puts 1000 frames into the second. The third must start
    // again at frame 0, with no frame lost or played twice in between.
    const int frames = STEREO_BUFFER_FRAMES + 1000;
    const std::vector<int16_t> decoded =
        addOgg("long.ogg", tone(440.0, static_cast<double>(frames) / xa2test::RATE, 2), 2);
    // The length goes through a division by the rate and back, so this confirms that no frame was
    // lost to rounding before the exact comparisons.
    ASSERT_EQ(decoded.size(), static_cast<size_t>(2 * frames));
    std::unique_ptr<AudioStreamXA2> stream = start("long.ogg");
    ASSERT_TRUE(voice.waitForSubmissions(3));
    const std::vector<RecordingVoice::Submission> s = voice.submissions();
    EXPECT_EQ(s[0].record.PlayLength, static_cast<UINT32>(STEREO_BUFFER_FRAMES));
    EXPECT_EQ(s[0].record.Flags, 0u);
    EXPECT_EQ(played(s[0], 2), slice(decoded, 0, STEREO_BUFFER_FRAMES, 2));
    EXPECT_EQ(s[1].record.PlayLength, 1000u);
    EXPECT_EQ(s[1].record.Flags, 0u);
    EXPECT_EQ(played(s[1], 2), slice(decoded, STEREO_BUFFER_FRAMES, 1000, 2));
    EXPECT_EQ(played(s[2], 2), slice(decoded, 0, STEREO_BUFFER_FRAMES, 2));
}

// Here the end shows only when a further read returns nothing, at a moment when the new buffer is
// still empty. Submitting it would not be harmless: XAudio2 takes a PlayLength of 0 to mean the
// whole buffer.
TEST_F(AudioStreamTest, AStreamEndingOnABufferBoundarySubmitsNoEmptyBuffer) {
    const std::vector<int16_t> decoded =
        addOgg("exact.ogg", tone(440.0, static_cast<double>(STEREO_BUFFER_FRAMES) / xa2test::RATE, 2), 2);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(2 * STEREO_BUFFER_FRAMES));
    std::unique_ptr<AudioStreamXA2> stream = start("exact.ogg");
    ASSERT_TRUE(voice.waitForSubmissions(3));
    // Two buffers handed back bring the total from three to five, so several passes over the
    // boundary are checked and not just the first.
    voice.finishOldest(stream->getCallback());
    voice.finishOldest(stream->getCallback());
    ASSERT_TRUE(voice.waitForSubmissions(5));
    for (const RecordingVoice::Submission& s : voice.submissions()) {
        EXPECT_EQ(s.record.PlayLength, static_cast<UINT32>(STEREO_BUFFER_FRAMES));
        EXPECT_EQ(played(s, 2), decoded);
    }
}

TEST_F(AudioStreamTest, StoppingWithThreeBuffersQueuedEndsTheWorkerAndSubmitsNothingMore) {
    addOgg("music.ogg", tone(440.0, 3.0, 2), 2);
    std::unique_ptr<AudioStreamXA2> stream = start("music.ogg");
    ASSERT_TRUE(voice.waitForSubmissions(3));
    stream->stop();
    // Three submits, then stop before flush: XAudio2 does not remove the buffer being played while
    // the voice is running. No B appears, as the stream leaves starting the voice to its owner.
    EXPECT_EQ(voice.calls(), "SSSTF");
    // Buffers that XAudio2 hands back after the stop start no more decoding.
    voice.finishOldest(stream->getCallback());
    // A second stop, and the destructor after it, must add nothing to the log.
    stream->stop();
    stream.reset();
    EXPECT_EQ(voice.calls(), "SSSTF");
    EXPECT_EQ(m_fs.openFiles, 0);
}

TEST_F(AudioStreamTest, AHoleInTheStreamIsSkippedNotARestart) {
    const int frames = 2 * STEREO_BUFFER_FRAMES;
    const std::string whole = OggWriter::encode(tone(440.0, static_cast<double>(frames) / xa2test::RATE, 2), 2,
                                                xa2test::RATE);
    const std::vector<std::string> pages = OggWriter::pages(whole);
    // With 8 pages the one left out is page 4, well past the headers, so the file still opens and
    // what it loses is audio.
    ASSERT_GE(pages.size(), 8u);
    std::string holed;
    // Drops the middle page. vorbisfile reports the gap as OV_HOLE, a negative result, which must
    // not be treated like the 0 that means the end.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i != pages.size() / 2) {
            holed += pages[i];
        }
    }
    m_fs.files.add("holed.ogg", holed);
    std::unique_ptr<AudioStreamXA2> stream = start("holed.ogg");
    ASSERT_TRUE(voice.waitForSubmissions(3));
    // The first pass runs to the end of the file (less the lost page), not to the hole.
    UINT32 firstPass = 0;
    // Adds up buffers to the first one that is not full, as that one ends the pass. A full buffer
    // followed by one of 20000 frames would give STEREO_BUFFER_FRAMES + 20000.
    for (const RecordingVoice::Submission& s : voice.submissions()) {
        firstPass += s.record.PlayLength;
        if (s.record.PlayLength < static_cast<UINT32>(STEREO_BUFFER_FRAMES)) {
            break;
        }
    }
    // A restart at the hole would give about half of the frames, well below the 80 percent asked
    // for. The upper limit shows that the page was really lost.
    EXPECT_GT(firstPass, static_cast<UINT32>(frames * 8 / 10));
    EXPECT_LT(firstPass, static_cast<UINT32>(frames));
}

TEST_F(AudioStreamTest, MonoStreamsKeepTheirOneChannel) {
    const std::vector<int16_t> decoded = addOgg("mono.ogg", tone(440.0, 0.1), 1);
    std::unique_ptr<AudioStreamXA2> stream = start("mono.ogg");
    EXPECT_EQ(stream->getChannels(), 1);
    ASSERT_TRUE(voice.waitForSubmissions(1));
    const RecordingVoice::Submission s = voice.submissions()[0];
    // With one channel a frame is a single sample, so the two counts can be compared directly.
    EXPECT_EQ(s.record.PlayLength, decoded.size());
    EXPECT_EQ(played(s, 1), decoded);
}

// No buffer is handed back in this test, yet hasEnded becomes true: it tells that decoding is
// over, not that the voice has played everything.
TEST_F(AudioStreamTest, AStreamThatDoesNotLoopEndsAfterItsLastBuffer) {
    addOgg("once.ogg", tone(440.0, 0.1, 2), 2);
    std::unique_ptr<AudioStreamXA2> stream = start("once.ogg", false);
    ASSERT_TRUE(voice.waitForSubmissions(1));
    for (int i = 0; i < 500 && !stream->hasEnded(); ++i) {
        Sleep(10);
    }
    EXPECT_TRUE(stream->hasEnded());
    ASSERT_EQ(voice.submissions().size(), 1u);
    // The flag tells the voice that no more audio follows, in contrast to the 0 that looping
    // streams submit.
    EXPECT_EQ(voice.submissions()[0].record.Flags, static_cast<UINT32>(XAUDIO2_END_OF_STREAM));
    stream->stop();
}


// vorbisfile looks at a stream's end as it opens it and then comes back: an enciphered
// entry of the archive is then deciphered whole once, rather than its keystream being run
// to the end and the entry deciphered whole again on the way back.
TEST(AudioStreamArchiveTest, AnEncipheredStreamIsDecipheredOnceAsItOpens) {
    // Sixteen seconds of stereo noise. Noise compresses badly, which makes the file large enough
    // for the size check below.
    std::vector<int16_t> noise(static_cast<size_t>(xa2test::RATE) * 2 * 16);
    uint32_t state = 12345;
    for (int16_t& sample : noise) {
        // Unsigned arithmetic wraps at 32 bits by definition, and the fixed start value gives the
        // same noise in every run. The upper half is used because the low bits of such a generator
        // repeat after few steps.
        state = state * 1664525u + 1013904223u;
        sample = static_cast<int16_t>(state >> 16);
    }
    const std::string ogg = OggWriter::encode(noise, 2, xa2test::RATE);
    // vorbisfile looks at the last 64 KB; what it skips on the way is far more than an
    // entry's reader may skip ahead before the entry is deciphered whole.
    ASSERT_GT(ogg.size(), 256u * 1024u);
    const char key[] = "stream key";
    std::string stored(ogg.size(), 0);
    // The key length of 10 leaves out the terminating zero of the array; setKey below has to be
    // given the same length to match.
    core::encrypt(ogg.data(), &stored[0], static_cast<int>(ogg.size()), key, 10);
    // Declared before the archive, so the archive is destroyed first and the directory is still
    // there while it is in use.
    testing_support::TempDir dir;
    const uint32_t size = static_cast<uint32_t>(ogg.size());
    dir.write("a.daf", testing_support::ArchiveWriter::build(
                           {{testing_support::ArchiveWriter::fnv1a("music.ogg"),
                             testing_support::ArchiveWriter::dataOffset(1), size, size,
                             core::ArchiveFileSystem::FLAG_ENCIPHERED}},
                           stored));
    core::ArchiveFileSystem archive((dir / "a.daf").c_str());
    archive.setKey(key, 10);

    // Opened as the stream opens its file.
    core::ArchiveFile* file = static_cast<core::ArchiveFile*>(archive.openFile("music.ogg"));
    // The struct is filled by position, in the order read, seek, close, tell.
    const ov_callbacks callbacks = {engine::oggReadProc, engine::oggSeekProc, engine::oggCloseProc,
                                    engine::oggTellProc};
    OggVorbis_File stream;
    // Reads just the headers at the start. The seeks to the end and back happen in ov_test_open,
    // so the cost measured below covers both steps.
    ASSERT_EQ(ov_test_callbacks(file, &stream, nullptr, 0, callbacks), 0);
    ASSERT_EQ(ov_test_open(&stream), 0);
    EXPECT_EQ(ov_info(&stream, -1)->channels, 2);
    // ov_pcm_total counts frames, and noise holds two samples for each.
    EXPECT_EQ(ov_pcm_total(&stream, -1), static_cast<ogg_int64_t>(noise.size() / 2));
    // Keystream bytes per byte of the entry: 1.0 means that each byte was deciphered once. The
    // limit of 1.1 leaves room for the little read from the start before the entry is deciphered
    // whole, while a second full run would bring the ratio to about 2.
    const double deciphered = static_cast<double>(file->keystreamBytes()) / static_cast<double>(ogg.size());
    EXPECT_GE(deciphered, 1.0);
    EXPECT_LT(deciphered, 1.1) << file->keystreamBytes() << " bytes of keystream for an entry of " << ogg.size();
    ov_clear(&stream);  // closes the file
}
