#pragma once

#include "XAudio2Api.h"

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>

namespace core {
class File;
}

namespace engine {

// Plays an Ogg Vorbis file through one source voice without decoding it whole: a worker
// thread decodes into three 128 KB buffers that circulate between it and the voice
// (XAudio2's thread hands finished buffers back through the voice callback). Audio is
// 16-bit PCM with the file's channels interleaved.
//
// Threads: the main thread constructs, starts, stops and destroys; the worker decodes
// and submits; XAudio2's thread returns buffers. The free list and the running flag are
// guarded by one lock, submitting by another, so that nothing is submitted once stop
// has begun.
class AudioStreamXA2 {
public:
    static const int BUFFER_COUNT = 3;
    static const UINT32 BUFFER_SIZE = 0x20000;

    // Opens and checks the file through the virtual file system (its errors pass out).
    // Throws core::Exception "Not an Ogg Vorbis file", "Couldn't open Ogg Vorbis file",
    // "Unsupported Ogg Vorbis format in %s" (channels or rate), and Exception_XA2Error "CreateEvent";
    // the file is closed again whenever construction fails.
    AudioStreamXA2(const char* path, bool loop);
    // Stops the worker if it runs, then frees the buffers and closes the file.
    ~AudioStreamXA2();
    AudioStreamXA2(const AudioStreamXA2&) = delete;
    AudioStreamXA2& operator=(const AudioStreamXA2&) = delete;

    // Returns the file's sample rate and channel count.
    int getSampleRate() const { return m_sampleRate; }
    int getChannels() const { return m_channels; }
    // Returns the callback that the voice must be made with.
    IXAudio2VoiceCallback* getCallback() { return &m_callback; }
    // Sets the voice the worker submits to (before start).
    void setVoice(IXAudio27SourceVoice* voice) { m_voice = voice; }

    // Starts the worker once (nothing while it runs); throws Exception_XA2Error
    // "_beginthreadex".
    void start();
    // Stops and flushes the voice and waits until the worker has ended (nothing when no
    // worker was started).
    void stop();
    // Returns whether a stream that does not loop has submitted its last buffer.
    bool hasEnded();

    // Returns the number of buffers the worker has submitted, for tests.
    int getSubmittedCount();

private:
    // One of the circulating buffers: its pristine record (pContext points back here)
    // and its audio block.
    struct Buffer {
        XAUDIO2_BUFFER record;
        std::unique_ptr<uint8_t[]> data;
    };

    // Forwards finished buffers to the stream.
    class Callback : public IXAudio2VoiceCallback {
    public:
        explicit Callback(AudioStreamXA2* stream) : m_stream(stream) {}
        void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32) override {}
        void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
        void STDMETHODCALLTYPE OnStreamEnd() override {}
        void STDMETHODCALLTYPE OnBufferStart(void*) override {}
        void STDMETHODCALLTYPE OnBufferEnd(void* context) override;
        void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
        void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}

    private:
        AudioStreamXA2* m_stream;
    };

    // The worker's entry point and loop.
    static unsigned __stdcall threadEntry(void* stream);
    void threadProc();
    // Decodes into a copy of a buffer's record until it is full or the stream ends
    // (returns true then, with the record cut to the whole frames filled).
    bool fillBuffer(XAUDIO2_BUFFER& record);
    // Puts a finished buffer back on the free list (XAudio2's thread).
    void returnBuffer(const Buffer* buffer);
    // Releases the events and the file (construction's failure path and the destructor).
    void releaseResources();

    // Buffer indices that the worker may fill, most recently returned last.
    int m_free[BUFFER_COUNT];
    int m_freeCount;
    OggVorbis_File m_ogg;
    bool m_oggOpen;
    IXAudio27SourceVoice* m_voice;
    HANDLE m_workEvent;
    HANDLE m_stopEvent;
    HANDLE m_exitedEvent;
    bool m_loop;
    DWORD m_runningId;
    HANDLE m_thread;
    bool m_ended;
    int m_submitted;
    int m_sampleRate;
    int m_channels;
    // The bytes a buffer holds: the buffer size cut to whole frames.
    UINT32 m_capacity;
    Buffer m_buffers[BUFFER_COUNT];
    CRITICAL_SECTION m_lock;
    CRITICAL_SECTION m_submitLock;
    Callback m_callback;
};

} // namespace engine
