/* comm-probe: exercises the Win32 serial API on one port and prints one line per call.
 *
 *   comm-probe.exe [COMn]     (default COM5)
 *
 * The far end is expected to echo every byte back (pty-echo.py does that on a pty master).
 * Exit status: 0 when open, 19200 8N1, overlapped write and the echoed read all worked.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <stdio.h>
#include <string.h>

/* Counts every failed report for the summary line. It doesn't decide the exit status. */
static int failures;

/* Lets the far end see each line setting before the next one replaces it. */
static const DWORD settle_ms = 200;

/* On failure this reads the thread's last error, so a caller that does other work after the tested
   call must save the error and set it again before reporting. A check that fails without a failing
   API call has to set an error of its own, or a stale one is printed. */
static void report(const char *what, BOOL ok, const char *detail)
{
    if (ok) {
        printf("%-34s OK%s%s\n", what, detail && *detail ? "  " : "", detail ? detail : "");
    } else {
        DWORD err = GetLastError();
        char text[256] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, err, 0,
                       text, sizeof text, NULL);
        /* System messages end with a line break, which is cut here to keep one line per call. If
           no message is found, the text stays empty. */
        text[strcspn(text, "\r\n")] = 0;
        printf("%-34s FAIL error %lu (%s)%s%s\n", what, (unsigned long)err, text,
               detail && *detail ? "  " : "", detail ? detail : "");
        failures++;
    }
    fflush(stdout);
}

/* Writes three characters per byte. The loop stops while there is still room for those three and
   the terminator, so long input is cut at a whole byte: the 12 test bytes take 36 characters. */
static void hex(char *out, size_t cap, const unsigned char *p, DWORD n)
{
    size_t used = 0;
    out[0] = 0;
    for (DWORD i = 0; i < n && used + 4 < cap; i++)
        used += (size_t)snprintf(out + used, cap - used, "%02x ", p[i]);
}

/* Waits for an overlapped operation; FALSE with the error set on timeout or failure. */
static BOOL finish(HANDLE h, OVERLAPPED *ov, DWORD ms, DWORD *n)
{
    /* A timeout is not an error to the wait function, so the code is set by hand for report to
       show. The operation is still pending at that point; nothing here cancels it. */
    DWORD w = WaitForSingleObject(ov->hEvent, ms);
    if (w == WAIT_TIMEOUT) {
        SetLastError(WAIT_TIMEOUT);
        return FALSE;
    }
    /* The event is already signalled, so the result is fetched without waiting. */
    return GetOverlappedResult(h, ov, n, FALSE);
}

/* Treats "pending" as a successful start. It must directly follow the I/O call, since it reads the
   last error. Callers go on to finish in either case, because an operation that completes at once
   signals its event too. */
static BOOL start_io(BOOL started)
{
    return started || GetLastError() == ERROR_IO_PENDING;
}

/* Sends one buffer with its own event and stores the transferred count through written. Success
   doesn't mean that all bytes went out, so callers that care compare the count with the length. */
static BOOL write_all(HANDLE h, const void *buf, DWORD len, DWORD *written)
{
    OVERLAPPED ov = {0};
    ov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    BOOL ok = start_io(WriteFile(h, buf, len, NULL, &ov)) && finish(h, &ov, 3000, written);
    /* Closing the event may change the last error, so the write's own error is kept across it. */
    DWORD err = GetLastError();
    CloseHandle(ov.hEvent);
    SetLastError(err);
    return ok;
}

/* Reads until len bytes came or ms passed, with overlapped ReadFile calls. */
static DWORD read_some(HANDLE h, unsigned char *buf, DWORD len, DWORD ms, BOOL *ok)
{
    DWORD got = 0, start = GetTickCount();
    *ok = TRUE;
    /* The unsigned subtraction stays right when the tick count wraps. The limit is checked only
       between reads and each wait may take ms again, so a call can last almost twice as long. */
    while (got < len && GetTickCount() - start < ms) {
        OVERLAPPED ov = {0};
        DWORD n = 0;
        ov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        if (!start_io(ReadFile(h, buf + got, len - got, NULL, &ov)) || !finish(h, &ov, ms, &n)) {
            DWORD err = GetLastError();
            CancelIo(h);
            CloseHandle(ov.hEvent);
            SetLastError(err);
            *ok = FALSE;
            break;
        }
        CloseHandle(ov.hEvent);
        /* A read that ends by the port's own timeout adds 0 bytes and the loop tries again.
           Running out of time is not a failure: ok stays TRUE and the caller sees a count below
           len. */
        got += n;
    }
    return got;
}

/* Prints the settings through report as a success, so it is called only after GetCommState has
   worked. */
static void print_dcb(const char *what, const DCB *d)
{
    char line[160];
    snprintf(line, sizeof line,
             "baud %lu, %u data bits, parity %u, stop %u, binary %u, dtr %u, rts %u, "
             "cts %u, dsr %u, xon/xoff %u/%u",
             (unsigned long)d->BaudRate, d->ByteSize, d->Parity, d->StopBits, d->fBinary,
             d->fDtrControl, d->fRtsControl, d->fOutxCtsFlow, d->fOutxDsrFlow, d->fOutX, d->fInX);
    report(what, TRUE, line);
}

int main(int argc, char **argv)
{
    const char *port = argc > 1 ? argv[1] : "COM5";
    char path[64], detail[256];
    /* The device prefix is needed for ports from COM10 up; plain names work only for COM1 to COM9. */
    snprintf(path, sizeof path, "\\\\.\\%s", port);
    setvbuf(stdout, NULL, _IONBF, 0);

    /* Serial ports can't be shared, so the share mode is 0. That is also why this handle must be
       closed before the blocking test opens the same port. */
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, NULL);
    snprintf(detail, sizeof detail, "%s", path);
    report("CreateFile (overlapped)", h != INVALID_HANDLE_VALUE, detail);
    if (h == INVALID_HANDLE_VALUE)
        return 2;

    COMMPROP prop = {0};
    BOOL ok = GetCommProperties(h, &prop);
    snprintf(detail, sizeof detail, "max baud 0x%lx, settable baud 0x%lx, provider subtype %lu",
             (unsigned long)prop.dwMaxBaud, (unsigned long)prop.dwSettableBaud,
             (unsigned long)prop.dwProvSubType);
    report("GetCommProperties", ok, ok ? detail : NULL);

    DCB dcb = {0};
    dcb.DCBlength = sizeof dcb;
    ok = GetCommState(h, &dcb);
    if (ok)
        print_dcb("GetCommState (as opened)", &dcb);
    else
        report("GetCommState (as opened)", FALSE, NULL);

    /* 19200 8N1, no flow control; DTR and RTS left alone first, a pty has no modem lines. */
    dcb.BaudRate = CBR_19200;
    /* Each flag that could change or hold back data is set explicitly, because the structure still
       carries whatever the port was opened with. */
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    /* Kept for the summary; a read-back that differs clears it again, so accepting the call alone
       is not enough. */
    BOOL state_ok = SetCommState(h, &dcb);
    report("SetCommState 19200 8N1 (DTR/RTS off)", state_ok, NULL);
    Sleep(settle_ms);

    DCB back = {0};
    back.DCBlength = sizeof back;
    ok = GetCommState(h, &back);
    if (ok) {
        print_dcb("GetCommState (read back)", &back);
        if (back.BaudRate != CBR_19200 || back.ByteSize != 8 || back.Parity != NOPARITY ||
            back.StopBits != ONESTOPBIT) {
            /* No call failed here, so an error is supplied for report to print. */
            SetLastError(ERROR_INVALID_DATA);
            report("read-back matches 19200 8N1", FALSE, NULL);
            state_ok = FALSE;
        } else {
            report("read-back matches 19200 8N1", TRUE, NULL);
        }
    } else {
        report("GetCommState (read back)", FALSE, NULL);
    }

    /* The settings read back serve as the base for each variation below. Copying them again
       between groups keeps one test's flags out of the next; only the handshake test builds on the
       one before it, with DTR still enabled. */
    DCB with_lines = back;
    with_lines.fDtrControl = DTR_CONTROL_ENABLE;
    with_lines.fRtsControl = RTS_CONTROL_ENABLE;
    report("SetCommState (DTR/RTS enable)", SetCommState(h, &with_lines), NULL);
    Sleep(settle_ms);
    /* The two halves of hardware handshake: RTS follows the state of the input buffer, and CTS
       gates the output. */
    with_lines.fRtsControl = RTS_CONTROL_HANDSHAKE;
    with_lines.fOutxCtsFlow = TRUE;
    report("SetCommState (RTS/CTS handshake)", SetCommState(h, &with_lines), NULL);
    Sleep(settle_ms);
    with_lines = back;
    with_lines.fOutX = TRUE;
    with_lines.fInX = TRUE;
    /* The usual XON and XOFF codes. The echo message contains the same two bytes, so this mode
       must be off again before the data tests. */
    with_lines.XonChar = 0x11;
    with_lines.XoffChar = 0x13;
    with_lines.XonLim = 100;
    with_lines.XoffLim = 100;
    report("SetCommState (XON/XOFF)", SetCommState(h, &with_lines), NULL);
    Sleep(settle_ms);
    with_lines = back;
    /* A rate without a CBR constant. A refusal adds to the failure count but leaves the core
       result alone. */
    with_lines.BaudRate = 250000;
    report("SetCommState (250000, non-standard)", SetCommState(h, &with_lines), NULL);
    Sleep(settle_ms);
    with_lines = back;
    with_lines.Parity = EVENPARITY;
    with_lines.fParity = TRUE;
    with_lines.ByteSize = 7;
    with_lines.StopBits = TWOSTOPBITS;
    report("SetCommState (7E2)", SetCommState(h, &with_lines), NULL);
    Sleep(settle_ms);
    /* Back to plain 8N1 for the data tests. */
    report("SetCommState (8N1 again)", SetCommState(h, &back), NULL);

    COMMTIMEOUTS to = {0};
    /* With these two maximum values a read returns as soon as anything is there and otherwise
       waits up to 500 ms for the first byte. It may thus deliver fewer bytes than asked for, which
       is why read_some loops. */
    to.ReadIntervalTimeout = MAXDWORD;
    to.ReadTotalTimeoutMultiplier = MAXDWORD;
    to.ReadTotalTimeoutConstant = 500;
    /* Shorter than the 3000 ms that write_all waits, so a stuck write is ended by the port's
       timeout first. */
    to.WriteTotalTimeoutConstant = 2000;
    report("SetCommTimeouts (wait-for-any, 500 ms)", SetCommTimeouts(h, &to), NULL);
    COMMTIMEOUTS to_back = {0};
    ok = GetCommTimeouts(h, &to_back);
    snprintf(detail, sizeof detail, "interval %lu, mult %lu, const %lu, write const %lu",
             (unsigned long)to_back.ReadIntervalTimeout,
             (unsigned long)to_back.ReadTotalTimeoutMultiplier,
             (unsigned long)to_back.ReadTotalTimeoutConstant,
             (unsigned long)to_back.WriteTotalTimeoutConstant);
    report("GetCommTimeouts", ok, ok ? detail : NULL);

    report("SetupComm 4096/4096", SetupComm(h, 4096, 4096), NULL);
    report("PurgeComm (all four)",
           PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT), NULL);

    /* Modem-line events (CTS, DSR, RLSD, RING) are left out: they need the line status,
       which a pseudo-terminal does not have; each is tried on its own further down. */
    DWORD want = EV_RXCHAR | EV_TXEMPTY | EV_ERR | EV_BREAK;
    report("SetCommMask", SetCommMask(h, want), NULL);
    DWORD mask = 0;
    ok = GetCommMask(h, &mask);
    snprintf(detail, sizeof detail, "0x%lx", (unsigned long)mask);
    /* The mask must come back exactly as set, not merely without an error. */
    report("GetCommMask", ok && mask == want, detail);

    /* Echo round trip: wait for EV_RXCHAR with an overlapped WaitCommEvent, write, read. */
    OVERLAPPED wev = {0};
    wev.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    /* The pending wait stores its result here later, so this variable and the OVERLAPPED must stay
       in place until the wait has ended. */
    DWORD events = 0;
    /* Started before anything is written, so that the echo arrives while the wait is pending. */
    BOOL started = WaitCommEvent(h, &events, &wev);
    /* Saved at once because the formatting below may change it. */
    DWORD start_err = GetLastError();
    BOOL wait_running = started || start_err == ERROR_IO_PENDING;
    snprintf(detail, sizeof detail, started ? "completed at once, events 0x%lx" : "pending",
             (unsigned long)events);
    SetLastError(start_err);
    report("WaitCommEvent (overlapped start)", wait_running, detail);

    /* Beyond the letters, these are bytes a line not fully transparent would drop, translate or
       act on: NUL, 0xff, XON, XOFF, CR, LF and DEL. */
    const unsigned char msg[] = {'d', 'l', 'n', '7', 'w', 0x00, 0xff, 0x11, 0x13, '\r', '\n', 0x7f};
    DWORD written = 0;
    BOOL write_ok = write_all(h, msg, sizeof msg, &written) && written == sizeof msg;
    snprintf(detail, sizeof detail, "%lu of %u bytes", (unsigned long)written, (unsigned)sizeof msg);
    report("WriteFile (overlapped)", write_ok, detail);

    DWORD seen = 0, t0 = GetTickCount(), why = 0, rounds = 0;
    BOOL rx_event = FALSE;
    const char *how = "could not start";
    if (wait_running) {
        /* Other events in the mask can end a wait before the echo arrives, so the wait is
           restarted until EV_RXCHAR comes. If EV_TXEMPTY (0x4) comes first and EV_RXCHAR (0x1)
           next, this reports 2 waits and events 0x5. */
        for (;;) {
            DWORD n = 0;
            rounds++;
            /* A wait that completed at once already has its events, so only a pending one is
               waited for. */
            if (!started && !finish(h, &wev, 3000, &n)) {
                why = GetLastError();
                how = "wait ended without result";
                break;
            }
            seen |= events;
            if (events & EV_RXCHAR) {
                rx_event = TRUE;
                how = "signalled";
                break;
            }
            /* Bounds the whole loop; otherwise a stream of other events could keep restarting it,
               since each wait has a fresh 3 s. */
            if (GetTickCount() - t0 > 3000) {
                why = WAIT_TIMEOUT;
                how = "timed out";
                break;
            }
            /* The event is manual-reset: left signalled, it would make the next wait look
               finished. The old event bits are cleared for the same reason. */
            ResetEvent(wev.hEvent);
            events = 0;
            started = WaitCommEvent(h, &events, &wev);
            if (!start_io(started)) {
                why = GetLastError();
                how = "restart failed";
                break;
            }
        }
    }
    snprintf(detail, sizeof detail, "%s after %lu wait(s), events seen 0x%lx", how,
             (unsigned long)rounds, (unsigned long)seen);
    SetLastError(why);
    report("WaitCommEvent signals EV_RXCHAR", rx_event, detail);
    /* The same event and OVERLAPPED are used again below, so a wait that may still be pending is
       cancelled first. */
    if (!rx_event)
        CancelIo(h);

    DWORD errors = 0;
    COMSTAT st = {0};
    ok = ClearCommError(h, &errors, &st);
    snprintf(detail, sizeof detail, "errors 0x%lx, in queue %lu, out queue %lu",
             (unsigned long)errors, (unsigned long)st.cbInQue, (unsigned long)st.cbOutQue);
    report("ClearCommError", ok, detail);

    unsigned char buf[64];
    char hx[200];
    BOOL rok;
    /* Waiting for the event took no bytes out of the queue, so the whole echo is still there to be
       read. */
    DWORD got = read_some(h, buf, sizeof msg, 3000, &rok);
    hex(hx, sizeof hx, buf, got);
    snprintf(detail, sizeof detail, "%lu bytes: %s", (unsigned long)got, hx);
    /* The length is checked first, so the comparison never touches bytes the read didn't fill. */
    BOOL echo_ok = rok && got == sizeof msg && memcmp(buf, msg, sizeof msg) == 0;
    /* A short or different echo is not an API error, so one is set. If the read itself failed, its
       own error is kept. */
    if (!echo_ok && rok)
        SetLastError(ERROR_INVALID_DATA);
    report("ReadFile (overlapped) echo matches", echo_ok, detail);

    /* WaitCommEvent when the echoed bytes are already waiting in the input queue. */
    write_all(h, "q", 1, &written);
    /* Gives the echo time to reach the input queue before the wait starts. */
    Sleep(300);
    SetCommMask(h, EV_RXCHAR);
    ResetEvent(wev.hEvent);
    events = 0;
    started = WaitCommEvent(h, &events, &wev);
    start_err = GetLastError();
    if (!started && start_err == ERROR_IO_PENDING) {
        DWORD nq = 0;
        /* From here on started means that the wait has completed, either at once or within this
           second. */
        started = finish(h, &wev, 1000, &nq);
        start_err = GetLastError();
        if (!started)
            CancelIo(h);
    }
    snprintf(detail, sizeof detail, "events 0x%lx", (unsigned long)events);
    SetLastError(start_err);
    report("WaitCommEvent EV_RXCHAR, data queued", started && (events & EV_RXCHAR), started ? detail : NULL);
    /* Takes the echoed byte out, so the next read test doesn't receive it in front of its own
       data. */
    read_some(h, buf, 1, 1000, &rok);
    SetCommMask(h, want);

    /* A read that is pending before the data exists, with no read timeouts at all. */
    COMMTIMEOUTS block = {0};
    /* With all timeouts at 0 a read completes only when every requested byte has come. The pending
       read below therefore has to end with all 4 bytes. */
    report("SetCommTimeouts (blocking reads)", SetCommTimeouts(h, &block), NULL);
    OVERLAPPED rov = {0};
    rov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    unsigned char four[4] = {0};
    BOOL rs = ReadFile(h, four, sizeof four, NULL, &rov);
    DWORD rs_err = GetLastError();
    SetLastError(rs_err);
    /* Here the expected outcome is a FALSE return with the pending code; a read that completes at
       once is the failure. */
    report("ReadFile pending before data", !rs && rs_err == ERROR_IO_PENDING, rs ? "completed at once" : NULL);
    write_all(h, "ABCD", 4, &written);
    DWORD n4 = 0;
    ok = finish(h, &rov, 3000, &n4);
    /* The buffer has no terminator, so the precision limits the output to its 4 bytes. */
    snprintf(detail, sizeof detail, "%lu bytes: %.4s", (unsigned long)n4, (const char *)four);
    report("pending ReadFile completes", ok && n4 == 4 && memcmp(four, "ABCD", 4) == 0, detail);
    if (!ok)
        CancelIo(h);

    /* CancelIo on a read that has nothing to wait for. */
    ResetEvent(rov.hEvent);
    /* The earlier echoes have been read and the timeouts are still 0, so nothing but the cancel is
       expected to end this read. */
    rs = ReadFile(h, buf, sizeof buf, NULL, &rov);
    CancelIo(h);
    DWORD nc = 0;
    ok = finish(h, &rov, 2000, &nc);
    DWORD cancel_err = GetLastError();
    snprintf(detail, sizeof detail, "result %s, error %lu", ok ? "success" : "failure",
             (unsigned long)cancel_err);
    SetLastError(cancel_err);
    /* Success is inverted: the read must fail, and with the aborted code. A timeout of the wait or
       a normal completion counts as a failure. */
    report("CancelIo aborts a pending read", !ok && cancel_err == ERROR_OPERATION_ABORTED, detail);

    /* PurgeComm drops what is already queued for reading. */
    report("SetCommTimeouts (wait-for-any, 500 ms)", SetCommTimeouts(h, &to), NULL);
    write_all(h, "junk", 4, &written);
    Sleep(300);
    ClearCommError(h, &errors, &st);
    DWORD before = st.cbInQue;
    ok = PurgeComm(h, PURGE_RXCLEAR);
    ClearCommError(h, &errors, &st);
    snprintf(detail, sizeof detail, "in queue %lu before, %lu after", (unsigned long)before,
             (unsigned long)st.cbInQue);
    /* The count before the purge must be 4, because an empty queue afterwards proves nothing if
       the echo had never arrived. */
    report("PurgeComm (RXCLEAR) empties input", ok && before == 4 && st.cbInQue == 0, detail);

    /* The order matters: each state is undone by the entry after it. Without SETXON and CLRBREAK
       the output would stay held back or in break, and the character sent further down might not
       get out. */
    static const struct { DWORD fn; const char *name; } esc[] = {
        {SETDTR, "EscapeCommFunction SETDTR"},     {CLRDTR, "EscapeCommFunction CLRDTR"},
        {SETRTS, "EscapeCommFunction SETRTS"},     {CLRRTS, "EscapeCommFunction CLRRTS"},
        {SETXOFF, "EscapeCommFunction SETXOFF"},   {SETXON, "EscapeCommFunction SETXON"},
        {SETBREAK, "EscapeCommFunction SETBREAK"}, {CLRBREAK, "EscapeCommFunction CLRBREAK"},
    };
    for (size_t i = 0; i < sizeof esc / sizeof esc[0]; i++)
        report(esc[i].name, EscapeCommFunction(h, esc[i].fn), NULL);
    report("SetCommBreak", SetCommBreak(h), NULL);
    report("ClearCommBreak", ClearCommBreak(h), NULL);

    DWORD modem = 0;
    ok = GetCommModemStatus(h, &modem);
    snprintf(detail, sizeof detail, "0x%lx", (unsigned long)modem);
    report("GetCommModemStatus", ok, detail);

    report("TransmitCommChar", TransmitCommChar(h, 'Z'), NULL);
    report("FlushFileBuffers", FlushFileBuffers(h), NULL);
    got = read_some(h, buf, 1, 1000, &rok);
    snprintf(detail, sizeof detail, "%lu byte(s)%s", (unsigned long)got, got && buf[0] == 'Z' ? " 'Z'" : "");
    report("TransmitCommChar echo", rok && got == 1 && buf[0] == 'Z', detail);

    /* Which event masks can an overlapped WaitCommEvent wait on at all? */
    static const struct { DWORD mask; const char *name; } masks[] = {
        {EV_RXCHAR, "EV_RXCHAR"}, {EV_RXFLAG, "EV_RXFLAG"}, {EV_TXEMPTY, "EV_TXEMPTY"},
        {EV_CTS, "EV_CTS"},       {EV_DSR, "EV_DSR"},       {EV_RLSD, "EV_RLSD"},
        {EV_BREAK, "EV_BREAK"},   {EV_ERR, "EV_ERR"},       {EV_RING, "EV_RING"},
        {EV_RXCHAR | EV_TXEMPTY | EV_ERR | EV_BREAK | EV_CTS | EV_DSR | EV_RLSD | EV_RING, "all"},
    };
    /* A mask passes if its wait completes at once, or if it stays pending and can then be ended by
       a new mask or by CancelIo. An immediate refusal, or an end within the quiet 300 ms, fails. */
    for (size_t i = 0; i < sizeof masks / sizeof masks[0]; i++) {
        char what[64];
        snprintf(what, sizeof what, "WaitCommEvent %s", masks[i].name);
        SetCommMask(h, masks[i].mask);
        /* The event is shared by all rounds and may still be signalled from the previous one. */
        ResetEvent(wev.hEvent);
        events = 0;
        BOOL w = WaitCommEvent(h, &events, &wev);
        DWORD werr = GetLastError();
        if (!w && werr == ERROR_IO_PENDING) {
            /* Still pending after a quiet while? Then a new mask should end it with no events
               (as on Windows), or at least CancelIo. */
            DWORD nn = 0;
            BOOL early = WaitForSingleObject(wev.hEvent, 300) == WAIT_OBJECT_0;
            if (early) {
                BOOL r = GetOverlappedResult(h, &wev, &nn, FALSE);
                DWORD e = r ? 0 : GetLastError();
                snprintf(detail, sizeof detail, "pending, then ended by itself within 300 ms: %s %lu",
                         r ? "success, events" : "error", r ? (unsigned long)events : (unsigned long)e);
                /* If the wait ended with success there is no error to show, so a substitute is set
                   for report. */
                SetLastError(e ? e : ERROR_INVALID_STATE);
                report(what, FALSE, detail);
                continue;
            }
            SetCommMask(h, 0);
            BOOL by_mask = WaitForSingleObject(wev.hEvent, 500) == WAIT_OBJECT_0;
            BOOL by_cancel = FALSE;
            if (!by_mask) {
                CancelIo(h);
                /* A cancelled wait must report the aborted code; any other ending doesn't count as
                   cancelled. */
                by_cancel = !finish(h, &wev, 1000, &nn) && GetLastError() == ERROR_OPERATION_ABORTED;
            } else {
                /* Collects the result so that the OVERLAPPED is free for the next round. */
                GetOverlappedResult(h, &wev, &nn, FALSE);
            }
            snprintf(detail, sizeof detail, "stays pending; ended by %s (events 0x%lx)",
                     by_mask ? "SetCommMask(0)" : by_cancel ? "CancelIo (not by SetCommMask(0))" : "neither",
                     (unsigned long)events);
            /* Seen only if neither way ended the wait; report ignores the last error on success. */
            SetLastError(ERROR_INVALID_STATE);
            report(what, by_mask || by_cancel, detail);
        } else {
            snprintf(detail, sizeof detail, w ? "completed at once, events 0x%lx" : "",
                     (unsigned long)events);
            SetLastError(werr);
            report(what, w, detail);
        }
    }

    CloseHandle(rov.hEvent);
    CloseHandle(wev.hEvent);
    report("CloseHandle", CloseHandle(h), NULL);

    /* The same port opened for blocking I/O, as a reader thread would use it. */
    h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    report("CreateFile (blocking)", h != INVALID_HANDLE_VALUE, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        /* The new handle gets the 8N1 settings read back earlier, so this part doesn't depend on
           what the port kept after closing. */
        SetCommState(h, &back);
        /* In field order: interval and read multiplier at maximum for wait-for-any, 1000 ms for
           the first byte, no write multiplier, and 2000 ms per write. */
        COMMTIMEOUTS rt = {MAXDWORD, MAXDWORD, 1000, 0, 2000};
        SetCommTimeouts(h, &rt);
        PurgeComm(h, PURGE_RXCLEAR);
        written = 0;
        ok = WriteFile(h, "sync", 4, &written, NULL);
        report("WriteFile (blocking)", ok && written == 4, NULL);
        DWORD n = 0;
        memset(buf, 0, sizeof buf);
        ok = ReadFile(h, buf, 4, &n, NULL);
        /* Wait-for-any may return after the first byte: if only "s" has come, n is 1 and a second
           read asks for the other 3. */
        if (ok && n < 4) {
            DWORD more = 0;
            ok = ReadFile(h, buf + n, 4 - n, &more, NULL);
            n += more;
        }
        snprintf(detail, sizeof detail, "%lu bytes: %.4s", (unsigned long)n, (const char *)buf);
        report("ReadFile (blocking, wait-for-any)", ok && n == 4 && memcmp(buf, "sync", 4) == 0, detail);
        SetCommMask(h, EV_RXCHAR);
        /* Written before the wait because a blocking WaitCommEvent has no timeout; the byte's echo
           is what lets it return. */
        WriteFile(h, "w", 1, &written, NULL);
        Sleep(300);
        events = 0;
        ok = WaitCommEvent(h, &events, NULL);
        snprintf(detail, sizeof detail, "events 0x%lx", (unsigned long)events);
        report("WaitCommEvent EV_RXCHAR (blocking)", ok && (events & EV_RXCHAR), ok ? detail : NULL);
        report("CloseHandle (blocking)", CloseHandle(h), NULL);
    }

    /* The optional calls are left out on purpose: if only SETBREAK fails, the summary shows 1
       failed call and the exit status is still 0. */
    BOOL core = state_ok && write_ok && echo_ok;
    printf("summary: %d call(s) failed; core path (open, 19200 8N1, write, echo) %s\n", failures,
           core ? "works" : "FAILS");
    return core ? 0 : 1;
}
