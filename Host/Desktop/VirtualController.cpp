#include "Host/Desktop/VirtualController.h"
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace host::desktop
{
std::unique_ptr<VirtualController> VirtualController::FromEnvironment()
{
    const char* path = std::getenv("VX_VIRTUAL_CONTROLLER");
    if (path == nullptr || *path == '\0')
        return nullptr;
    const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    return std::unique_ptr<VirtualController>(new VirtualController(file));
}

VirtualController::~VirtualController()
{
    Detach();
    close(m_File);
}

void VirtualController::Poll()
{
    char buffer[1024];
    ssize_t n;
    while ((n = read(m_File, buffer, sizeof(buffer))) > 0)
        m_Partial.append(buffer, size_t(n));
    size_t end;
    while ((end = m_Partial.find('\n')) != std::string::npos)
    {
        const std::string line = m_Partial.substr(0, end);
        m_Partial.erase(0, end + 1);
        Apply(line);
        // Reported line by line, a press and its release in one poll are a tap, not no change.
        SDL_JoystickUpdate();
    }
}

void VirtualController::Apply(const std::string& line)
{
    std::istringstream words(line);
    std::string verb, name;
    words >> verb;
    if (verb == "attach" && m_Joystick == nullptr)
    {
        std::getline(words >> std::ws, name);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name.c_str();
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0)
            m_Joystick = SDL_JoystickOpen(index);
        return;
    }
    if (m_Joystick == nullptr)
        return;
    if (verb == "detach")
        return Detach();
    int value = 0;
    words >> name >> value;
    if (verb == "button")
        SDL_JoystickSetVirtualButton(m_Joystick, SDL_GameControllerGetButtonFromString(name.c_str()), Uint8(value != 0));
    else if (verb == "axis")
        SDL_JoystickSetVirtualAxis(m_Joystick, SDL_GameControllerGetAxisFromString(name.c_str()), Sint16(std::clamp(value, -32768, 32767)));
}

void VirtualController::Detach()
{
    if (m_Joystick == nullptr)
        return;
    const SDL_JoystickID instance = SDL_JoystickInstanceID(m_Joystick);
    SDL_JoystickClose(m_Joystick);
    m_Joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance)
            SDL_JoystickDetachVirtual(i);
}
} // namespace host::desktop
