// The boot loader link's port on Windows, read with COMMTIMEOUTS instead of
// comm events. Some drivers (USB serial adapters, Wine's COM port) report the
// second piece of a reply late, with an empty event mask or not at all, so a
// reader that waits for events loses it. A blocking ReadFile with "return as
// soon as one byte is there, or after N ms" depends only on the bytes.
#include "SystemSerialPort.h"

#include "CommandLine.h"

#include <windows.h>

namespace {

// Quiet after a byte that ends a read: much shorter than the link's own
// waits (an acknowledgement is complete after 10 ms of quiet).
constexpr DWORD ByteGapMs = 2;

class WinSerialPort : public SerialPort
{
public:
    ~WinSerialPort() override { close(); }

    bool open(const QString &device) override
    {
        close();
        QString path = CommandLine::portPath(device);
        // COM10 and above are reachable only by their device path.
        if (!path.startsWith(QLatin1String("\\\\.\\")))
            path.prepend(QLatin1String("\\\\.\\"));
        handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        isBroken = false;
        rx.clear();
        readTimeout = -2;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle, &dcb)) {
            close();
            return false;
        }
        dcb.BaudRate = CBR_115200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        // A framing or overrun error must not abort every later read.
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(handle, &dcb)) {
            close();
            return false;
        }
        SetupComm(handle, 4096, 4096);
        return setReadTimeout(0);
    }

    Dtr raiseDtr() override
    {
        if (handle == INVALID_HANDLE_VALUE)
            return Dtr::Failed;
        const bool raised = EscapeCommFunction(handle, SETDTR);
        const DWORD err = raised ? ERROR_SUCCESS : GetLastError();
        EscapeCommFunction(handle, CLRRTS);
        if (raised)
            return Dtr::Raised;
        // A pseudo-terminal under Wine and some virtual ports have no modem
        // lines; a port that is gone answers with one of these instead.
        return portGone(err) ? Dtr::Failed : Dtr::Unsupported;
    }

    void purge() override
    {
        if (handle == INVALID_HANDLE_VALUE || isBroken)
            return;
        PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        clearErrors();
        rx.clear();
    }

    bool write(const QByteArray &bytes) override
    {
        if (handle == INVALID_HANDLE_VALUE || isBroken)
            return false;
        DWORD written = 0;
        if (!WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)) {
            failed(GetLastError());
            return false;
        }
        return written == DWORD(bytes.size());
    }

    qint64 waiting() override
    {
        if (handle == INVALID_HANDLE_VALUE || isBroken)
            return 0;
        while (readSome(0) == Got::Bytes) {
        }
        return isBroken ? 0 : rx.size();
    }

    QByteArray read(qint64 max) override
    {
        if (handle == INVALID_HANDLE_VALUE || isBroken)
            return QByteArray();
        if (rx.size() < max)
            waiting();
        const QByteArray out = rx.left(max);
        rx.remove(0, out.size());
        return out;
    }

    Wait waitForData(int ms) override
    {
        if (handle == INVALID_HANDLE_VALUE || isBroken)
            return Wait::Error;
        // Bytes the driver already holds count as new: they were not read yet.
        Got got = readSome(0);
        if (got == Got::Nothing)
            got = readSome(ms > 0 ? ms : 0);
        switch (got) {
        case Got::Bytes: return Wait::Data;
        case Got::Nothing: return Wait::Timeout;
        case Got::Error: break;
        }
        return Wait::Error;
    }

    bool broken() const override { return isBroken; }

    void close() override
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
        rx.clear();
    }

private:
    enum class Got { Bytes, Nothing, Error };

    static bool portGone(DWORD err)
    {
        switch (err) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_HANDLE:
        case ERROR_GEN_FAILURE:
            return true;
        default:
            return false;
        }
    }

    void clearErrors()
    {
        DWORD errors = 0;
        ClearCommError(handle, &errors, nullptr);
    }

    void failed(DWORD err)
    {
        if (err == ERROR_OPERATION_ABORTED) {
            // A line error with abort-on-error set by another program: clear
            // it and go on.
            clearErrors();
            return;
        }
        if (portGone(err))
            isBroken = true;
    }

    // ms 0: return at once with what is there. Otherwise wait at most ms for
    // bytes and return once the line has been quiet for a moment after
    // them. (Windows would return at the first byte with a MAXDWORD
    // multiplier, but Wine then waits out the whole time; the gap between
    // bytes ends a read on both.)
    bool setReadTimeout(int ms)
    {
        if (ms == readTimeout)
            return true;
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = ms > 0 ? ByteGapMs : MAXDWORD;
        t.ReadTotalTimeoutMultiplier = 0;
        t.ReadTotalTimeoutConstant = DWORD(ms > 0 ? ms : 0);
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = 1000; // a frame leaves within this or the write failed
        if (!SetCommTimeouts(handle, &t)) {
            failed(GetLastError());
            readTimeout = -2;
            return !isBroken;
        }
        readTimeout = ms;
        return true;
    }

    Got readSome(int ms)
    {
        if (!setReadTimeout(ms))
            return Got::Error;
        char buffer[1024];
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            failed(GetLastError());
            return isBroken ? Got::Error : Got::Nothing;
        }
        if (got == 0)
            return Got::Nothing;
        rx.append(buffer, int(got));
        return Got::Bytes;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    QByteArray rx; // read from the driver, not yet taken by the link
    int readTimeout = -2;
    bool isBroken = false;
};

} // namespace

std::unique_ptr<SerialPort> makeSystemSerialPort() { return std::make_unique<WinSerialPort>(); }
