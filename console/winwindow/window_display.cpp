/*
 * Shows the program's screen in a Win32 window and turns window messages into PC key codes.
 * Windows delivers messages to the thread that made the window, so the public calls belong on that
 * thread. Each of them pumps the queue; the window procedure passes messages to handle(), which
 * collects keys in typed_ and a wish to end in break_requested_ until gather_keys() delivers them.
 * draw() renders into frame_ only when the picture would differ, and paint() scales that stored
 * frame to the client area.
 */
#include "winwindow/window_display.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/errors.h"
#include "core/pc_display.h"
#include "core/screen.h"
#include "core/stop_request.h"
#include "run/outputs.h"
#include "winsys/stop_event.h"
#include "winsys/wide.h"
#include "winsys/win_keys.h"

namespace pccon::winwindow {

namespace {

constexpr wchar_t class_name[] = L"pcconsole window";

// The object's pointer arrives with WM_NCCREATE and is kept in the window's user data. Messages
// before that, or after the destructor has cleared it, get the default handling, as does any
// message for which handle() returns a negative value.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* display = reinterpret_cast<WindowDisplay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (display) {
    const long long handled = display->handle(message, wparam, lparam);
    if (handled >= 0) return static_cast<LRESULT>(handled);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The program's name in capitals, as the PC's command processor knew it.
std::wstring program_title() {
  // C:\Tools\zodivevi.exe becomes ZODIVEVI; if the path cannot be read the buffer stays empty and
  // the title is PC.
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name = path;
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
    name.erase(0, slash + 1);
  if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
  for (wchar_t& c : name)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return name.empty() ? L"PC" : name;
}

HWND hwnd(void* w) { return static_cast<HWND>(w); }

// The high bit means down, as of the message being handled, so a late pump still sees the right
// Shift state.
bool held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

WindowDisplay::WindowDisplay(const RealClock& clock, const Settings& settings)
    : clock_(clock), four_by_three_(settings.four_by_three) {
  // A console that was made for this program alone (started from Explorer) goes: the
  // window takes its place.
  DWORD processes[2];
  const HWND console = GetConsoleWindow();
  // A count of 1 means no other process uses the console; one shared with a shell stays.
  if (console && IsWindowVisible(console) && GetConsoleProcessList(processes, 2) == 1)
    FreeConsole();
  // Must precede the window and the work area query, so that sizes are real pixels and Windows
  // does not stretch the picture.
  SetProcessDPIAware();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = class_name;
  RegisterClassExW(&window_class);
  // The largest whole-number step of the frame that fits the desktop's work area.
  const int natural_width = four_by_three_ ? frame::shown_width : frame::width;
  const int natural_height = four_by_three_ ? frame::shown_height : frame::height;
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Keeps 64 pixels of the height back and never goes below one step. For a natural size of 640 x
  // 480 and a work area of 1920 x 1040, the steps are min(3, 976 / 480 = 2) = 2.
  const int steps = std::max<int>(1, std::min<int>((work.right - work.left) / natural_width,
                                                   (work.bottom - work.top - 64) / natural_height));
  RECT rect{0, 0, steps * natural_width, steps * natural_height};
  // Grows the client size to the outer size; left and top turn negative, hence the differences
  // below.
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  title_ = program_title();
  // Passing this lets handle() run during the call already, while window_ is still null.
  window_ = CreateWindowExW(0, class_name, title_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top,
                            nullptr, nullptr, instance, this);
  if (!window_) throw std::runtime_error("the window could not be made");
  // Needed before the first pump, which can paint ahead of any draw().
  frame_ = Image(frame::width, frame::height);
  ShowWindow(hwnd(window_), SW_SHOWNORMAL);
  if (settings.full_screen) toggle_full_screen();
  take_stop_signals();
}

WindowDisplay::~WindowDisplay() {
  if (window_) {
    // DestroyWindow sends further messages at once; without the pointer they no longer reach this
    // object.
    SetWindowLongPtrW(hwnd(window_), GWLP_USERDATA, 0);
    DestroyWindow(hwnd(window_));
  }
}

void WindowDisplay::set_title(const std::wstring& title) {
  title_ = title;
  SetWindowTextW(hwnd(window_), title_.c_str());
}

void WindowDisplay::toggle_full_screen() {
  HWND w = hwnd(window_);
  if (!full_screen_) {
    // Style and outer rectangle are saved before the border is stripped, since the way back
    // restores exactly these.
    windowed_style_ = GetWindowLongPtrW(w, GWL_STYLE);
    RECT r;
    GetWindowRect(w, &r);
    windowed_rect_ = {r.left, r.top, r.right, r.bottom};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor);
    SetWindowLongPtrW(w, GWL_STYLE, windowed_style_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    SetWindowPos(w, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top,
                 monitor.rcMonitor.right - monitor.rcMonitor.left,
                 monitor.rcMonitor.bottom - monitor.rcMonitor.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(w, GWL_STYLE, windowed_style_);
    SetWindowPos(w, nullptr, windowed_rect_.left, windowed_rect_.top,
                 windowed_rect_.right - windowed_rect_.left,
                 windowed_rect_.bottom - windowed_rect_.top,
                 SWP_NOOWNERZORDER | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  full_screen_ = !full_screen_;
  InvalidateRect(w, nullptr, FALSE);
}

void WindowDisplay::key_down(unsigned long long wparam, long long lparam, bool system) {
  const auto vk = static_cast<unsigned>(wparam);
  // Bit 29 is set while Alt is down; F10 alone also comes as a system key, but with the bit clear.
  const bool alt = system && (lparam & (1LL << 29));
  if (alt && vk == VK_RETURN) {
    if (!(lparam & (1LL << 30))) toggle_full_screen();  // not again while it repeats
    return;
  }
  // handle() keeps system keys from DefWindowProcW, so Windows makes no WM_CLOSE of Alt+F4 by
  // itself.
  if (alt && vk == VK_F4) {
    break_requested_ = true;  // the window closed
    return;
  }
  if (vk == VK_CANCEL) {
    break_requested_ = true;  // Ctrl+Break
    return;
  }
  // The keys that type a character come as WM_CHAR, the keypad's digits among them.
  if (!alt && vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) return;
  WindowsKey key;
  // Bits 16 to 23 hold the scan code, bit 24 the extended mark: 0x01480001, the Up arrow, gives
  // scan 0x48 and extended.
  key.scan = static_cast<unsigned>((lparam >> 16) & 0xFF);
  key.extended = (lparam >> 24) & 1;
  key.shift = held(VK_SHIFT);
  // Windows reports AltGr as Ctrl plus the right Alt key, so Ctrl does not count while that one is
  // held.
  key.control = held(VK_CONTROL) && !held(VK_RMENU);
  key.alt = alt;
  // Only keys without a character here: a character key gives nothing without Alt.
  if (auto code = pc_key(key)) {
    if (key.alt || (*code)[0] == '\0') typed_.push_back(*code);
  }
}

// The layout, Shift and Ctrl are already worked into the character (Ctrl+C arrives as 3), so
// control stays unset. A character without a PC code is dropped.
void WindowDisplay::character(unsigned long long wparam) {
  WindowsKey key;
  key.character = static_cast<char32_t>(wparam);
  key.shift = held(VK_SHIFT);
  if (key.character == U'\t' && key.shift) key.scan = 15;
  if (auto code = pc_key(key)) typed_.push_back(*code);
}

long long WindowDisplay::handle(unsigned message, unsigned long long wparam, long long lparam) {
  switch (message) {
    case WM_CLOSE:
      // Only noted: the window itself lives until the destructor.
      break_requested_ = true;
      return 0;
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, which avoids flicker; paint() covers the whole client
      // area.
      return 1;
    case WM_SIZE:
      InvalidateRect(hwnd(window_), nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      key_down(wparam, lparam, message == WM_SYSKEYDOWN);
      // F10 and Alt would open the window menu and hold the keys up.
      return 0;
    case WM_SYSKEYUP:
      return 0;
    case WM_CHAR:
      character(wparam);
      return 0;
    case WM_SYSCHAR:
      return 0;  // Alt with a key: taken as its scan code (no beep)
    default:
      return -1;
  }
}

// Never waits. TranslateMessage posts the WM_CHAR of a key press to the same queue, so this loop
// picks it up too.
void WindowDisplay::pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WindowDisplay::draw(const Screen& screen) {
  screen_ = &screen;
  const BlinkPhase phase = clock_blink_phase(clock_.now());
  const bool blink = phase.characters_on;
  // A new blink phase alone forces a redraw only if the screen has something that blinks.
  if (drawn_ && drawn_changes_ == screen.change_count() &&
      (drawn_blink_ == blink || !changes_with_blink(screen)))
    return;
  draw_frame(screen, phase, frame_);
  drawn_ = true;
  drawn_changes_ = screen.change_count();
  drawn_blink_ = blink;
  InvalidateRect(hwnd(window_), nullptr, FALSE);
  // Paints at once instead of at the next pump, which may be long in coming while the program
  // computes.
  UpdateWindow(hwnd(window_));
}

void WindowDisplay::paint() {
  PAINTSTRUCT ps;
  // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(hwnd(window_), &ps);
  RECT client;
  GetClientRect(hwnd(window_), &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  const Placement place = place_frame(width, height, four_by_three_);
  // The bars beside the frame are black, the frame scaled by the renderer.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Top and bottom bars take the full width, the side bars the height between. An 800 x 600 frame
  // at x = 100 in a 1000 x 600 client leaves bars at 0 to 100 and 900 to 1000; the empty ones are
  // skipped.
  const RECT bars[4] = {{0, 0, width, place.y},
                        {0, place.y + place.height, width, height},
                        {0, place.y, place.x, place.y + place.height},
                        {place.x + place.width, place.y, width, place.y + place.height}};
  for (const RECT& bar : bars)
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  if (place.width > 0 && place.height > 0) {
    Image scaled;
    scale_image(frame_, place.width, place.height, scaled);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = scaled.width;
    info.bmiHeader.biHeight = -scaled.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a dot, rows need no padding.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, place.x, place.y, static_cast<DWORD>(scaled.width),
                      static_cast<DWORD>(scaled.height), 0, 0, 0,
                      static_cast<UINT>(scaled.height), scaled.dots.data(), &info,
                      DIB_RGB_COLORS);
  }
  EndPaint(hwnd(window_), &ps);
}

// Keys pumped here wait in typed_ for the next gather_keys().
void WindowDisplay::present(const Screen& screen) {
  pump();
  draw(screen);
}

void WindowDisplay::gather_keys(const Screen& screen, KeyQueue& keys) {
  pump();
  draw(screen);
  if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
  key_asked_ = true;
  // Renewed at each request, so finish() can tell whether anything was shown since the last one.
  changes_when_key_asked_ = screen.change_count();
  deliver_typed(typed_, break_requested_, keys);
}

void WindowDisplay::idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
                         bool wake_on_key) {
  for (;;) {
    gather_keys(screen, keys);
    if (wake_on_key && !keys.empty()) return;
    const Units now = clock_.now();
    if (deadline && now >= *deadline) return;
    // Sleeps until a message, a stop request, the deadline or the next blink.
    std::optional<std::chrono::steady_clock::time_point> wake;
    if (deadline) wake = clock_.time_of(*deadline);
    if (changes_with_blink(screen)) {
      const double seconds = static_cast<double>(now) / units_per_second;
      // The blink time is on the program's clock; only its distance from now is carried over to
      // the steady clock.
      const auto blink = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(next_blink_change(seconds) - seconds));
      if (!wake || blink < *wake) wake = blink;
    }
    DWORD timeout = INFINITE;
    if (wake) {
      // Rounded up: with 0.4 ms left, a timeout of 0 would spin the loop until the time came.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *wake - std::chrono::steady_clock::now());
      // A time already past gives 0, and the upper bound keeps a long wait from reaching INFINITE.
      timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 1 << 30));
    }
    // What ended the wait does not matter, as the next pass checks keys, stop request and deadline
    // afresh.
    const HANDLE stop = static_cast<HANDLE>(stop_request_event());
    MsgWaitForMultipleObjects(1, &stop, FALSE, timeout, QS_ALLINPUT);
  }
}

void WindowDisplay::finish(const Screen& screen, int status) {
  // A window that ends with something to read stays until a key or its closing, as the
  // window does on other systems, titled as ended.
  if (status == 130 || stop_requested() || !shows_anything(screen)) return;
  // Nothing new since the last key request: the user has had the chance to read it.
  if (key_asked_ && screen.change_count() == changes_when_key_asked_) return;
  set_title(title_ + L" – beendet");
  // Keys or a close from before the end must not dismiss the window.
  typed_.clear();
  break_requested_ = false;
  while (typed_.empty() && !break_requested_ && !stop_requested()) {
    pump();
    draw(screen);
    const double seconds = static_cast<double>(clock_.now()) / units_per_second;
    // Milliseconds to the next blink, rounded up: 0.2504 s gives 251. The wait is held between 1
    // and 1000.
    const double blink = std::ceil((next_blink_change(seconds) - seconds) * 1000.0);
    const HANDLE stop = static_cast<HANDLE>(stop_request_event());
    MsgWaitForMultipleObjects(1, &stop, FALSE, static_cast<DWORD>(std::clamp(blink, 1.0, 1000.0)),
                              QS_ALLINPUT);
  }
}

}  // namespace pccon::winwindow

namespace pccon {

// Constant here; whether a window can really be made shows only in make_window_display().
bool window_display_possible() { return true; }
bool window_display_built() { return true; }

// A std::runtime_error, as from a failed window creation, becomes an empty result for the caller
// to test; other exceptions pass through.
OpenedDisplay make_window_display(const RealClock& clock, const Settings& settings) {
  try {
    return {std::make_unique<winwindow::WindowDisplay>(clock, settings), nullptr};
  } catch (const std::runtime_error&) {
    return {};
  }
}

}  // namespace pccon
