#include "AudioStreamXA2.h"

#include "Exception_XA2Error.h"
#include "OggFileCallbacks.h"

#include "core/src/DebugPrint.h"
#include "core/src/Exception.h"
#include "core/src/FileSystem.h"
#include "core/src/System.h"

#include <process.h>

#include <cstring>

namespace engine {

namespace {

const int BYTES_PER_SAMPLE = 2;
// ov_read's word-size and signedness arguments: 16-bit signed little-endian samples.
const int OV_LITTLE_ENDIAN = 0;
const int OV_WORD_SIZE = 2;
const int OV_SIGNED = 1;

const ov_callbacks fileCallbacks = {oggReadProc, oggSeekProc, oggCloseProc, oggTellProc};

// Holds a critical section for a scope.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~Lock() { LeaveCriticalSection(&m_section); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

} // namespace

AudioStreamXA2::AudioStreamXA2(const char* name, bool loop)
    : m_freeCount(0), m_oggOpen(false), m_voice(nullptr), m_workEvent(nullptr), m_stopEvent(nullptr),
      m_exitedEvent(nullptr), m_loop(loop), m_runningId(0), m_thread(nullptr), m_ended(false), m_submitted(0),
      m_sampleRate(0), m_channels(0), m_capacity(0), m_callback(this) {
    memset(&m_ogg, 0, sizeof(m_ogg));
    const char* path = name ? name : "";
    core::File* file = core::openFile(path);
    // vorbisfile closes the file only once it has opened it: on a failed open the file
    // is still ours.
    if (ov_test_callbacks(file, &m_ogg, nullptr, 0, fileCallbacks) < 0) {
        delete file;
        throw core::Exception("Not an Ogg Vorbis file");
    }
    if (ov_test_open(&m_ogg) < 0) {
        delete file;
        throw core::Exception("Couldn't open Ogg Vorbis file");
    }
    m_oggOpen = true;
    try {
        const vorbis_info* info = ov_info(&m_ogg, -1);
        if (!info || info->channels < 1 || info->channels > XAUDIO2_MAX_AUDIO_CHANNELS ||
            info->rate < XAUDIO2_MIN_SAMPLE_RATE || info->rate > XAUDIO2_MAX_SAMPLE_RATE) {
            throw core::Exception("Unsupported Ogg Vorbis format in %s", path);
        }
        m_sampleRate = static_cast<int>(info->rate);
        m_channels = info->channels;
        const UINT32 frameBytes = static_cast<UINT32>(m_channels * BYTES_PER_SAMPLE);
        m_capacity = BUFFER_SIZE - BUFFER_SIZE % frameBytes;

        m_workEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        m_exitedEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (!m_workEvent || !m_stopEvent || !m_exitedEvent) {
            throw Exception_XA2Error("CreateEvent");
        }
        for (Buffer& buffer : m_buffers) {
            buffer.data.reset(new uint8_t[BUFFER_SIZE]);
            memset(&buffer.record, 0, sizeof(buffer.record));
            buffer.record.AudioBytes = m_capacity;
            buffer.record.pAudioData = buffer.data.get();
            buffer.record.pContext = &buffer;
        }
    } catch (...) {
        releaseResources();
        throw;
    }
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_submitLock);
}

AudioStreamXA2::~AudioStreamXA2() {
    stop();
    releaseResources();
    DeleteCriticalSection(&m_submitLock);
    DeleteCriticalSection(&m_lock);
}

void AudioStreamXA2::releaseResources() {
    if (m_oggOpen) {
        // Closes the file through the close callback.
        ov_clear(&m_ogg);
        m_oggOpen = false;
    }
    HANDLE* events[] = {&m_workEvent, &m_stopEvent, &m_exitedEvent};
    for (HANDLE* event : events) {
        if (*event) {
            CloseHandle(*event);
            *event = nullptr;
        }
    }
}

void AudioStreamXA2::start() {
    {
        Lock lock(m_lock);
        if (m_runningId != 0) {
            return;
        }
        m_freeCount = 0;
        for (int i = 0; i < BUFFER_COUNT; ++i) {
            m_free[m_freeCount++] = i;
        }
        m_ended = false;
    }
    SetEvent(m_workEvent);
    // The worker starts only once its running id is set: it submits nothing without one.
    unsigned threadId = 0;
    const uintptr_t thread = _beginthreadex(nullptr, core::WORKER_STACK_RESERVE, threadEntry, this,
                                           CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &threadId);
    if (thread == 0) {
        ResetEvent(m_workEvent);
        throw Exception_XA2Error("_beginthreadex");
    }
    {
        Lock lock(m_lock);
        m_thread = reinterpret_cast<HANDLE>(thread);
        m_runningId = threadId;
    }
    ResumeThread(m_thread);
}

void AudioStreamXA2::stop() {
    {
        // Under both locks: once the flag is clear the worker submits nothing more and
        // finished buffers are no longer taken back.
        Lock submitting(m_submitLock);
        Lock lock(m_lock);
        if (m_runningId == 0) {
            return;
        }
        m_runningId = 0;
    }
    if (m_voice) {
        m_voice->Stop(0, XAUDIO2_COMMIT_NOW);
        m_voice->FlushSourceBuffers();
    }
    SetEvent(m_stopEvent);
    WaitForSingleObject(m_exitedEvent, INFINITE);
    // The worker may have signalled its end before it was asked to stop.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
}

bool AudioStreamXA2::hasEnded() {
    Lock lock(m_lock);
    return m_ended;
}

int AudioStreamXA2::getSubmittedCount() {
    Lock lock(m_submitLock);
    return m_submitted;
}

void STDMETHODCALLTYPE AudioStreamXA2::Callback::OnBufferEnd(void* context) {
    if (context) {
        m_stream->returnBuffer(static_cast<const Buffer*>(context));
    }
}

void AudioStreamXA2::returnBuffer(const Buffer* buffer) {
    {
        Lock lock(m_lock);
        if (m_runningId == 0 || m_freeCount >= BUFFER_COUNT) {
            return;
        }
        m_free[m_freeCount++] = static_cast<int>(buffer - m_buffers);
    }
    SetEvent(m_workEvent);
}

unsigned __stdcall AudioStreamXA2::threadEntry(void* stream) {
    static_cast<AudioStreamXA2*>(stream)->threadProc();
    return 0;
}

void AudioStreamXA2::threadProc() {
    const HANDLE events[2] = {m_stopEvent, m_workEvent};
    // Whether anything was decoded since the stream last started from its beginning: a
    // file that yields nothing would otherwise be rewound for ever.
    bool decodedThisPass = false;
    bool last = false;
    while (!last) {
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
            break;
        }
        int index;
        {
            Lock lock(m_lock);
            if (m_freeCount == 0) {
                ResetEvent(m_workEvent);
                continue;
            }
            index = m_free[--m_freeCount];
        }
        XAUDIO2_BUFFER record = m_buffers[index].record;
        for (;;) {
            const bool ended = fillBuffer(record);
            if (record.PlayLength > 0) {
                decodedThisPass = true;
            }
            if (!ended) {
                break;
            }
            if (!m_loop || !decodedThisPass) {
                // Only the stream's real end is marked: the voice counts its frames
                // played from the last marked end, and a looping stream's position
                // runs on over its passes.
                record.Flags = XAUDIO2_END_OF_STREAM;
                last = true;
                break;
            }
            ov_raw_seek(&m_ogg, 0);
            decodedThisPass = false;
            if (record.PlayLength > 0) {
                break;
            }
            // The pass ended exactly on a buffer boundary: this buffer starts the next
            // pass instead of playing as empty (a length of 0 plays the whole buffer).
            record = m_buffers[index].record;
        }
        if (record.PlayLength == 0) {
            // Nothing left to play in it; the buffer stays with the worker.
            continue;
        }
        Lock submitting(m_submitLock);
        if (m_runningId == 0) {
            break;
        }
        if (SUCCEEDED(m_voice->SubmitSourceBuffer(&record, nullptr))) {
            ++m_submitted;
        }
    }
    {
        Lock lock(m_lock);
        m_ended = last;
    }
    SetEvent(m_exitedEvent);
}

bool AudioStreamXA2::fillBuffer(XAUDIO2_BUFFER& record) {
    uint8_t* data = const_cast<uint8_t*>(record.pAudioData);
    UINT32 filled = 0;
    bool ended = false;
    while (filled < m_capacity) {
        int bitstream = 0;
        const long result = ov_read(&m_ogg, reinterpret_cast<char*>(data + filled), static_cast<int>(m_capacity - filled),
                                    OV_LITTLE_ENDIAN, OV_WORD_SIZE, OV_SIGNED, &bitstream);
        if (result == OV_HOLE) {
            // A gap in the data (a lost page): decoding goes on after it.
            debugPrint("AudioStreamXA2: hole in the data, skipped\n");
            continue;
        }
        if (result <= 0) {
            if (result < 0) {
                debugPrint("AudioStreamXA2: error while reading (%ld)\n", result);
            }
            ended = true;
            break;
        }
        filled += static_cast<UINT32>(result);
    }
    const UINT32 frameBytes = static_cast<UINT32>(m_channels * BYTES_PER_SAMPLE);
    record.AudioBytes = filled - filled % frameBytes;
    record.PlayLength = filled / frameBytes;
    return ended;
}

} // namespace engine
