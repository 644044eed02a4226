#include "Host/Input/InputScript.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace host::input
{
namespace
{
struct LineError
{
    std::string message;
};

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
        throw LineError{"\"" + key + "\" needs a number, not \"" + text + "\""};
    return value;
}

int64_t ParseInt(const std::string& key, const std::string& text, int64_t low, int64_t high)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        throw LineError{"\"" + key + "\" needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" + text + "\""};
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
                throw LineError{"expected key=value, not \"" + tokens[i] + "\""};
            const std::string key = tokens[i].substr(0, eq);
            if (!m_Values.emplace(key, tokens[i].substr(eq + 1)).second)
                throw LineError{"\"" + key + "\" given twice"};
        }
    }
    void Allow(std::initializer_list<const char*> keys) const
    {
        for (const auto& entry : m_Values)
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return entry.first == k; }))
                throw LineError{"unknown argument \"" + entry.first + "\""};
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

const char* const kTouchPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
const char* const kTouchTypes[] = {"direct", "indirect", "stylus"};

int IndexOf(const char* const* names, int count, const std::string& word)
{
    for (int i = 0; i < count; ++i)
        if (word == names[i])
            return i;
    return -1;
}

uint32_t ParseModifiers(const std::string& text)
{
    static const std::pair<const char*, uint32_t> kNames[] = {
        {"caps", kModifierCapsLock}, {"shift", kModifierShift}, {"ctrl", kModifierControl}, {"alt", kModifierAlternate}, {"cmd", kModifierCommand}, {"numpad", kModifierNumericPad}};
    uint32_t flags = 0;
    std::string part;
    std::stringstream stream(text);
    while (std::getline(stream, part, '+'))
    {
        auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return part == n.first; });
        if (it == std::end(kNames))
            throw LineError{"unknown modifier \"" + part + "\""};
        flags |= it->second;
    }
    return flags;
}

// Named key inputs; anything else must be a single character.
std::string KeyInput(const std::string& word)
{
    static const std::pair<const char*, const char*> kNamed[] = {
        {"space", " "}, {"tab", "\t"}, {"return", "\r"}, {"backspace", "\b"}, {"empty", ""}};
    for (const auto& n : kNamed)
        if (word == n.first)
            return n.second;
    if (word == "up" || word == "down" || word == "left" || word == "right" || word == "escape")
        return word;
    if (word.size() != 1 || (unsigned char)word[0] < 0x20 || (unsigned char)word[0] > 0x7e)
        throw LineError{"key needs one printable character or a key name, not \"" + word + "\""};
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
        throw LineError{"touch at " + a.Need("x") + "," + a.Need("y") + " is outside the view"};
    if (const std::string* taps = a.Find("taps"))
        e.taps = (int32_t)ParseInt("taps", *taps, 0, 1000);
    e.force = a.Float("force", 0);
    e.maxForce = a.Float("maxforce", a.Find("force") ? 1.f : 0.f);
    e.radius = a.Float("radius", 0);
    e.altitude = a.Float("altitude", 0);
    e.azimuth = a.Float("azimuth", 0);
    if (const std::string* type = a.Find("type"))
        if ((e.touchType = IndexOf(kTouchTypes, 3, *type)) < 0)
            throw LineError{"touch type is direct, indirect or stylus, not \"" + *type + "\""};
}

// gravity, user, rate and attitude, each optional; the attitude defaults to the identity.
void ParseMotionVectors(const Arguments& a, ScriptEvent& e)
{
    const char* const keys[] = {"gravity", "user", "rate", "attitude"};
    e.v[3][3] = 1;
    for (int i = 0; i < 4; ++i)
        if (const std::string* value = a.Find(keys[i]))
            ParseVector(keys[i], *value, e.v[i], i == 3 ? 4 : 3);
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
                throw LineError{"profile is extended or basic, not \"" + *profile + "\""};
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
        static const char* const kButtons[] = {"a", "b", "x", "y", "up", "down", "left", "right", "lshoulder", "rshoulder", "ltrigger", "rtrigger"};
        static const char* const kAxes[] = {"leftx", "lefty", "rightx", "righty", "dpadx", "dpady"};
        const bool button = verb == "button";
        e.kind = button ? ScriptEventKind::kControllerButton : ScriptEventKind::kControllerAxis;
        a.Allow({"id", "name", "value"});
        e.name = a.Need("name");
        if (IndexOf(button ? kButtons : kAxes, button ? 12 : 6, e.name) < 0)
            throw LineError{"unknown controller " + verb + " \"" + e.name + "\""};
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

void ParseLine(const std::vector<std::string>& t, ScriptEvent& e, const TouchArea& area)
{
    if (t.size() < 2)
        throw LineError{"expected a frame number and an event"};
    e.frame = (uint64_t)ParseInt("frame", t[0], 0, INT64_MAX);
    const std::string& word = t[1];
    if (word == "touch")
        ParseTouch(t, e, area);
    else if (word == "key")
    {
        if (t.size() < 3)
            throw LineError{"key needs an input"};
        e.kind = ScriptEventKind::kKey;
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
    else if (word == "orientation")
    {
        if (t.size() != 3)
            throw LineError{"orientation needs one value from 1 to 4"};
        e.kind = ScriptEventKind::kOrientation;
        e.phase = (int32_t)ParseInt("orientation", t[2], 1, 4);
    }
    else if (word == "app")
    {
        static const char* const kEvents[] = {"resign", "activate", "background", "foreground", "memorywarning", "terminate"};
        if (t.size() != 3 || IndexOf(kEvents, 6, t[2]) < 0)
            throw LineError{"app needs one of resign, activate, background, foreground, memorywarning, terminate"};
        e.kind = ScriptEventKind::kLifeCycle;
        e.name = t[2];
    }
    else
        throw LineError{"unknown event \"" + word + "\""};
}
} // namespace

bool ParseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& events, std::string* error, const TouchArea& area)
{
    std::vector<ScriptEvent> parsed;
    std::stringstream stream(text);
    std::string line;
    int number = 0;
    while (std::getline(stream, line))
    {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        ScriptEvent event;
        event.line = number;
        try
        {
            ParseLine(Tokenize(line), event, area);
        }
        catch (const LineError& failure)
        {
            if (error)
                *error = fileName + ":" + std::to_string(number) + ": " + failure.message;
            return false;
        }
        parsed.push_back(std::move(event));
    }
    std::stable_sort(parsed.begin(), parsed.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    events = std::move(parsed);
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>& events, std::string* error, const TouchArea& area)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        if (error)
            *error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return ParseInputScript(text.str(), path, events, error, area);
}

void ScriptPlayer::SetEvents(std::vector<ScriptEvent> events)
{
    m_Events = std::move(events);
    m_Next = 0;
}

size_t ScriptPlayer::DeliverThrough(uint64_t frame, ScriptEventSink& sink)
{
    size_t count = 0;
    // The sink may run a whole engine frame; the index is re-read after each event.
    while (m_Next < m_Events.size() && m_Events[m_Next].frame <= frame)
    {
        const ScriptEvent& event = m_Events[m_Next++];
        sink.Deliver(event);
        ++count;
    }
    return count;
}
} // namespace host::input
