#include "Host/Input/InputScript.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include "Runtime/Utilities/BoundedFileRead.h"

namespace host::input
{
std::string Excerpt(const std::string& text)
{
    constexpr size_t kLongest = 80;
    if (text.size() <= kLongest)
        return text;
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character
    return text.substr(0, cut) + "...";
}

namespace
{
struct LineError
{
    std::string message;
};

std::string Quoted(const std::string& text) { return "\"" + Excerpt(text) + "\""; }

// Splits at blanks; a token may hold double-quoted runs (with \" and \\) anywhere, so
// both "a b" and vendor="Pad Co" stay one token.
std::vector<std::string> Tokenize(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        std::string token;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')))
        {
            const char c = line[i++];
            if (c == '"')
                quoted = !quoted;
            else if (quoted && c == '\\' && i < line.size())
                token += line[i++];
            else
                token += c;
        }
        if (quoted)
            throw LineError{"unterminated quote"};
        tokens.push_back(token);
    }
    return tokens;
}

float ParseFloat(const std::string& key, const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    // Underflow (a subnormal, or a value too small for one) still reads as the number it is.
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        throw LineError{Quoted(key) + " needs a number, not " + Quoted(text)};
    return value;
}

int64_t ParseInt(const std::string& key, const std::string& text, int64_t low, int64_t high)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        throw LineError{Quoted(key) + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + Quoted(text)};
    return value;
}

bool ParseFlag(const std::string& key, const std::string& text)
{
    return ParseInt(key, text, 0, 1) != 0;
}

void ParseVector(const std::string& key, const std::string& text, float* out, int count)
{
    std::vector<std::string> parts;
    std::string part;
    std::stringstream stream(text);
    while (std::getline(stream, part, ','))
        parts.push_back(part);
    if ((int)parts.size() != count)
        throw LineError{"\"" + key + "\" needs " + std::to_string(count) + " numbers separated by commas"};
    for (int i = 0; i < count; ++i)
        out[i] = ParseFloat(key, parts[i]);
}

// The key=value arguments after the words; every key must be one the event knows.
class Arguments
{
public:
    Arguments(const std::vector<std::string>& tokens, size_t first)
    {
        for (size_t i = first; i < tokens.size(); ++i)
        {
            const size_t eq = tokens[i].find('=');
            if (eq == std::string::npos || eq == 0)
                throw LineError{"expected key=value, not " + Quoted(tokens[i])};
            const std::string key = tokens[i].substr(0, eq);
            if (!m_Values.emplace(key, tokens[i].substr(eq + 1)).second)
                throw LineError{Quoted(key) + " given twice"};
        }
    }
    void Allow(std::initializer_list<const char*> keys) const
    {
        for (const auto& entry : m_Values)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return entry.first == k; }))
                throw LineError{"unknown argument " + Quoted(entry.first)};
    }
    const std::string* Find(const char* key) const
    {
        auto it = m_Values.find(key);
        return it == m_Values.end() ? nullptr : &it->second;
    }
    const std::string& Need(const char* key) const
    {
        if (const std::string* value = Find(key))
            return *value;
        throw LineError{std::string("missing \"") + key + "\""};
    }
    float Float(const char* key, float fallback) const
    {
        const std::string* value = Find(key);
        return value ? ParseFloat(key, *value) : fallback;
    }

private:
    std::map<std::string, std::string> m_Values;
};

// The script's words, read and written from the same lists.
const char* const kTouchPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
const char* const kTouchTypes[] = {"direct", "indirect", "stylus"};
const char* const kControllerButtons[] = {"a", "b", "x", "y", "up", "down", "left", "right", "lshoulder", "rshoulder", "ltrigger", "rtrigger"};
const char* const kControllerAxes[] = {"leftx", "lefty", "rightx", "righty", "dpadx", "dpady"};
const char* const kLifeCycleEvents[] = {"resign", "activate", "background", "foreground", "memorywarning", "terminate"};
const char* const kMotionKeys[] = {"gravity", "user", "rate", "attitude"};
const std::pair<const char*, uint32_t> kModifierNames[] = {
    {"caps", kModifierCapsLock}, {"shift", kModifierShift}, {"ctrl", kModifierControl}, {"alt", kModifierAlternate}, {"cmd", kModifierCommand}, {"numpad", kModifierNumericPad}};
// Key inputs written as a name; the arrows and escape are their own names.
const std::pair<const char*, const char*> kKeyNames[] = {{"space", " "}, {"tab", "\t"}, {"return", "\r"}, {"backspace", "\b"}, {"empty", ""}};
const char* const kKeyWords[] = {"up", "down", "left", "right", "escape"};

int IndexOf(const char* const* names, int count, const std::string& word)
{
    for (int i = 0; i < count; ++i)
        if (word == names[i])
            return i;
    return -1;
}

uint32_t ParseModifiers(const std::string& text)
{
    const auto& kNames = kModifierNames;
    uint32_t flags = 0;
    std::string part;
    std::stringstream stream(text);
    while (std::getline(stream, part, '+'))
    {
        auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return part == n.first; });
        if (it == std::end(kNames))
            throw LineError{"unknown modifier " + Quoted(part)};
        flags |= it->second;
    }
    return flags;
}

// Named key inputs; anything else must be a single character.
std::string KeyInput(const std::string& word)
{
    for (const auto& n : kKeyNames)
        if (word == n.first)
            return n.second;
    if (IndexOf(kKeyWords, 5, word) >= 0)
        return word;
    if (word.size() != 1 || (unsigned char)word[0] < 0x20 || (unsigned char)word[0] > 0x7e)
        throw LineError{"key needs one printable character or a key name, not " + Quoted(word)};
    return word;
}

// A point of the view as it stands in portrait or turned to landscape, edges included.
bool InsideView(const TouchArea& area, float x, float y)
{
    auto inside = [&](float width, float height) { return x >= 0 && y >= 0 && x <= width && y <= height; };
    return inside(area.width, area.height) || inside(area.height, area.width);
}

void ParseTouch(const std::vector<std::string>& t, ScriptEvent& e, const TouchArea& area)
{
    if (t.size() < 3 || (e.phase = IndexOf(kTouchPhases, 5, t[2])) < 0)
        throw LineError{"touch needs a phase: began, moved, stationary, ended or cancelled"};
    e.kind = ScriptEventKind::kTouch;
    Arguments a(t, 3);
    a.Allow({"id", "x", "y", "taps", "force", "maxforce", "type", "radius", "altitude", "azimuth"});
    e.id = (int32_t)ParseInt("id", a.Need("id"), 0, INT32_MAX);
    e.x = ParseFloat("x", a.Need("x"));
    e.y = ParseFloat("y", a.Need("y"));
    if (!InsideView(area, e.x, e.y))
        throw LineError{"touch at " + Excerpt(a.Need("x")) + "," + Excerpt(a.Need("y")) + " is outside the view"};
    if (const std::string* taps = a.Find("taps"))
        e.taps = (int32_t)ParseInt("taps", *taps, 0, 1000);
    e.force = a.Float("force", 0);
    e.maxForce = a.Float("maxforce", a.Find("force") ? 1.f : 0.f);
    e.radius = a.Float("radius", 0);
    e.altitude = a.Float("altitude", 0);
    e.azimuth = a.Float("azimuth", 0);
    if (const std::string* type = a.Find("type"))
        if ((e.touchType = IndexOf(kTouchTypes, 3, *type)) < 0)
            throw LineError{"touch type is direct, indirect or stylus, not " + Quoted(*type)};
}

// gravity, user, rate and attitude, each optional; the attitude defaults to the identity.
void ParseMotionVectors(const Arguments& a, ScriptEvent& e)
{
    e.v[3][3] = 1;
    for (int i = 0; i < 4; ++i)
        if (const std::string* value = a.Find(kMotionKeys[i]))
            ParseVector(kMotionKeys[i], *value, e.v[i], i == 3 ? 4 : 3);
}

void ParseController(const std::vector<std::string>& t, ScriptEvent& e)
{
    const std::string verb = t.size() > 2 ? t[2] : "";
    Arguments a(t, 3);
    if (verb == "connect")
    {
        e.kind = ScriptEventKind::kControllerConnect;
        a.Allow({"id", "profile", "vendor", "attached"});
        if (const std::string* profile = a.Find("profile"))
        {
            if (*profile != "extended" && *profile != "basic")
                throw LineError{"profile is extended or basic, not " + Quoted(*profile)};
            e.extended = *profile == "extended";
        }
        if (const std::string* vendor = a.Find("vendor"))
            e.text = *vendor;
        if (const std::string* attached = a.Find("attached"))
            e.attached = ParseFlag("attached", *attached);
    }
    else if (verb == "motion")
    {
        e.kind = ScriptEventKind::kControllerMotion;
        a.Allow({"id", "gravity", "user", "rate", "attitude"});
        ParseMotionVectors(a, e);
        e.derivedAttitude = !a.Find("rate") && !a.Find("attitude");
    }
    else if (verb == "disconnect" || verb == "pause")
    {
        e.kind = verb == "pause" ? ScriptEventKind::kControllerPause : ScriptEventKind::kControllerDisconnect;
        a.Allow({"id"});
    }
    else if (verb == "button" || verb == "axis")
    {
        const bool button = verb == "button";
        e.kind = button ? ScriptEventKind::kControllerButton : ScriptEventKind::kControllerAxis;
        a.Allow({"id", "name", "value"});
        e.name = a.Need("name");
        if (IndexOf(button ? kControllerButtons : kControllerAxes, button ? 12 : 6, e.name) < 0)
            throw LineError{"unknown controller " + verb + " " + Quoted(e.name)};
        e.value = ParseFloat("value", a.Need("value"));
        if (e.value < (button ? 0.f : -1.f) || e.value > 1.f)
            throw LineError{"controller value out of range"};
    }
    else
        throw LineError{"controller needs connect, disconnect, button, axis, motion or pause"};
    e.id = (int32_t)ParseInt("id", a.Need("id"), 0, INT32_MAX);
}

void ParseSensor(const std::vector<std::string>& t, ScriptEvent& e)
{
    const std::string which = t.size() > 2 ? t[2] : "";
    Arguments a(t, 3);
    if (which == "accel" || which == "gyro")
    {
        e.kind = which == "accel" ? ScriptEventKind::kAccelerometer : ScriptEventKind::kGyro;
        a.Allow({"x", "y", "z", "t"});
        e.v[0][0] = ParseFloat("x", a.Need("x"));
        e.v[0][1] = ParseFloat("y", a.Need("y"));
        e.v[0][2] = ParseFloat("z", a.Need("z"));
    }
    else if (which == "motion")
    {
        e.kind = ScriptEventKind::kMotion;
        a.Allow({"gravity", "user", "rate", "attitude", "t"});
        ParseMotionVectors(a, e);
    }
    else
        throw LineError{"sensor needs accel, gyro or motion"};
    if (const std::string* time = a.Find("t"))
        if ((e.timestamp = ParseFloat("t", *time)) < 0)
            throw LineError{"\"t\" cannot be negative"};
}

// A name the capture folder can hold as a file of its own: no folders, no hidden files.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.size() <= 200 &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-'; });
}

// wait scene NAME [timeout=N]
void ParseWait(const std::vector<std::string>& t, ScriptEvent& e)
{
    if (t.size() < 3 || t[1] != "scene" || t[2].empty())
        throw LineError{"wait needs \"scene NAME\""};
    e.kind = ScriptEventKind::kWaitScene;
    e.name = t[2];
    Arguments a(t, 3);
    a.Allow({"timeout"});
    if (const std::string* timeout = a.Find("timeout"))
        e.timeout = (uint64_t)ParseInt("timeout", *timeout, 1, INT64_MAX);
}

// Before the first wait a frame number; after one, +N.
uint64_t ParseStamp(const std::string& stamp, uint32_t waitsBefore)
{
    const bool relative = !stamp.empty() && stamp[0] == '+';
    if (relative && waitsBefore == 0)
        throw LineError{"a +N stamp counts from a wait, and no wait comes before it"};
    if (!relative && waitsBefore > 0)
        throw LineError{"after a wait, stamps are +N (frames after the wait was met), not " + Quoted(stamp)};
    return (uint64_t)ParseInt("frame", relative ? stamp.substr(1) : stamp, 0, INT64_MAX);
}

// screen WxH@S, seed N, data ID: each once, before the first event.
bool ParseHeaderLine(const std::vector<std::string>& t, ScriptHeader& header)
{
    const std::string& word = t[0];
    if (word != "screen" && word != "seed" && word != "data")
        return false;
    if (t.size() != 2)
        throw LineError{word + " needs one value"};
    const bool given = word == "screen" ? header.hasScreen : word == "seed" ? header.hasSeed
                                                                            : !header.data.empty();
    if (given)
        throw LineError{"\"" + word + "\" given twice"};
    if (word == "screen")
    {
        // What -screen takes, so the advice to play it with -screen is always one it takes.
        const char* reason = nullptr;
        if (!ParseScreenSize(t[1].c_str(), &header.screenWidth, &header.screenHeight, &header.screenScale, &reason))
            throw LineError{std::string("a screen ") + reason + ", not " + Quoted(t[1])};
        header.hasScreen = true;
    }
    else if (word == "seed")
        header.seed = (uint64_t)ParseInt("seed", t[1], 0, INT64_MAX), header.hasSeed = true;
    else
        header.data = t[1];
    return true;
}

void ParseLine(const std::vector<std::string>& t, ScriptEvent& e, const TouchArea& area)
{
    if (!t.empty() && t[0] == "wait")
        return ParseWait(t, e);
    if (t.size() < 2)
        throw LineError{"expected a frame number and an event"};
    e.frame = ParseStamp(t[0], e.waitsBefore);
    const std::string& word = t[1];
    if (word == "capture")
    {
        if (t.size() != 3 || !IsPlainFileName(t[2]))
            throw LineError{"capture needs one file name of letters, digits, '.', '_' and '-' (not starting with '.')"};
        e.kind = ScriptEventKind::kCapture;
        e.name = t[2];
    }
    else if (word == "touch")
        ParseTouch(t, e, area);
    else if (word == "key" || word == "keyup")
    {
        if (t.size() < 3)
            throw LineError{word + " needs an input"};
        e.kind = ScriptEventKind::kKey;
        e.phase = word == "key" ? kKeyPressed : kKeyReleased;
        e.text = KeyInput(t[2]);
        Arguments a(t, 3);
        a.Allow({"mods"});
        if (const std::string* mods = a.Find("mods"))
            e.modifiers = ParseModifiers(*mods);
    }
    else if (word == "controller")
        ParseController(t, e);
    else if (word == "sensor")
        ParseSensor(t, e);
    else if (word == "keyboard")
    {
        const std::string verb = t.size() > 2 ? t[2] : "";
        const size_t expected = verb == "text" ? 4 : 3;
        if (verb == "text")
            e.kind = ScriptEventKind::kKeyboardText, e.text = t.size() > 3 ? t[3] : "";
        else if (verb == "done")
            e.kind = ScriptEventKind::kKeyboardDone;
        else if (verb == "cancel")
            e.kind = ScriptEventKind::kKeyboardCancel;
        else
            throw LineError{"keyboard needs text, done or cancel"};
        if (t.size() != expected)
            throw LineError{verb == "text" ? "keyboard text needs one (quoted) text" : "unexpected words after keyboard " + verb};
    }
    else if (word == "view")
    {
        // WIDTHxHEIGHT in points, fractions allowed: a window's size over its scale.
        const size_t x = t.size() == 3 ? t[2].find('x') : std::string::npos;
        if (x == std::string::npos)
            throw LineError{"view needs one size in points, WIDTHxHEIGHT"};
        e.kind = ScriptEventKind::kViewSize;
        e.x = ParseFloat("width", t[2].substr(0, x));
        e.y = ParseFloat("height", t[2].substr(x + 1));
        if (!(e.x > 0 && e.x <= 8192 && e.y > 0 && e.y <= 8192))
            throw LineError{"a view's size is above 0 and at most 8192 points a side, not " + Excerpt(t[2])};
    }
    else if (word == "orientation")
    {
        if (t.size() != 3)
            throw LineError{"orientation needs one value from 1 to 4"};
        e.kind = ScriptEventKind::kOrientation;
        e.phase = (int32_t)ParseInt("orientation", t[2], 1, 4);
    }
    else if (word == "app")
    {
        if (t.size() != 3 || IndexOf(kLifeCycleEvents, 6, t[2]) < 0)
            throw LineError{"app needs one of resign, activate, background, foreground, memorywarning, terminate"};
        e.kind = ScriptEventKind::kLifeCycle;
        e.name = t[2];
    }
    else
        throw LineError{"unknown event " + Quoted(word)};
}
} // namespace

namespace
{
bool ParseDimension(const char*& at, int* out)
{
    long value = 0;
    const char* start = at;
    while (*at >= '0' && *at <= '9' && at - start < 6)
        value = value * 10 + (*at++ - '0');
    *out = (int)value;
    return at != start && !(*at >= '0' && *at <= '9');
}
} // namespace

bool ParseScreenSize(const char* text, int* width, int* height, double* scale, const char** reason)
{
    *reason = "is WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE, e.g. 480x270@1";
    if (!text)
        return false;
    const char* at = text;
    int w = 0, h = 0;
    double s = 1;
    if (!ParseDimension(at, &w) || *at++ != 'x' || !ParseDimension(at, &h))
        return false;
    if (*at == '@')
    {
        const char* digits = ++at;
        if (!(*digits >= '0' && *digits <= '9'))
            return false;
        char* end = nullptr;
        s = std::strtod(digits, &end);
        at = end;
    }
    if (*at != 0)
        return false;
    if (w < 1 || w > 8192 || h < 1 || h > 8192)
        return *reason = "needs a width and a height from 1 to 8192 points", false;
    const double pixelsWide = w * s, pixelsHigh = h * s;
    if (!(s > 0 && s <= 8) || pixelsWide != std::floor(pixelsWide) || pixelsHigh != std::floor(pixelsHigh))
        return *reason = "needs a scale above 0 and at most 8 that gives whole pixels", false;
    *width = w, *height = h, *scale = s;
    return true;
}

bool ParseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& events, std::string* error, const TouchArea& area,
                      ScriptHeader* header)
{
    std::vector<ScriptEvent> parsed;
    ScriptHeader readHeader;
    // A view made larger takes touches over all of it from then on.
    TouchArea viewArea = area;
    std::stringstream stream(text);
    std::string line;
    int number = 0;
    uint32_t waits = 0;
    while (std::getline(stream, line))
    {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        ScriptEvent event;
        event.line = number;
        event.waitsBefore = waits;
        try
        {
            const std::vector<std::string> tokens = Tokenize(line);
            if (ParseHeaderLine(tokens, readHeader))
            {
                if (!parsed.empty())
                    throw LineError{"the header's lines (screen, seed, data) come before the first event"};
                continue;
            }
            ParseLine(tokens, event, viewArea);
        }
        catch (const LineError& failure)
        {
            if (error)
                *error = fileName + ":" + std::to_string(number) + ": " + failure.message;
            return false;
        }
        waits += event.kind == ScriptEventKind::kWaitScene;
        if (event.kind == ScriptEventKind::kViewSize)
        {
            viewArea.width = std::max(viewArea.width, std::min(event.x, event.y));
            viewArea.height = std::max(viewArea.height, std::max(event.x, event.y));
        }
        parsed.push_back(std::move(event));
    }
    // Lines keep their places around the waits; between two, they go by stamp.
    for (auto from = parsed.begin(); from != parsed.end();)
    {
        const auto to = std::find_if(from, parsed.end(), [](const ScriptEvent& e) { return e.kind == ScriptEventKind::kWaitScene; });
        std::stable_sort(from, to, [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
        from = to == parsed.end() ? to : to + 1;
    }
    events = std::move(parsed);
    if (header)
        *header = readHeader;
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>& events, std::string* error, const TouchArea& area, ScriptHeader* header)
{
    std::string text;
    const BoundedReadResult read = ReadHostFileBounded(path, kMaxInputScriptBytes, text);
    if (read != BoundedReadResult::kRead)
    {
        if (error)
            *error = DescribeBoundedRead(read, path, kMaxInputScriptBytes);
        return false;
    }
    return ParseInputScript(text, path, events, error, area, header);
}

namespace
{
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A word the tokenizer reads back as it is: quoted when it holds blanks, quotes or backslashes.
std::string Word(const std::string& text)
{
    if (!text.empty() && text.find_first_of(" \t\r\"\\") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Vector(const char* key, const float* v, int count)
{
    std::string text = std::string(" ") + key + "=";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + Number(v[i]);
    return text;
}

std::string MotionVectors(const ScriptEvent& e, bool withRateAndAttitude)
{
    std::string text;
    for (int i = 0; i < (withRateAndAttitude ? 4 : 2); ++i)
        text += Vector(kMotionKeys[i], e.v[i], i == 3 ? 4 : 3);
    return text;
}

std::string KeyWord(const std::string& input)
{
    for (const auto& n : kKeyNames)
        if (input == n.second)
            return n.first;
    return Word(input);
}

std::string Modifiers(uint32_t flags)
{
    std::string text;
    for (const auto& n : kModifierNames)
        if (flags & n.second)
            text += (text.empty() ? " mods=" : "+") + std::string(n.first);
    return text;
}

std::string Time(const ScriptEvent& e) { return e.timestamp >= 0 ? " t=" + Number(e.timestamp) : ""; }
} // namespace

std::string FormatScreen(int width, int height, double scale)
{
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d@%.9g", width, height, scale);
    return text;
}

std::string FormatScriptHeader(const ScriptHeader& header)
{
    std::string text;
    if (header.hasScreen)
        text += "screen " + FormatScreen(header.screenWidth, header.screenHeight, header.screenScale) + "\n";
    if (header.hasSeed)
        text += "seed " + std::to_string(header.seed) + "\n";
    if (!header.data.empty())
        text += "data " + Word(header.data) + "\n";
    return text;
}

std::string FormatScriptEvent(const ScriptEvent& e)
{
    const std::string id = " id=" + std::to_string(e.id);
    switch (e.kind)
    {
        case ScriptEventKind::kTouch:
        {
            std::string text = std::string("touch ") + kTouchPhases[e.phase] + id + " x=" + Number(e.x) + " y=" + Number(e.y);
            if (e.taps != 1)
                text += " taps=" + std::to_string(e.taps);
            if (e.force != 0 || e.maxForce != 0)
                text += " force=" + Number(e.force) + " maxforce=" + Number(e.maxForce);
            if (e.touchType != kTouchDirect)
                text += std::string(" type=") + kTouchTypes[e.touchType];
            for (const auto& [key, value] : {std::pair{"radius", e.radius}, {"altitude", e.altitude}, {"azimuth", e.azimuth}})
                if (value != 0)
                    text += std::string(" ") + key + "=" + Number(value);
            return text;
        }
        case ScriptEventKind::kKey: return (e.phase == kKeyReleased ? "keyup " : "key ") + KeyWord(e.text) + Modifiers(e.modifiers);
        case ScriptEventKind::kControllerConnect:
            return "controller connect" + id + (e.extended ? " profile=extended" : " profile=basic") + (e.text.empty() ? "" : " vendor=" + Word(e.text)) +
                   " attached=" + (e.attached ? "1" : "0");
        case ScriptEventKind::kControllerDisconnect: return "controller disconnect" + id;
        case ScriptEventKind::kControllerPause: return "controller pause" + id;
        case ScriptEventKind::kControllerButton: return "controller button" + id + " name=" + e.name + " value=" + Number(e.value);
        case ScriptEventKind::kControllerAxis: return "controller axis" + id + " name=" + e.name + " value=" + Number(e.value);
        case ScriptEventKind::kControllerMotion: return "controller motion" + id + MotionVectors(e, !e.derivedAttitude);
        case ScriptEventKind::kAccelerometer:
        case ScriptEventKind::kGyro:
            return std::string("sensor ") + (e.kind == ScriptEventKind::kGyro ? "gyro" : "accel") + " x=" + Number(e.v[0][0]) + " y=" + Number(e.v[0][1]) +
                   " z=" + Number(e.v[0][2]) + Time(e);
        case ScriptEventKind::kMotion: return "sensor motion" + MotionVectors(e, true) + Time(e);
        case ScriptEventKind::kKeyboardText: return "keyboard text " + Word(e.text);
        case ScriptEventKind::kKeyboardDone: return "keyboard done";
        case ScriptEventKind::kKeyboardCancel: return "keyboard cancel";
        case ScriptEventKind::kOrientation: return "orientation " + std::to_string(e.phase);
        case ScriptEventKind::kLifeCycle: return "app " + e.name;
        case ScriptEventKind::kCapture: return "capture " + e.name;
        case ScriptEventKind::kViewSize: return "view " + Number(e.x) + "x" + Number(e.y);
        case ScriptEventKind::kWaitScene: return "wait scene " + Word(e.name) + (e.timeout ? " timeout=" + std::to_string(e.timeout) : "");
    }
    return {};
}

void ScriptPlayer::SetEvents(std::vector<ScriptEvent> events)
{
    m_Events = std::move(events);
    m_Segments.assign(1, Segment{0, 0, true, 0});
    m_Waits.clear();
    m_WaitsMet = 0;
    for (size_t i = 0; i < m_Events.size(); ++i)
        if (m_Events[i].kind == ScriptEventKind::kWaitScene)
        {
            m_Segments.back().end = i;
            m_Waits.push_back(i);
            m_Segments.push_back(Segment{i + 1, 0, false, 0});
        }
    m_Segments.back().end = m_Events.size();
}

size_t ScriptPlayer::DeliverThrough(uint64_t frame, ScriptEventSink& sink)
{
    size_t count = 0;
    // The sink may run a whole engine frame, and a wait may be met in it: the next event is
    // chosen afresh after each one.
    for (;;)
    {
        Segment* due = nullptr;
        uint64_t dueFrame = 0;
        for (Segment& segment : m_Segments)
        {
            if (!segment.started || segment.next >= segment.end)
                continue;
            const uint64_t at = segment.base + m_Events[segment.next].frame;
            if (due == nullptr || at < dueFrame)
                due = &segment, dueFrame = at;
        }
        if (due == nullptr || dueFrame > frame)
            return count;
        sink.Deliver(m_Events[due->next++]);
        ++count;
    }
}

const ScriptEvent* ScriptPlayer::SceneActivated(const std::string& scene, uint64_t frame)
{
    const ScriptEvent* wait = GetPendingWait();
    if (wait == nullptr || wait->name != scene)
        return nullptr;
    ++m_WaitsMet;
    m_Segments[m_WaitsMet].started = true;
    m_Segments[m_WaitsMet].base = frame;
    return wait;
}

const ScriptEvent* ScriptPlayer::GetPendingWait() const { return m_WaitsMet < m_Waits.size() ? &m_Events[m_Waits[m_WaitsMet]] : nullptr; }

bool ScriptPlayer::HasPendingWaitTimedOut(uint64_t framesRun) const
{
    const ScriptEvent* wait = GetPendingWait();
    return wait != nullptr && wait->timeout != 0 && framesRun >= m_Segments[m_WaitsMet].base + wait->timeout;
}

bool ScriptPlayer::IsFinished() const
{
    return GetPendingWait() == nullptr && std::all_of(m_Segments.begin(), m_Segments.end(), [](const Segment& s) { return s.next >= s.end; });
}
} // namespace host::input
