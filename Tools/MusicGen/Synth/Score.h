#pragma once
// A score: the text form of one piece of the game's music or one sound effect, read from JSON
// with comments. Every time is in 16th-note steps of the score's tempo.
//
//   {
//       "tempo": 124, "sampleRate": 44100, "channels": 2, "bars": 8, "beatsPerBar": 4, "seed": 7,
//       "tracks": [
//           { "instrument": "kick", "band": 0, "steps": "x... x... x... x...", "gain": 0.9 },
//           { "instrument": "bass", "band": 1, "notes": ["G2:4 r:2 G2:2@0.6 ~:2 Bb2:6"],
//             "pan": -0.2, "lowPass": 900, "delay": { "steps": 3, "feedback": 0.3, "mix": 0.25 } } ]
//   }
//
// "steps" is a pattern, one character a step: '.' rests, 'x' hits at full velocity, a digit 1-9
// hits at velocity digit / 9; spaces and '|' only separate. It plays its track's "note" (C4 by
// default) for "length" steps (1 by default). "notes" is a note line (one string, or several
// read one after the other): tokens NOTE[:STEPS][@VELOCITY] with NOTE a name such as C4, F#3 or
// Bb2 (octave -1 to 9), "r" for a rest and "~" for a tie lengthening the note before it; a
// token lasts one step unless it says otherwise. Patterns and note lines repeat until the piece
// ends. "band" is the spectrum band the track feeds (the levels' reactors read it), 0 to 7. A key
// the form does not name is an error, not ignored.
#include <cstdint>
#include <string>
#include <vector>

namespace musicgen
{
enum class Instrument
{
    kKick,
    kSnare,
    kClosedHat,
    kBass,
    kLead,
    kPad,
    kBlip,
    kSweep,
    kNoise,
};

// The name a score gives the instrument ("kick", "snare", "hat", "bass", "lead", "pad", "blip",
// "sweep", "noise").
const char* InstrumentName(Instrument instrument);

struct Note
{
    int64_t startStep = 0;
    int64_t steps = 1; // how long the note is held
    int midi = 60;     // A4 is 69
    double velocity = 1.0;
};

struct Track
{
    Instrument instrument = Instrument::kKick;
    int band = 0;
    std::vector<Note> notes; // one pass of the pattern or line, in start order
    int64_t loopSteps = 0;   // the length of that pass: it repeats from there
    double gain = 1.0;
    double pan = 0.0;       // -1 left to 1 right
    double lowPassHz = 0;   // 0: no track low-pass
    int sweepToMidi = -1;   // a sweep's last pitch; -1: an octave above its note
    int64_t delaySteps = 0; // 0: no delay
    double delayFeedback = 0;
    double delayMix = 0;
};

struct Score
{
    double tempo = 120;
    int sampleRate = 44100;
    int channels = 2;
    double bars = 1;
    int beatsPerBar = 4;
    uint32_t seed = 1;
    std::vector<Track> tracks;
};

// Reads a score; false with `problem` as "<fileName>:<line>: <what is wrong>".
bool ParseScore(const std::string& text, const std::string& fileName, Score& score, std::string& problem);

// The MIDI number of a note name ("A4" is 69, "C-1" is 0); -1 when the name is not a note.
int ParseNoteName(const std::string& name);
} // namespace musicgen
