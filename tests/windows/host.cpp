// The Windows screensaver host's part in the tests under Wine, played by a
// program of ours on the Windows side:
//
//   velmora-test-host preview SCR FORM
//     makes a 152 x 112 preview window as the display control panel does,
//     starts "SCR /p HWND" (FORM space) or "SCR /p:HWND" (FORM colon),
//     waits for the saver's child window of class "sspreview" to cover it
//     whole, lets it run, then destroys the window: the saver must end with
//     0 within a second. (What another process paints into a child of our
//     window never reaches the screen under Wine, so the pixels are not
//     read here.)
//   velmora-test-host gone SCR ROUNDS
//     the host that closes its preview early: ROUNDS times over, for each
//     delay from 0 to 300 ms in steps of 10, makes a preview window,
//     starts "SCR /p HWND", destroys the window after that delay: every
//     run must end within a second of the call, with 0 (or, where the
//     window went before the saver could read its size, with -1).
//   velmora-test-host line SCR
//     starts "SCR" followed by the bytes 0xE9 's': no request, so the
//     saver must end with 0 at once and show no window of its own.
//   velmora-test-host desktop
//     prints the number of the desktop window, a host window whose child
//     Wine shows on the screen, so that the preview's pixels can be read.
//   velmora-test-host run SCR [ARGS...]
//     starts "SCR ARGS..." (the arguments joined by blanks) as the Screen
//     Saver settings do, waits for its end and prints the exit code that
//     Windows gives for it, which it ends with too. (Wine ends a
//     program's other threads wherever they stand when it exits, and the
//     native libraries' exit handlers that run after can wait on what one
//     of them held; Wine's server ends a loader still tearing itself down
//     half a second after the program's last thread with SIGKILL, and its
//     unix status then tells nothing of the program's code.)
//   velmora-test-host keep
//     holds the desktop (see keep()) until it is ended.
//   velmora-test-host box SCR REQUEST TEXT [space|colon]
//     starts "SCR REQUEST" (with an owner window of ours appended after a
//     blank or a colon when asked), finds the box titled "Velmora", checks
//     its text (and its owner), presses Return as a person does: the saver
//     must end with 0. Without an owner of ours on the line, the box must
//     have none.
//
// Each check prints one line; the exit status is 0 when all held, 1 when
// one failed (its line says which, with the system's error where there is
// one). The helper's first line names its process and what it was asked;
// each saver it starts is named by its process too, as in Wine's messages
// (hex, with WINEDEBUG's +pid).

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int PREVIEW_WIDTH = 152;
constexpr int PREVIEW_HEIGHT = 112;
// The host window's own colour, as the control panel paints its preview area.
constexpr COLORREF HOST_COLOUR = RGB(0x20, 0x30, 0x80);

int fail(const char* what)
{
    std::printf("FAIL: %s\n", what);
    std::fflush(stdout);
    return 1;
}

// A call of the system's that failed, with its error.
int failCall(const char* call)
{
    const DWORD error = GetLastError();
    std::printf("FAIL: %s failed with error %lu\n", call, static_cast<unsigned long>(error));
    std::fflush(stdout);
    return 1;
}

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND makeHostWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = CreateSolidBrush(HOST_COLOUR);
    windowClass.lpszClassName = "velmora-test-host";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "velmora-test-host", "velmora-test-host",
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                  0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT, nullptr, nullptr, windowClass.hInstance,
                                  nullptr);
    UpdateWindow(window);
    return window;
}

// Lets the window system deliver what is waiting, for about ms.
void pump(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(10);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

bool startSaver(const std::string& commandLine, PROCESS_INFORMATION* process)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process)) {
        return false;
    }
    // Not a check's line: the log's, for what went wrong around it.
    std::printf("started %s as process %04lx\n", commandLine.c_str(), static_cast<unsigned long>(process->dwProcessId));
    std::fflush(stdout);
    return true;
}

// Waits up to ms for the process to end; its exit code, or -2 if it did not.
long waitForExit(const PROCESS_INFORMATION& process, DWORD ms)
{
    if (WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0) {
        return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<long>(code);
}

int preview(const char* scr, bool colon)
{
    HWND host = makeHostWindow();
    pump(200);
    char line[512];
    std::snprintf(line, sizeof line, "\"%s\" /p%c%llu", scr, colon ? ':' : ' ',
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(host)));
    PROCESS_INFORMATION process;
    if (!startSaver(line, &process)) {
        return failCall("CreateProcess");
    }
    // The saver makes its window hidden and shows it at once: found once
    // it shows.
    HWND child = nullptr;
    for (int i = 0; i < 200 && !(child && IsWindowVisible(child)); ++i) {
        pump(100);
        child = FindWindowExA(host, nullptr, "sspreview", nullptr);
    }
    if (!child) {
        TerminateProcess(process.hProcess, 1);
        return fail("no child window of class sspreview in the host window");
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(child, &owner);
    RECT area;
    GetWindowRect(child, &area);
    POINT corner = {area.left, area.top};
    ScreenToClient(host, &corner);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (owner != process.dwProcessId || corner.x != 0 || corner.y != 0 || area.right - area.left != PREVIEW_WIDTH ||
        area.bottom - area.top != PREVIEW_HEIGHT || !(style & WS_CHILD) || !IsWindowVisible(child)) {
        TerminateProcess(process.hProcess, 1);
        std::printf("# the child: process %lu (saver %lu), at %ld,%ld, %ld x %ld, style %08lx\n",
                    static_cast<unsigned long>(owner), static_cast<unsigned long>(process.dwProcessId), corner.x,
                    corner.y, area.right - area.left, area.bottom - area.top, static_cast<unsigned long>(style));
        return fail("the preview's window is not a visible child at 0,0 of the host's size");
    }
    // Its timer and paints run for a while, and the run goes on.
    pump(1500);
    if (waitForExit(process, 0) != -2) {
        return fail("the preview ended by itself");
    }
    std::printf("# preview: a visible sspreview child of the saver's at 0,0, %d x %d, still running\n", PREVIEW_WIDTH,
                PREVIEW_HEIGHT);
    // The second counts from the call, which waits for the saver's child
    // to go (under Wine without its virtual desktop, about 2 s).
    const DWORD called = GetTickCount();
    DestroyWindow(host);
    const DWORD returned = GetTickCount();
    const long code = waitForExit(process, 1000);
    const DWORD took = GetTickCount() - called;
    std::printf("# preview: DestroyWindow took %lu ms; the saver ended %lu ms after the call, with %ld\n",
                static_cast<unsigned long>(returned - called), static_cast<unsigned long>(took), code);
    if (code == -2 || took > 1000) {
        TerminateProcess(process.hProcess, 1);
        return fail("the preview did not end within a second of its host window");
    }
    return code == 0 ? 0 : fail("the preview's exit code is not 0");
}

int gone(const char* scr, int rounds)
{
    int worst = 0;
    int ended[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        for (int delay = 0; delay <= 300; delay += 10) {
            HWND host = makeHostWindow();
            pump(50);
            char line[512];
            std::snprintf(line, sizeof line, "\"%s\" /p %llu", scr,
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(host)));
            PROCESS_INFORMATION process;
            if (!startSaver(line, &process)) {
                return failCall("CreateProcess");
            }
            pump(static_cast<DWORD>(delay));
            const DWORD called = GetTickCount();
            DestroyWindow(host);
            const long code = waitForExit(process, 1000);
            const DWORD took = GetTickCount() - called;
            // Where the helper stood when something ended it, in its log.
            std::printf("gone: round %d at %d ms: code %ld, %lu ms after the call\n", round + 1, delay, code,
                        static_cast<unsigned long>(took));
            std::fflush(stdout);
            if (code == -2 || (code != 0 && code != -1) || took > 1000) {
                TerminateProcess(process.hProcess, 1);
                std::printf("# host gone at %d ms (round %d): the saver (process %04lx) %s %lu ms after the call, "
                            "code %ld\n", delay, round + 1, static_cast<unsigned long>(process.dwProcessId),
                            code == -2 ? "still ran" : "ended", static_cast<unsigned long>(took), code);
                return fail("a preview whose host went early did not end within a second, with 0 or -1");
            }
            ++ended[code == 0 ? 0 : 1];
            worst = std::max(worst, static_cast<int>(took));
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    std::printf("# host gone at 0-300 ms, %d rounds: every preview ended, %d with 0, %d with -1 (its size unread), "
                "at most %d ms after the call\n", rounds, ended[0], ended[1], worst);
    return 0;
}

int run(int argc, char** argv)
{
    std::string commandLine = std::string("\"") + argv[0] + "\"";
    for (int i = 1; i < argc; ++i) {
        commandLine += std::string(" ") + argv[i];
    }
    PROCESS_INFORMATION process;
    const DWORD started = GetTickCount();
    if (!startSaver(commandLine, &process)) {
        return failCall("CreateProcess");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("# run: process %04lx ended with %ld after %lu ms\n", static_cast<unsigned long>(process.dwProcessId),
                static_cast<long>(code), static_cast<unsigned long>(GetTickCount() - started));
    std::fflush(stdout);
    return static_cast<int>(code);
}

// Wine closes a desktop a second after the last program on it has ended
// (a person's desktop on Windows stays while they are logged on); a
// program that starts at that moment is let onto the desktop that is
// closing, and its windows go with it. Holding the desktop from the start
// keeps it there for every program of the test.
int keep()
{
    // The desktop's window is there from now on, and with it Wine's
    // desktop process.
    std::printf("# keep: desktop window %llu\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(GetDesktopWindow())));
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

// Whether a top-level window of the process is there.
BOOL CALLBACK findOwnWindow(HWND window, LPARAM lParam)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    auto* found = reinterpret_cast<std::pair<DWORD, bool>*>(lParam);
    if (owner == found->first) {
        found->second = true;
    }
    return TRUE;
}

int line(const char* scr)
{
    char text[512];
    std::snprintf(text, sizeof text, "\"%s\" \xe9s", scr);
    PROCESS_INFORMATION process;
    if (!startSaver(text, &process)) {
        return failCall("CreateProcess");
    }
    std::pair<DWORD, bool> found{process.dwProcessId, false};
    long code = -2;
    const DWORD started = GetTickCount();
    while (code == -2 && GetTickCount() - started < 10000) {
        EnumWindows(findOwnWindow, reinterpret_cast<LPARAM>(&found));
        code = waitForExit(process, 10);
    }
    const DWORD took = GetTickCount() - started;
    if (code == -2) {
        TerminateProcess(process.hProcess, 1);
        return fail("the saver still runs 10 s after a line of no request");
    }
    std::printf("# \"velmora.scr\" \\xe9s: exit %ld after %lu ms, %s\n", code, static_cast<unsigned long>(took),
                found.second ? "a window showed" : "no window");
    if (found.second) {
        return fail("a line of no request showed a window");
    }
    return code == 0 ? 0 : fail("the exit code is not 0");
}

// The box's text: the one static control that holds text.
std::string boxText(HWND box)
{
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32];
        char buffer[512];
        GetClassNameA(child, className, sizeof className);
        if (_stricmp(className, "Static") == 0 && GetWindowTextA(child, buffer, sizeof buffer) > 0) {
            text = buffer;
        }
    }
    return text;
}

// Return as the box's focused button gets it from the keyboard, held as a
// person holds it.
void pressReturn(HWND box)
{
    HWND button = GetDlgItem(box, IDOK);
    HWND target = button ? button : box;
    PostMessageA(target, WM_KEYDOWN, VK_RETURN, 1);
    pump(80);
    PostMessageA(target, WM_KEYUP, VK_RETURN, 0xC0000001);
}

int box(const char* scr, const char* request, const char* expected, const char* ownerForm)
{
    HWND owner = nullptr;
    char line[512];
    if (ownerForm) {
        owner = makeHostWindow();
        pump(200);
        std::snprintf(line, sizeof line, "\"%s\" %s%c%llu", scr, request, std::strcmp(ownerForm, "colon") == 0 ? ':' : ' ',
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(owner)));
    } else {
        std::snprintf(line, sizeof line, "\"%s\" %s", scr, request);
    }
    PROCESS_INFORMATION process;
    if (!startSaver(line, &process)) {
        return failCall("CreateProcess");
    }
    // The box is found once it shows its text: its window comes a moment
    // before its controls are filled.
    HWND found = nullptr;
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        pump(100);
        found = FindWindowA("#32770", "Velmora");
        if (found) {
            text = boxText(found);
        }
    }
    if (!found) {
        TerminateProcess(process.hProcess, 1);
        return fail("no box titled Velmora");
    }
    if (text != expected) {
        TerminateProcess(process.hProcess, 1);
        std::printf("# the box says '%s'\n", text.c_str());
        return fail("the box's text");
    }
    if (owner && GetWindow(found, GW_OWNER) != owner) {
        TerminateProcess(process.hProcess, 1);
        return fail("the box is not owned by the window the command line names");
    }
    // Without a window of ours on the line (none, or a number that names
    // no window), the box stands alone.
    if (!owner && GetWindow(found, GW_OWNER) != nullptr) {
        TerminateProcess(process.hProcess, 1);
        return fail("the box has an owner where the command line names none");
    }
    std::printf("# %s: the box says '%s'%s\n", request, text.c_str(), owner ? ", owned by the host" : "");
    pressReturn(found);
    const long code = waitForExit(process, 10000);
    if (code == -2) {
        TerminateProcess(process.hProcess, 1);
        return fail("Return did not close the box");
    }
    std::printf("# %s: Return closed it; exit %ld\n", request, code);
    return code == 0 ? 0 : fail("the exit code is not 0");
}

}  // namespace

int main(int argc, char** argv)
{
    // First, so that a log with nothing more says the helper never got
    // past its start (desktop's output is the number alone).
    if (argc < 2 || std::strcmp(argv[1], "desktop") != 0) {
        std::printf("velmora-test-host (process %04lx):", static_cast<unsigned long>(GetCurrentProcessId()));
        for (int i = 1; i < argc; ++i) {
            std::printf(" '%s'", argv[i]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (argc == 4 && std::strcmp(argv[1], "preview") == 0) {
        return preview(argv[2], std::strcmp(argv[3], "colon") == 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "gone") == 0) {
        return gone(argv[2], std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "line") == 0) {
        return line(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "desktop") == 0) {
        std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(GetDesktopWindow())));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
        return run(argc - 2, argv + 2);
    }
    if (argc == 2 && std::strcmp(argv[1], "keep") == 0) {
        return keep();
    }
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "box") == 0) {
        return box(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    }
    std::fprintf(stderr,
                 "usage: velmora-test-host preview SCR space|colon | gone SCR ROUNDS | line SCR | desktop |"
                 " run SCR [ARGS...] | keep | box SCR REQUEST TEXT [space|colon]\n");
    return 2;
}
