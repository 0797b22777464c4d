// NAME.com beside the windowed NAME.exe. cmd.exe and PowerShell do not wait
// for a windowed program, so its output would land after the next prompt and
// %ERRORLEVEL% would stay 0. Typed without extension, NAME finds NAME.com
// first (PATHEXT); it starts NAME.exe with the same arguments on the same
// console or redirected handles, waits, and returns its exit code.
#include <windows.h>

#include <string>

namespace {

// The raw command line after the program's own name, read as Windows reads
// that name (quoted up to the next quote, else up to the first blank), so
// the arguments reach NAME.exe byte for byte, quoting and all.
const wchar_t *afterProgramName(const wchar_t *p)
{
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    return p;
}

// Ctrl+C reaches NAME.exe on the same console; it decides when to end, and
// this waits for its exit code.
BOOL WINAPI keepWaiting(DWORD) { return TRUE; }

int failure(const std::wstring &text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &bytes[0], size, nullptr, nullptr);
    bytes += "\r\n";
    DWORD written = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        WriteFile(err, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    return 1;
}

} // namespace

int main()
{
    std::wstring self(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &self[0], DWORD(self.size()));
    if (n == 0 || n >= self.size())
        return failure(L"cannot find the program's own file");
    self.resize(n);
    const size_t slash = self.find_last_of(L"\\/");
    const size_t dot = self.find_last_of(L'.');
    std::wstring exe = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)
        ? self.substr(0, dot) + L".exe"
        : self + L".exe";

    std::wstring command = L"\"" + exe + L"\"" + afterProgramName(GetCommandLineW());
    SetConsoleCtrlHandler(keepWaiting, TRUE);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
        return failure(L"cannot start " + exe + L" (Windows error " + std::to_wstring(GetLastError()) + L")");
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(process.hProcess, &code))
        code = 1;
    CloseHandle(process.hProcess);
    return int(code);
}
