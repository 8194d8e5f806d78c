#pragma once
// The main window's alarm sound: TAppForm inherits it, so Channel, InitAudio,
// PlayAlarmSound and FreeAudio keep the names the rest of the program uses.

#include <QString>

#include <cstdint>

class TAlarmSound
{
public:
    TAlarmSound() = default;
    virtual ~TAlarmSound() = default;
    TAlarmSound(const TAlarmSound&) = delete;
    TAlarmSound& operator=(const TAlarmSound&) = delete;

protected:
    // Opens the default output at 44100 Hz; false when it cannot start.
    bool InitAudio();
    // Starts one more copy of the sound over those still playing. A missing file is
    // silence; a file the output cannot play, or an output that is not open, goes to
    // the system's sound player.
    void PlayAlarmSound(const QString& FileName);
    // Stops every copy and closes the output; harmless when nothing is open.
    void FreeAudio();

    // The window handle handed to the output; the main window overrides it.
    virtual void* AudioWindowHandle() const { return nullptr; }

    // The stream started last, 0 when none.
    uint32_t Channel = 0;
};
