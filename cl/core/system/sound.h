// Sound: the desktop's player of sound files and its default beep. The core
// declares the service; the platform layer implements it:
// platform/x11/sound_x11.cpp (paplay, else aplay), platform/fake/sound_fake.h.
#pragma once

#include <string>

namespace cl::platform {

class Sound {
public:
    virtual ~Sound() = default;
    // Starts playing the file and returns without waiting; false when it
    // cannot be played (missing, not a wave file, no player).
    virtual bool play_file(const std::string& path) = 0;
    // The desktop's default beep.
    virtual void beep() = 0;
};

// The service in use: the system's unless a test set another.
Sound& sound();
void set_sound(Sound* s);  // the caller keeps it alive; nullptr: the system's
void set_system_sound(Sound* s);

}  // namespace cl::platform
