/*
 * Plays alarm sounds through BASS. InitAudio opens the default device, and PlayAlarmSound starts a
 * self-freeing stream per call, falling back to the system player. FreeAudio stops the newest
 * stream and closes BASS.
 */
#include "detector/AlarmSound.h"

#include "platform/audio/Bass.h"
#include "platform/audio/SystemSound.h"

#include <QFileInfo>

bool TAlarmSound::InitAudio()
{
    return BASS_Init(-1, 44100, 0, AudioWindowHandle(), nullptr);
}

void TAlarmSound::PlayAlarmSound(const QString& FileName)
{
    // isFile follows links and refuses folders.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return;
    Channel = BASS_StreamCreateFile(false, FileName.utf16(), 0, 0, BASS_UNICODE | BASS_STREAM_AUTOFREE);
    if (Channel != 0)
        BASS_ChannelPlay(Channel, false);
    else
        audio::PlaySystemSound(FileName);
}

void TAlarmSound::FreeAudio()
{
    if (Channel != 0) {
        BASS_ChannelStop(Channel);
        BASS_StreamFree(Channel);
        Channel = 0;
    }
    BASS_Free();
}
