#pragma once
// Playing the programs' sound effects. The file is read on the calling thread
// and played from memory by an audio output of its own; nothing is loaded on
// another thread and no process-wide cache of sounds is kept (Qt's sound
// effects keep one, whose loading thread can hang or crash the end of the
// program when a sound is still loading as it ends). Every sound still
// playing is stopped and deleted before the application object goes.
#include <QString>

namespace services {

// Starts playing the WAV file at path and returns at once; several sounds may
// play at the same time. A file that cannot be played, or a computer without
// an audio output, is logged under "mervo.services" and plays nothing.
void play_sound_file(const QString& path);

// Stops and deletes every sound still playing. Runs by itself when the
// application's event loop ends; safe to call any time.
void stop_all_sounds();

// How many sounds play at the moment (tests).
int sounds_playing();

}  // namespace services
