#include "Host/CrashReporter/SignalCrashReporter.h"
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "CrashReport.pb-c.h"

namespace host::crash
{
namespace
{
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kMaxFrames = 256;
constexpr size_t kMaxImages = 512;
constexpr size_t kReportBufferSize = 1 << 20;
constexpr uint32_t kReportVersion = 1;

const char* SignalName(int signal)
{
    switch (signal)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "UNKNOWN";
    }
}

const char* SignalCodeName(int signal, int code)
{
    if (code == SI_USER)
        return "SI_USER";
    if (code == SI_TKILL)
        return "SI_TKILL";
    switch (signal)
    {
        case SIGSEGV: return code == SEGV_MAPERR ? "SEGV_MAPERR" : code == SEGV_ACCERR ? "SEGV_ACCERR"
                                                                                       : "SEGV_OTHER";
        case SIGBUS: return code == BUS_ADRALN ? "BUS_ADRALN" : code == BUS_ADRERR ? "BUS_ADRERR"
                                                            : code == BUS_OBJERR   ? "BUS_OBJERR"
                                                                                   : "BUS_OTHER";
        case SIGILL: return code == ILL_ILLOPC ? "ILL_ILLOPC" : code == ILL_ILLOPN ? "ILL_ILLOPN"
                                                            : code == ILL_PRVOPC   ? "ILL_PRVOPC"
                                                                                   : "ILL_OTHER";
        case SIGFPE: return code == FPE_INTDIV ? "FPE_INTDIV" : code == FPE_FLTDIV ? "FPE_FLTDIV"
                                                            : code == FPE_FLTINV   ? "FPE_FLTINV"
                                                                                   : "FPE_OTHER";
        default: return "";
    }
}

struct ImageRecord
{
    std::string name, uuid;
    uint64_t base = 0, size = 0;
};

std::string BuildId(const dl_phdr_info& info)
{
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < info.dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(info.dlpi_addr + header.p_vaddr);
        const uint8_t* end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end)
        {
            const ElfW(Nhdr)* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const uint8_t* name = at + sizeof(ElfW(Nhdr));
            const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
            if (desc + note->n_descsz > end)
                break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
            {
                std::string hex;
                for (uint32_t b = 0; b < note->n_descsz; ++b)
                {
                    hex += kDigits[desc[b] >> 4];
                    hex += kDigits[desc[b] & 15];
                }
                return hex;
            }
            at = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
    return "";
}

int CollectImage(dl_phdr_info* info, size_t, void* out)
{
    auto& images = *static_cast<std::vector<ImageRecord>*>(out);
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        low = std::min<uint64_t>(low, info->dlpi_addr + header.p_vaddr);
        high = std::max<uint64_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    if (low >= high || images.size() >= kMaxImages)
        return 0;
    ImageRecord image;
    // The first entry is the executable itself, which has no name of its own here.
    image.name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : (images.empty() ? "/proc/self/exe" : "");
    if (images.empty())
    {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n > 0)
            image.name.assign(path, (size_t)n);
    }
    image.base = low;
    image.size = high - low;
    image.uuid = BuildId(*info);
    images.push_back(std::move(image));
    return 0;
}

class SignalCrashReporter final : public CrashReporter
{
public:
    bool Enable(std::string* error) override;
    void SetCrashCallback(CrashCallback callback, void* context) override
    {
        m_Callback = callback;
        m_CallbackContext = context;
    }
    bool HasPendingReport() override
    {
        struct stat info;
        return stat(LiveReportPathFor(this).c_str(), &info) == 0 && info.st_size > 0;
    }
    bool LoadPendingReport(std::vector<uint8_t>* data, std::string* error) override;
    bool PurgePendingReport(std::string* error) override;
    bool ParseReport(const std::vector<uint8_t>& data, Report* report, std::string* error) override;
    const char* DataFolderName() const override { return "com.vexal3d.crashreporter"; }
    const char* LiveReportFileName() const override { return "live_report.vxcrash"; }
    const char* ReportFileExtension() const override { return ".vxcrash"; }

    // Inside the handler: only what was prepared at Enable, writes to a descriptor and no locks.
    void WriteLiveReport(int signal, const siginfo_t* info, uint64_t pc, void* const* frames, int frameCount);
    static void Handle(int signal, siginfo_t* info, void* context);

private:
    void PrepareImages();

    std::atomic<bool> m_Crashing{false};
    CrashCallback m_Callback = nullptr;
    void* m_CallbackContext = nullptr;
    std::string m_LivePath;
    std::vector<uint8_t> m_Buffer;
    std::vector<uint8_t> m_AlternateStack;
    std::vector<ImageRecord> m_ImageRecords;
    std::vector<Vxcrash__Image> m_Images;
    std::vector<Vxcrash__Image*> m_ImagePointers;
    Vxcrash__Frame m_Frames[kMaxFrames];
    Vxcrash__Frame* m_FramePointers[kMaxFrames];
};

SignalCrashReporter* s_Reporter = nullptr;

void SignalCrashReporter::PrepareImages()
{
    m_ImageRecords.clear();
    dl_iterate_phdr(&CollectImage, &m_ImageRecords);
    m_Images.assign(m_ImageRecords.size(), Vxcrash__Image VXCRASH__IMAGE__INIT);
    m_ImagePointers.clear();
    for (size_t i = 0; i < m_ImageRecords.size(); ++i)
    {
        Vxcrash__Image& image = m_Images[i];
        image.has_base_address = image.has_size = 1;
        image.base_address = m_ImageRecords[i].base;
        image.size = m_ImageRecords[i].size;
        image.name = const_cast<char*>(m_ImageRecords[i].name.c_str());
        image.uuid = const_cast<char*>(m_ImageRecords[i].uuid.c_str());
        m_ImagePointers.push_back(&image);
    }
}

bool SignalCrashReporter::Enable(std::string* error)
{
    m_LivePath = LiveReportPathFor(this);
    std::error_code fsError;
    std::filesystem::create_directories(std::filesystem::path(m_LivePath).parent_path(), fsError);
    if (fsError)
    {
        *error = "cannot make " + std::filesystem::path(m_LivePath).parent_path().string() + ": " + fsError.message();
        return false;
    }
    // The unwinder loads and sets itself up on first use; that must not happen while crashing.
    void* warm[4];
    backtrace(warm, 4);
    PrepareImages();
    m_Buffer.assign(kReportBufferSize, 0);
    for (size_t i = 0; i < kMaxFrames; ++i)
    {
        m_Frames[i] = VXCRASH__FRAME__INIT;
        m_FramePointers[i] = &m_Frames[i];
    }
    m_AlternateStack.assign(std::max<size_t>(SIGSTKSZ, 64 * 1024), 0);
    stack_t stack{};
    stack.ss_sp = m_AlternateStack.data();
    stack.ss_size = m_AlternateStack.size();
    if (sigaltstack(&stack, nullptr) != 0)
    {
        *error = std::string("cannot set the alternate signal stack: ") + std::strerror(errno);
        return false;
    }
    s_Reporter = this;
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
    {
        struct sigaction action
        {
        };
        action.sa_sigaction = &SignalCrashReporter::Handle;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(kSignals[i], &action, nullptr) != 0)
        {
            *error = std::string("cannot install the handler of ") + SignalName(kSignals[i]) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void SignalCrashReporter::WriteLiveReport(int signal, const siginfo_t* info, uint64_t pc, void* const* frames, int frameCount)
{
    // The frames the unwinder saw start in the handler: the crashed code begins at the
    // interrupted instruction when it is among them.
    int first = 0;
    for (int i = 0; i < frameCount; ++i)
        if ((uint64_t)(uintptr_t)frames[i] == pc)
        {
            first = i;
            break;
        }
    size_t count = 0;
    if (pc != 0 && (first == 0 || (uint64_t)(uintptr_t)frames[first] != pc))
    {
        m_Frames[count].has_instruction_pointer = 1;
        m_Frames[count++].instruction_pointer = pc;
    }
    for (int i = first; i < frameCount && count < kMaxFrames; ++i)
    {
        m_Frames[count].has_instruction_pointer = 1;
        m_Frames[count++].instruction_pointer = (uint64_t)(uintptr_t)frames[i];
    }
    Vxcrash__Thread thread = VXCRASH__THREAD__INIT;
    thread.has_number = thread.has_crashed = 1;
    thread.number = (int32_t)syscall(SYS_gettid);
    thread.crashed = 1;
    thread.n_frames = count;
    thread.frames = m_FramePointers;
    Vxcrash__Thread* threads[1] = {&thread};

    Vxcrash__Signal signalRecord = VXCRASH__SIGNAL__INIT;
    signalRecord.name = const_cast<char*>(SignalName(signal));
    signalRecord.code = const_cast<char*>(SignalCodeName(signal, info ? info->si_code : 0));
    signalRecord.has_address = 1;
    signalRecord.address = info ? (uint64_t)(uintptr_t)info->si_addr : 0;

    Vxcrash__Report report = VXCRASH__REPORT__INIT;
    report.version = kReportVersion;
    report.signal = &signalRecord;
    report.n_threads = 1;
    report.threads = threads;
    report.n_images = m_ImagePointers.size();
    report.images = m_ImagePointers.data();
    // Too many images for the buffer: the report goes without the ones that do not fit.
    while (protobuf_c_message_get_packed_size(&report.base) > m_Buffer.size() && report.n_images > 0)
        report.n_images /= 2;
    const size_t size = protobuf_c_message_pack(&report.base, m_Buffer.data());

    const int fd = open(m_LivePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (size_t written = 0; written < size;)
    {
        const ssize_t n = write(fd, m_Buffer.data() + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t)n;
    }
    fsync(fd);
    close(fd);
    if (m_Callback)
        m_Callback(m_CallbackContext);
}

void SignalCrashReporter::Handle(int signal, siginfo_t* info, void* context)
{
    SignalCrashReporter* reporter = s_Reporter;
    if (reporter && !reporter->m_Crashing.exchange(true))
    {
        uint64_t pc = 0;
#if defined(__x86_64__)
        if (context)
            pc = (uint64_t) static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
        if (context)
            pc = (uint64_t) static_cast<ucontext_t*>(context)->uc_mcontext.pc;
#endif
        void* frames[kMaxFrames];
        const int count = backtrace(frames, (int)kMaxFrames);
        reporter->WriteLiveReport(signal, info, pc, frames, count);
    }
    // The default action ends the process with the same signal: at once for a signal that
    // was sent, when the faulting instruction runs again for one that was not.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

bool SignalCrashReporter::LoadPendingReport(std::vector<uint8_t>* data, std::string* error)
{
    std::ifstream in(LiveReportPathFor(this), std::ios::binary);
    if (!in)
    {
        *error = std::string("cannot read the live report: ") + std::strerror(errno);
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool SignalCrashReporter::PurgePendingReport(std::string* error)
{
    if (std::remove(LiveReportPathFor(this).c_str()) != 0)
    {
        *error = std::string("cannot remove the live report: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool SignalCrashReporter::ParseReport(const std::vector<uint8_t>& data, Report* report, std::string* error)
{
    Vxcrash__Report* parsed = vxcrash__report__unpack(nullptr, data.size(), data.data());
    if (!parsed)
    {
        *error = "the report is damaged";
        return false;
    }
    if (parsed->version != kReportVersion)
    {
        *error = "the report has version " + std::to_string(parsed->version);
        vxcrash__report__free_unpacked(parsed, nullptr);
        return false;
    }
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    *report = Report();
    report->signalName = text(parsed->signal->name);
    report->signalCode = text(parsed->signal->code);
    report->signalAddress = parsed->signal->address;
    for (size_t i = 0; i < parsed->n_threads; ++i)
    {
        Thread thread;
        thread.number = parsed->threads[i]->number;
        thread.crashed = parsed->threads[i]->crashed != 0;
        for (size_t f = 0; f < parsed->threads[i]->n_frames; ++f)
            thread.frames.push_back({parsed->threads[i]->frames[f]->instruction_pointer});
        report->threads.push_back(std::move(thread));
    }
    for (size_t i = 0; i < parsed->n_images; ++i)
        report->images.push_back({parsed->images[i]->base_address, parsed->images[i]->size, text(parsed->images[i]->name), text(parsed->images[i]->uuid)});
    if (const Vxcrash__ManagedException* exception = parsed->managed_exception)
    {
        report->hasManagedException = true;
        report->exceptionType = text(exception->name);
        report->exceptionMessage = text(exception->message);
        report->exceptionStackTrace = text(exception->stack_trace);
    }
    for (size_t i = 0; i < parsed->n_log_messages; ++i)
    {
        const Vxcrash__LogMessage& log = *parsed->log_messages[i];
        report->logs.push_back({text(log.text), log.timestamp, log.frame, (int32_t)(int16_t)(uint16_t)log.type});
    }
    for (size_t i = 0; i < parsed->n_metadata; ++i)
        report->metadata.emplace_back(text(parsed->metadata[i]->key), text(parsed->metadata[i]->value));
    vxcrash__report__free_unpacked(parsed, nullptr);
    return true;
}
} // namespace

CrashReporter& GetSignalCrashReporter()
{
    static SignalCrashReporter reporter;
    return reporter;
}

bool WriteLiveReportForTests(int signalNumber, uint64_t address)
{
    if (!s_Reporter)
        return false;
    siginfo_t info{};
    info.si_code = SI_USER;
    info.si_addr = reinterpret_cast<void*>(address);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, (int)kMaxFrames);
    s_Reporter->WriteLiveReport(signalNumber, &info, 0, frames, count);
    return true;
}
} // namespace host::crash
