// The X side of bench/notch-open: it presses keys through XTest, reads the screen, runs a trivial
// client to measure against and asks a program's GUI thread for _NET_WM_PING answers. One command
// a line on stdin, one JSON answer a line on stdout:
//   backdrop X Y W H           a white window over the area, under whatever maps later
//   open X Y W H SETTLE_MS     Ctrl+Alt+Space: ms to the area's first changed pixel and to its
//                              settled picture (what stays, a blinking caret aside)
//   close X Y W H              Ctrl+Alt+Space again: ms until the area shows the backdrop again
//   click X Y W H PX PY        a click at (PX, PY): ms to the area's first changed pixel
//   wheel PX PY COUNT EVERY_MS COUNT steps of the wheel to the right at (PX, PY), EVERY_MS apart
//   shows X Y W H              how many pixels of the area differ from the backdrop
//   trivial X Y W H RUNS       a trivial client's key-to-pixel time, RUNS times (its own key chord)
//   ping PID EVERY_MS SECONDS  pings PID's largest window every EVERY_MS ms: the worst and 99th
//                              percentile answer times, a ping that got none counted as waiting
//                              until the end
// A benchmark's helper, not a test.
#include "platformx11/X11TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Picture = std::vector<uint32_t>;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
void pause(int micros) { std::this_thread::sleep_for(std::chrono::microseconds(micros)); }

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// A blinking caret changes a few dozen pixels; a settled row differs from its last picture by no more.
constexpr int kCaretPixels = 64;
constexpr int kReadPauseMicros = 500;

Picture grab(XClient& x, const Area& a) {
    auto* reply = xcb_get_image_reply(
        x.connection(), xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), int16_t(a.x), int16_t(a.y),
                                      uint16_t(a.w), uint16_t(a.h), ~0u),
        nullptr);
    Picture picture;
    if (!reply) return picture;
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
    picture.assign(data, data + xcb_get_image_data_length(reply) / 4);
    std::free(reply);
    return picture;
}

int differing(const Picture& a, const Picture& b) {
    if (a.size() != b.size()) return int(std::max(a.size(), b.size()));
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return count;
}

// Control and Alt held, then `key` pressed and everything let go; the clock starts at the key.
Clock::time_point chord(XClient& x, uint32_t keysym) {
    const xcb_keycode_t control = x.keycodeFor(XK_Control_L), alt = x.keycodeFor(XK_Alt_L), key = x.keycodeFor(keysym);
    x.pressKey(control);
    x.pressKey(alt);
    x.sync();
    const Clock::time_point start = Clock::now();
    x.pressKey(key);
    x.releaseKey(key);
    x.releaseKey(alt);
    x.releaseKey(control);
    return start;
}

// Reads the area until it differs from `from`; ms after `start`, or -1 past the limit.
double untilChanged(XClient& x, const Area& a, const Picture& from, Clock::time_point start, double limitMs) {
    while (msSince(start) < limitMs) {
        if (differing(grab(x, a), from) > 0) return msSince(start);
        pause(kReadPauseMicros);
    }
    return -1;
}

double untilShows(XClient& x, const Area& a, const Picture& picture, Clock::time_point start, double limitMs) {
    while (msSince(start) < limitMs) {
        if (differing(grab(x, a), picture) == 0) return msSince(start);
        pause(kReadPauseMicros);
    }
    return -1;
}

std::string number(double value) {
    if (value < 0) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

Picture backdropPicture;

void backdrop(XClient& x, const Area& a) {
    x.createWindow(QRect(a.x, a.y, a.w, a.h));
    pause(50'000);
    backdropPicture = grab(x, a);
    std::cout << "{\"ok\":true}" << std::endl;
}

// The first changed pixel, then every picture that differs from the one before until the time is
// up; the row has settled at the first picture from which on it stays within a caret of the last.
void open(XClient& x, const Area& a, int settleMs) {
    const Picture before = grab(x, a);
    const Clock::time_point start = chord(x, XK_space);
    double first = -1;
    std::vector<std::pair<double, Picture>> changes;
    Picture last = before;
    while (msSince(start) < settleMs) {
        Picture now = grab(x, a);
        const double at = msSince(start);
        if (first < 0 && differing(now, before) > 0) first = at;
        if (differing(now, last) > 0) {
            last = now;
            changes.emplace_back(at, std::move(now));
        }
        pause(kReadPauseMicros);
    }
    double settled = first;
    for (size_t i = changes.size(); i-- > 0;) {
        if (differing(changes[i].second, last) > kCaretPixels) {
            settled = changes[i + 1].first;
            break;
        }
        settled = changes[i].first;
    }
    std::cout << "{\"first\":" << number(first) << ",\"settled\":" << number(settled) << "}" << std::endl;
}

void close(XClient& x, const Area& a) {
    const Clock::time_point start = chord(x, XK_space);
    std::cout << "{\"closed\":" << number(untilShows(x, a, backdropPicture, start, 5000)) << "}" << std::endl;
}

// The measure to hold the app against: a client of its own that maps a window on a key and fills it.
int trivialClient(const Area& a) {
    XClient x(qgetenv("DISPLAY"));
    if (!x.isOpen()) return 2;
    xcb_connection_t* c = x.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), int16_t(a.x), int16_t(a.y), uint16_t(a.w), uint16_t(a.h),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t ink[] = {screen->black_pixel};
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, ink);
    xcb_grab_key(c, 1, x.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, x.keycodeFor(XK_semicolon), XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    x.sync();
    std::cout << "ready" << std::endl;
    bool mapped = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            mapped = !mapped;
            if (mapped) xcb_map_window(c, window);
            else xcb_unmap_window(c, window);
        } else if (type == XCB_EXPOSE) {
            const xcb_rectangle_t all{0, 0, uint16_t(a.w), uint16_t(a.h)};
            xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        }
        xcb_flush(c);
        std::free(event);
    }
    return 0;
}

void trivial(XClient& x, const Area& a, int runs) {
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), {"trivial-client", QString::number(a.x), QString::number(a.y),
                                                           QString::number(a.w), QString::number(a.h)});
    if (!client.waitForReadyRead(5000)) {
        std::cout << "{\"error\":\"the trivial client did not start\"}" << std::endl;
        return;
    }
    std::string times;
    for (int i = 0; i < runs; ++i) {
        const Picture before = grab(x, a);
        const double shown = untilChanged(x, a, before, chord(x, XK_semicolon), 2000);
        (void)untilShows(x, a, before, chord(x, XK_semicolon), 2000);
        times += (i ? "," : "") + number(shown);
    }
    client.kill();
    client.waitForFinished(2000);
    std::cout << "{\"times\":[" << times << "]}" << std::endl;
}

// Steps of the wheel to the right (button 7), as a touchpad scrolls sideways.
void wheel(XClient& x, QPoint at, int count, int everyMs) {
    x.movePointer(at);
    for (int i = 0; i < count; ++i) {
        x.click(at, 7);
        pause(everyMs * 1000);
    }
    std::cout << "{\"ok\":true}" << std::endl;
}

uint32_t cardinal(XClient& x, xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        x.connection(), xcb_get_property(x.connection(), 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t value = 0;
    if (reply && xcb_get_property_value_length(reply) >= 4) value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The largest mapped window of the program: its toolkit answers pings on its GUI thread.
xcb_window_t largestWindowOf(XClient& x, uint32_t pid) {
    xcb_connection_t* c = x.connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    xcb_window_t best = XCB_WINDOW_NONE;
    int bestArea = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable || cardinal(x, children[i], pidAtom) != pid) continue;
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        const int area = geometry ? geometry->width * geometry->height : 0;
        std::free(geometry);
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
        }
    }
    std::free(tree);
    return best;
}

void ping(XClient& x, uint32_t pid, int everyMs, int seconds) {
    xcb_connection_t* c = x.connection();
    const xcb_window_t window = largestWindowOf(x, pid);
    if (window == XCB_WINDOW_NONE) {
        std::cout << "{\"error\":\"no window of that program\"}" << std::endl;
        return;
    }
    const xcb_atom_t protocols = x.atom("WM_PROTOCOLS"), pingAtom = x.atom("_NET_WM_PING");
    // The answers go to the root window, to those who listen for its structure.
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, mask);
    std::map<uint32_t, Clock::time_point> sent;
    std::vector<double> answers;
    double worstSentAt = -1, worstAnswer = -1;
    uint32_t next = 1;
    const Clock::time_point start = Clock::now();
    Clock::time_point due = start;
    const auto take = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == protocols &&
                message->data.data32[0] == pingAtom && message->data.data32[2] == window) {
                const auto found = sent.find(message->data.data32[1]);
                if (found != sent.end()) {
                    answers.push_back(msSince(found->second));
                    if (answers.back() > worstAnswer) {
                        worstAnswer = answers.back();
                        worstSentAt = std::chrono::duration<double, std::milli>(found->second - start).count();
                    }
                    sent.erase(found);
                }
            }
            std::free(event);
        }
    };
    while (msSince(start) < seconds * 1000.0) {
        if (Clock::now() >= due) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = pingAtom;
            message.data.data32[1] = next;
            message.data.data32[2] = window;
            sent[next++] = Clock::now();
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(c);
            due += std::chrono::milliseconds(everyMs);
        }
        take();
        pause(1000);
    }
    const Clock::time_point tail = Clock::now();
    while (!sent.empty() && msSince(tail) < 2000) {
        take();
        pause(1000);
    }
    // A ping never answered waited all this time: the thread was held at least as long.
    for (const auto& [id, at] : sent) answers.push_back(msSince(at));
    std::sort(answers.begin(), answers.end());
    const double worst = answers.empty() ? -1 : answers.back();
    const double p99 = answers.empty() ? -1 : answers[std::min(answers.size() - 1, answers.size() * 99 / 100)];
    std::cout << "{\"worst\":" << number(worst) << ",\"p99\":" << number(p99)
              << ",\"worstSentAtMs\":" << number(worstSentAt) << ",\"answered\":" << answers.size() - sent.size()
              << ",\"unanswered\":" << sent.size() << "}" << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == "trivial-client")
        return trivialClient({args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt()});
    XClient x(qgetenv("DISPLAY"));
    if (!x.isOpen()) {
        std::cerr << "no X display" << std::endl;
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        Area a;
        if (command == "ping") {
            uint32_t pid = 0;
            int everyMs = 20, seconds = 10;
            words >> pid >> everyMs >> seconds;
            ping(x, pid, everyMs, seconds);
            continue;
        }
        if (command == "wheel") {
            int px = 0, py = 0, count = 10, everyMs = 100;
            words >> px >> py >> count >> everyMs;
            wheel(x, QPoint(px, py), count, everyMs);
            continue;
        }
        words >> a.x >> a.y >> a.w >> a.h;
        if (command == "backdrop") {
            backdrop(x, a);
        } else if (command == "open") {
            int settleMs = 1500;
            words >> settleMs;
            open(x, a, settleMs);
        } else if (command == "close") {
            close(x, a);
        } else if (command == "click") {
            int px = 0, py = 0;
            words >> px >> py;
            // The pointer comes first, and what its hover changes has settled before the click.
            x.movePointer(QPoint(px, py));
            pause(400'000);
            const Picture before = grab(x, a);
            const Clock::time_point start = Clock::now();
            x.click(QPoint(px, py));
            std::cout << "{\"first\":" << number(untilChanged(x, a, before, start, 3000)) << "}" << std::endl;
        } else if (command == "shows") {
            std::cout << "{\"pixels\":" << differing(grab(x, a), backdropPicture) << "}" << std::endl;
        } else if (command == "trivial") {
            int runs = 10;
            words >> runs;
            trivial(x, a, runs);
        } else {
            std::cout << "{\"error\":\"unknown command\"}" << std::endl;
        }
    }
    return 0;
}
