#pragma once
// The system's sound player as the fallback for a sound the mixer cannot play:
// "paplay", else "aplay", found on PATH and started without a shell.

#include <QString>

namespace audio
{

// Starts the player on the file and returns at once; a player still running from the
// previous call is stopped first, so one sound plays at a time. Nothing is reported:
// a missing player or a failed start is silence.
void PlaySystemSound(const QString& fileName);

// Stops the player if it is still running.
void StopSystemSound();

} // namespace audio
