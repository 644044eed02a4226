#include "Host/ManagedRuntime/TlsInterface.h"
#include <atomic>

namespace vexrt
{
namespace
{
std::atomic<const TlsInterface*> s_Table{nullptr};
}

void InstallTlsInterface(const TlsInterface* table) { s_Table.store(table, std::memory_order_release); }
const TlsInterface* GetTlsInterface() { return s_Table.load(std::memory_order_acquire); }
} // namespace vexrt
