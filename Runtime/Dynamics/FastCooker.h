#pragma once
// The physics manager's second kit cooking object, tuned for cooking speed.
namespace host::physics
{
class PxCooking;
class PxFoundation;
} // namespace host::physics

class FastCooker
{
public:
    FastCooker() = default;
    FastCooker(const FastCooker&) = delete;
    FastCooker& operator=(const FastCooker&) = delete;
    ~FastCooker() { Release(); }

    // Without a foundation it warns and keeps none.
    void Create(host::physics::PxFoundation* foundation);
    void Release();
    host::physics::PxCooking* Get() const { return m_Cooking; }

private:
    host::physics::PxCooking* m_Cooking = nullptr;
};
