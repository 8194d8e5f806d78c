#pragma once
// The audio library calls the program makes, on our own decoder and mixer.
// Call them from the user-interface thread.

#include <cstdint>

using HSTREAM = uint32_t;

// The file name passed to BASS_StreamCreateFile is UTF-16 (char16_t); without it, UTF-8.
constexpr uint32_t BASS_UNICODE = 0x80000000u;
// The stream releases itself once it has played to its end (or is stopped).
constexpr uint32_t BASS_STREAM_AUTOFREE = 0x40000u;

// Opens the output: device -1 is the system's default (the only one offered), at the
// given rate (44100 is the mixer's). The window and class arguments are not needed
// here. False when the output cannot start or is already open.
bool BASS_Init(int device, uint32_t freq, uint32_t flags, void* win, const void* clsid);

// A stopped stream over the whole file, or 0 when the output is not open, the file
// cannot be opened or decoded, or a part of a file or a memory block is asked for.
HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags);

// Starts the stream and returns at once; with restart false a playing stream goes on
// where it is. False for a handle that is gone.
bool BASS_ChannelPlay(uint32_t handle, bool restart);

// Silences the stream. False, and nothing else, for a handle that is gone.
bool BASS_ChannelStop(uint32_t handle);

// Releases the stream. False, and nothing else, for a handle that is gone.
bool BASS_StreamFree(HSTREAM handle);

// Stops and releases every stream and closes the output; harmless when not open.
bool BASS_Free();
