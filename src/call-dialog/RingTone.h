#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

class wxSound;

namespace Veltrano {

// Loops a WAV file until Stop(), the object's end or the end of the process, however the
// process ends.
//
// The toolkit's sound support plays only through the OSS device (/dev/dsp), which a
// desktop without OSS emulation lacks: then a sound player of the system plays the file,
// again and again, in a small ring process of ours. The ring process and the player are
// killed by the kernel when the thread that started them ends (so also on _exit or a
// crash of the program); a player that fails (no sound device) ends the ringing, and the
// ring process that ended is reaped at once (the GUI loop watches it), not left a zombie
// while the dialog stays open.
//
// Used on the GUI thread only.
class RingTone {
public:
    enum class Backend { None, Toolkit, Player };

    // A player: the program's name (looked up on PATH) and the arguments before the file.
    struct Player {
        std::string program;
        std::vector<std::string> args;
    };
    // The players tried, in order: PulseAudio's, PipeWire's, ALSA's, GStreamer's, SoX's.
    static const std::vector<Player>& DefaultPlayers();

    explicit RingTone(const wxString& file, std::vector<Player> players = DefaultPlayers());
    ~RingTone();
    RingTone(const RingTone&) = delete;
    RingTone& operator=(const RingTone&) = delete;

    // The file exists and holds a WAV the toolkit can read.
    bool IsLoaded() const { return m_loaded; }
    // Starts looping; returns how it plays (None: not loaded, or nothing can play it).
    // A second call while ringing changes nothing.
    Backend Play();
    void Stop();
    // The ring process while the player backend rings (0 otherwise).
    pid_t RingProcess() const { return m_ringPid; }
    Backend Playing() const { return m_backend; }

private:
    static bool OssDeviceAvailable();
    // The loop's watch saw the ring process end (and reaped it).
    static void OnRingProcessEnded(pid_t pid, int status, void* self);

    wxString m_file;
    std::vector<Player> m_players;
    std::unique_ptr<wxSound> m_sound;
    bool m_loaded = false;
    Backend m_backend = Backend::None;
    pid_t m_ringPid = 0;
    unsigned int m_ringWatch = 0;  // the loop's watch of the ring process (0: none)
};

}  // namespace Veltrano
