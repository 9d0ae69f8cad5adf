/*
 * Each factory allocates a new silent object with plain new, so failed allocation throws instead
 * of returning null.
 */
#include "AudioEngineNull.h"

namespace engine {

AudioWorld* AudioEngineNull::createWorld() { return new AudioWorldNull(); }

AudioListener* AudioEngineNull::createListener() { return new AudioListenerNull(); }

Sample* AudioEngineNull::createSample() { return new SampleNull(); }

SoundSource* AudioWorldNull::createSoundSource() { return new SoundSourceNull(); }

} // namespace engine
