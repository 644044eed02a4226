#pragma once
// An input script player that plays nothing: the input system's time reads the test's value.
#include <string>
#include "Host/App/Application.h"

class FakeInputClock final : public host::app::InputScriptPlayer
{
public:
    explicit FakeInputClock(const double& now) : m_Now(now) {}
    bool Open(const std::string&, std::string* error) override
    {
        if (error)
            *error = "a fake clock plays no script";
        return false;
    }
    double Now() override { return m_Now; }

private:
    const double& m_Now;
};
