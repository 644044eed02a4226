#include "Tools/MusicGen/Synth/Score.h"
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <sstream>
#include <utility>
#include "Tools/MusicGen/Synth/LineJson.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"

namespace musicgen
{
namespace
{
struct ScoreProblem
{
    int line;
    std::string what;
};

[[noreturn]] void Fail(const LineJson& where, const std::string& what) { throw ScoreProblem{where.line, what}; }

// A misspelt key would otherwise leave its default in place without a word, and a key given
// twice would have one of its values dropped without one.
template <size_t N>
void OnlyKeys(const LineJson& object, const char* what, const char* const (&keys)[N])
{
    bool seen[N] = {};
    for (const auto& [name, value] : object.members)
    {
        const auto key = std::find(std::begin(keys), std::end(keys), name);
        if (key == std::end(keys))
        {
            std::string known;
            for (const char* k : keys)
                known += (known.empty() ? "" : ", ") + std::string(k);
            Fail(value, "unknown key '" + name + "' in " + what + " (its keys are " + known + ")");
        }
        if (std::exchange(seen[key - std::begin(keys)], true))
            Fail(value, "key '" + name + "' given twice in " + what);
    }
}

const char* const kScoreKeys[] = {"tempo", "sampleRate", "channels", "bars", "beatsPerBar", "seed", "tracks"};
const char* const kTrackKeys[] = {"instrument", "band", "gain", "pan", "lowPass", "sweepTo", "delay", "steps", "note", "length", "notes"};
const char* const kDelayKeys[] = {"steps", "feedback", "mix"};

const char* const kInstrumentNames[] = {"kick", "snare", "hat", "bass", "lead", "pad", "blip", "sweep", "noise"};

double NumberIn(const LineJson& object, const char* name, double fallback, double low, double high)
{
    const LineJson* value = object.Find(name);
    if (!value)
        return fallback;
    if (value->kind != LineJson::Kind::kNumber)
        Fail(*value, std::string("'") + name + "' must be a number");
    if (!(value->number >= low && value->number <= high))
    {
        std::ostringstream range;
        range << "'" << name << "' must lie between " << low << " and " << high;
        Fail(*value, range.str());
    }
    return value->number;
}

int64_t WholeIn(const LineJson& object, const char* name, int64_t fallback, int64_t low, int64_t high)
{
    const double number = NumberIn(object, name, double(fallback), double(low), double(high));
    if (number != std::floor(number))
        Fail(*object.Find(name), std::string("'") + name + "' must be a whole number");
    return int64_t(number);
}

int NoteIn(const LineJson& object, const char* name, int fallback)
{
    const LineJson* value = object.Find(name);
    if (!value)
        return fallback;
    const int midi = value->kind == LineJson::Kind::kString ? ParseNoteName(value->string) : -1;
    if (midi < 0)
        Fail(*value, std::string("'") + name + "' must be a note name such as C4");
    return midi;
}

// A step pattern: one note a hit.
void ReadSteps(const LineJson& pattern, Track& track, int midi, int64_t length)
{
    if (pattern.kind != LineJson::Kind::kString)
        Fail(pattern, "'steps' must be a string");
    int64_t step = 0;
    for (char c : pattern.string)
    {
        if (c == ' ' || c == '|')
            continue;
        double velocity;
        if (c == '.')
            velocity = 0;
        else if (c == 'x')
            velocity = 1;
        else if (c >= '1' && c <= '9')
            velocity = (c - '0') / 9.0;
        else
            Fail(pattern, std::string("'steps' holds '") + c + "': a step is '.', 'x' or a digit 1-9");
        if (velocity > 0)
            track.notes.push_back(Note{step, length, midi, velocity});
        ++step;
    }
    if (step == 0)
        Fail(pattern, "'steps' has no step");
    track.loopSteps = step;
}

// One token of a note line: NOTE[:STEPS][@VELOCITY], "r[:STEPS]" or "~[:STEPS]".
void ReadNoteToken(const LineJson& where, const std::string& token, Track& track, int64_t& step)
{
    std::string head = token;
    double velocity = 1.0;
    int64_t steps = 1;
    const size_t at = head.find('@');
    if (at != std::string::npos)
    {
        char* end = nullptr;
        velocity = std::strtod(head.c_str() + at + 1, &end);
        if (end == head.c_str() + at + 1 || *end != '\0' || !(velocity > 0 && velocity <= 1))
            Fail(where, "note '" + token + "': the velocity after '@' must be above 0 and at most 1");
        head.resize(at);
    }
    const size_t colon = head.find(':');
    if (colon != std::string::npos)
    {
        char* end = nullptr;
        const long long value = std::strtoll(head.c_str() + colon + 1, &end, 10);
        if (end == head.c_str() + colon + 1 || *end != '\0' || value < 1 || value > 4096)
            Fail(where, "note '" + token + "': the length after ':' must be 1 to 4096 steps");
        steps = value;
        head.resize(colon);
    }
    if (head == "r")
    {
        step += steps;
        return;
    }
    if (head == "~")
    {
        if (track.notes.empty() || track.notes.back().startStep + track.notes.back().steps != step)
            Fail(where, "note '" + token + "': a tie must follow a note");
        track.notes.back().steps += steps;
        step += steps;
        return;
    }
    const int midi = ParseNoteName(head);
    if (midi < 0)
        Fail(where, "note '" + token + "': '" + head + "' is not a note name, 'r' or '~'");
    track.notes.push_back(Note{step, steps, midi, velocity});
    step += steps;
}

void ReadNoteLine(const LineJson& line, Track& track, int64_t& step)
{
    if (line.kind != LineJson::Kind::kString)
        Fail(line, "'notes' must be a string or a list of strings");
    std::istringstream tokens(line.string);
    std::string token;
    while (tokens >> token)
        ReadNoteToken(line, token, track, step);
}

Track ReadTrack(const LineJson& object)
{
    if (object.kind != LineJson::Kind::kObject)
        Fail(object, "a track must be an object");
    OnlyKeys(object, "a track", kTrackKeys);
    Track track;
    const LineJson* instrument = object.Find("instrument");
    if (!instrument)
        Fail(object, "the track has no 'instrument'");
    bool known = false;
    for (int i = 0; i < int(std::size(kInstrumentNames)); ++i)
        if (instrument->kind == LineJson::Kind::kString && instrument->string == kInstrumentNames[i])
        {
            track.instrument = Instrument(i);
            known = true;
        }
    if (!known)
        Fail(*instrument, "'instrument' must be one of kick, snare, hat, bass, lead, pad, blip, sweep, noise");
    if (!object.Find("band"))
        Fail(object, "the track has no 'band': name the spectrum band (0-7) it feeds");
    track.band = int(WholeIn(object, "band", 0, 0, 7));
    track.gain = NumberIn(object, "gain", 1.0, 0.0, 4.0);
    track.pan = NumberIn(object, "pan", 0.0, -1.0, 1.0);
    track.lowPassHz = NumberIn(object, "lowPass", 0.0, 0.0, 24000.0);
    track.sweepToMidi = NoteIn(object, "sweepTo", -1);
    if (const LineJson* delay = object.Find("delay"))
    {
        if (delay->kind != LineJson::Kind::kObject)
            Fail(*delay, "'delay' must be an object with 'steps', 'feedback' and 'mix'");
        OnlyKeys(*delay, "a delay", kDelayKeys);
        track.delaySteps = WholeIn(*delay, "steps", 3, 1, 256);
        track.delayFeedback = NumberIn(*delay, "feedback", 0.3, 0.0, 0.95);
        track.delayMix = NumberIn(*delay, "mix", 0.3, 0.0, 1.0);
    }
    const LineJson* steps = object.Find("steps");
    const LineJson* notes = object.Find("notes");
    if ((steps != nullptr) == (notes != nullptr))
        Fail(object, "a track has either 'steps' or 'notes'");
    if (steps)
        ReadSteps(*steps, track, NoteIn(object, "note", 60), WholeIn(object, "length", 1, 1, 4096));
    else
    {
        int64_t step = 0;
        if (notes->kind == LineJson::Kind::kArray)
            for (const LineJson& line : notes->items)
                ReadNoteLine(line, track, step);
        else
            ReadNoteLine(*notes, track, step);
        if (step == 0)
            Fail(*notes, "'notes' has no note or rest");
        track.loopSteps = step;
    }
    return track;
}
} // namespace

const char* InstrumentName(Instrument instrument) { return kInstrumentNames[int(instrument)]; }

int ParseNoteName(const std::string& name)
{
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        return -1;
    int semitone = kSemitones[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        semitone += name[at++] == '#' ? 1 : -1;
    if (at >= name.size())
        return -1;
    const std::string octaveText = name.substr(at);
    if (octaveText != "-1" && (octaveText.size() != 1 || octaveText[0] < '0' || octaveText[0] > '9'))
        return -1;
    const int octave = octaveText == "-1" ? -1 : octaveText[0] - '0';
    const int midi = (octave + 1) * 12 + semitone;
    return midi >= 0 && midi <= 127 ? midi : -1;
}

bool ParseScore(const std::string& text, const std::string& fileName, Score& score, std::string& problem)
{
    LineJson root;
    std::string jsonProblem;
    if (!ParseLineJson(text, root, jsonProblem))
    {
        // "line N: ..." becomes "<file>:N: ...".
        problem = fileName + (jsonProblem.compare(0, 5, "line ") == 0 ? ":" + jsonProblem.substr(5) : ": " + jsonProblem);
        return false;
    }
    try
    {
        if (root.kind != LineJson::Kind::kObject)
            Fail(root, "a score must be a JSON object");
        OnlyKeys(root, "a score", kScoreKeys);
        score = Score();
        score.tempo = NumberIn(root, "tempo", 120, 20, 400);
        score.sampleRate = int(WholeIn(root, "sampleRate", 44100, 8000, 192000));
        score.channels = int(WholeIn(root, "channels", 2, 1, 2));
        score.bars = NumberIn(root, "bars", 1, 1.0 / 64, 256);
        score.beatsPerBar = int(WholeIn(root, "beatsPerBar", 4, 1, 16));
        score.seed = uint32_t(WholeIn(root, "seed", 1, 0, 0xFFFFFFFFll));
        // Samples are held in memory whole, in doubles while they are mixed: 2^26 of them (12 minutes
        // of stereo at 44.1 kHz) is more than any piece of the game needs.
        if (double(PieceFrames(score)) * score.channels > double(int64_t(1) << 26))
            Fail(root, "the piece holds more than 67108864 samples");
        const LineJson* tracks = root.Find("tracks");
        if (!tracks || tracks->kind != LineJson::Kind::kArray || tracks->items.empty())
            Fail(tracks ? *tracks : root, "a score needs 'tracks', a list of at least one track");
        for (const LineJson& track : tracks->items)
            score.tracks.push_back(ReadTrack(track));
    }
    catch (const ScoreProblem& failure)
    {
        problem = fileName + ":" + std::to_string(failure.line) + ": " + failure.what;
        return false;
    }
    return true;
}
} // namespace musicgen
