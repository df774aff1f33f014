#include <windows.h>

#include "platform/process.hpp"
#include "base/win_text.hpp"
#include "platform/unique_handle_win.hpp"

namespace zbl {

std::optional<std::filesystem::path> find_executable(std::string_view name,
                                                     const std::vector<std::filesystem::path>& folders) {
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    for (const auto& folder : folders) {
        std::filesystem::path candidate = folder / std::filesystem::path(win::widen(name));
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

namespace {

// One argument quoted so that the C runtime's parser gives it back unchanged: backslashes are
// doubled only where they precede a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Starts the program with its standard streams on the null device and no window; the error text
// when it did not. With `suspended` its first thread waits for ResumeThread.
std::string spawn(const std::filesystem::path& program, const std::vector<std::string>& args, PROCESS_INFORMATION& info,
                  bool suspended = false) {
    const std::wstring application = program.wstring();
    std::wstring line;
    append_quoted(line, application);
    for (const auto& arg : args) append_quoted(line, win::widen(arg));

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    detail::UniqueHandle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                                 nullptr));
    if (!null_device.valid()) return "cannot open the null device";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null_device.get();
    // The application name is given, so the command line is never searched for a program.
    const DWORD flags = CREATE_NO_WINDOW | (suspended ? CREATE_SUSPENDED : 0);
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &info))
        return "cannot start: error " + std::to_string(GetLastError());
    return {};
}

// A job that bounds the memory each of its processes commits and kills them all when its handle
// closes; null when the system refuses one.
HANDLE memory_bounded_job(size_t memory_limit) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    limits.ProcessMemoryLimit = memory_limit;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

ProcessOutcome start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
    ProcessOutcome outcome;
    PROCESS_INFORMATION info{};
    outcome.error = spawn(program, args, info);
    if (!outcome.error.empty()) return outcome;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    outcome.started = true;
    return outcome;
}

ProcessOutcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::chrono::milliseconds time_limit, size_t memory_limit) {
    ProcessOutcome outcome;
    detail::UniqueHandle job(memory_limit > 0 ? memory_bounded_job(memory_limit) : nullptr);
    if (memory_limit > 0 && !job.valid()) {
        outcome.error = "cannot bound the memory: error " + std::to_string(GetLastError());
        return outcome;
    }
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so not one instruction runs unbounded.
    outcome.error = spawn(program, args, info, job.valid());
    if (!outcome.error.empty()) return outcome;
    detail::UniqueHandle process(info.hProcess);
    detail::UniqueHandle thread(info.hThread);
    if (job.valid()) {
        if (!AssignProcessToJobObject(job.get(), process.get())) {
            outcome.error = "cannot bound the memory: error " + std::to_string(GetLastError());
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), INFINITE);
            return outcome;
        }
        ResumeThread(thread.get());
    }
    outcome.started = true;
    DWORD waited = WaitForSingleObject(process.get(), static_cast<DWORD>(time_limit.count()));
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        outcome.timed_out = true;
        outcome.error = "time limit passed";
        return outcome;
    }
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    outcome.exit_code = static_cast<int>(code);
    // NTSTATUS error codes: an access violation, a stack overflow, no memory...
    outcome.crashed = code >= 0xC0000000u;
    if (code != 0) outcome.error = "exit code " + std::to_string(code);
    return outcome;
}

}  // namespace zbl
