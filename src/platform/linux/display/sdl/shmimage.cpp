// Presenting through MIT-SHM: a shared image of the window's size, put with
// XShmPutImage, or a shared pixmap of it presented with PresentPixmap at the
// next blank (PresentCompleteNotify says when it was shown and that the
// memory may be written again).
#include "platform/linux/display/sdl/shmimage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xpresent.h>
#include <errno.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <vector>


namespace platform {

struct ShmWindow {
    ::Display* x = nullptr;
    ::Window id = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    // Present: the shared pixmap, the extension's event code, and whether a
    // present of it is still to be shown (serial: the latest one's).
    Pixmap pixmap = 0;
    int presentOpcode = 0;
    bool pending = false;
    std::uint32_t serial = 0;
    // The blanks told of: the first and the latest (their counts and times, µs).
    bool blankSeen = false;
    std::uint64_t firstMsc = 0, firstUst = 0, latestMsc = 0, latestUst = 0;
    std::uint64_t askedAt = 0;  // when a notice of the next blank was last asked for
    std::vector<long long>* shownTimes = nullptr;
};

namespace {

bool attachFailed = false;

int noteAttachError(::Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// The server attaches the segment, or says it cannot (a server elsewhere).
bool attach(ShmWindow& target) {
    attachFailed = false;
    auto* previous = XSetErrorHandler(noteAttachError);
    const bool sent = XShmAttach(target.x, &target.segment);
    XSync(target.x, False);
    XSetErrorHandler(previous);
    return sent && !attachFailed;
}

std::uint64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// Presents through a shared pixmap where the server has Present and shared
// pixmaps of the image's format; otherwise the image is put.
void usePresent(ShmWindow& target, int depth, int width, int height) {
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(target.x, &major, &minor, &pixmaps) || !pixmaps || XShmPixmapFormat(target.x) != ZPixmap ||
        !XQueryExtension(target.x, "Present", &opcode, &event, &error) ||
        !XPresentQueryExtension(target.x, &opcode, &event, &error))
        return;
    target.presentOpcode = opcode;
    attachFailed = false;
    auto* previous = XSetErrorHandler(noteAttachError);
    target.pixmap = XShmCreatePixmap(target.x, target.id, target.segment.shmaddr, &target.segment, width, height,
                                     depth);
    XSync(target.x, False);
    XSetErrorHandler(previous);
    if (attachFailed) {
        target.pixmap = 0;
        return;
    }
    XPresentSelectInput(target.x, target.id, PresentCompleteNotifyMask);
    // The first blank's notice, for the timing.
    XPresentNotifyMSC(target.x, target.id, 0, 0, 1, 0);
    XSync(target.x, False);
    target.askedAt = monotonicUs();
}

void noteComplete(ShmWindow& target, const XPresentCompleteNotifyEvent& complete) {
    if (!target.blankSeen || complete.msc < target.latestMsc) {
        target.firstMsc = target.latestMsc = complete.msc;
        target.firstUst = target.latestUst = complete.ust;
        target.blankSeen = true;
    } else if (complete.msc > target.latestMsc) {
        target.latestMsc = complete.msc;
        target.latestUst = complete.ust;
    }
    if (complete.kind == PresentCompleteKindPixmap && complete.serial_number == target.serial) {
        target.pending = false;
        if (target.shownTimes && complete.mode != PresentCompleteModeSkip)
            target.shownTimes->push_back(static_cast<long long>(complete.ust));
    }
}

// Takes the notices that have come, without waiting.
void takeNotices(ShmWindow& target) {
    while (XPending(target.x)) {
        XEvent event;
        XNextEvent(target.x, &event);
        if (event.type != GenericEvent || event.xcookie.extension != target.presentOpcode ||
            !XGetEventData(target.x, &event.xcookie))
            continue;
        if (event.xcookie.evtype == PresentCompleteNotify)
            noteComplete(target, *static_cast<XPresentCompleteNotifyEvent*>(event.xcookie.data));
        XFreeEventData(target.x, &event.xcookie);
    }
}

// Waits until the latest present has been shown. A server that says nothing
// for half a second (which a blank never takes) is no longer presented to:
// the image is put from then on.
void waitUntilShown(ShmWindow& target) {
    const std::uint64_t start = monotonicUs();
    while (target.pixmap) {
        takeNotices(target);
        if (!target.pending)
            return;
        const std::uint64_t waited = monotonicUs() - start;
        pollfd connection{ConnectionNumber(target.x), POLLIN, 0};
        if (waited < 500000 &&
            (poll(&connection, 1, static_cast<int>((500000 - waited) / 1000) + 1) >= 0 || errno == EINTR))
            continue;
        XFreePixmap(target.x, target.pixmap);
        target.pixmap = 0;
        target.pending = false;
        XSync(target.x, False);
    }
}

void release(ShmWindow* target) {
    // The pixmap of the segment goes before the segment.
    if (target->pixmap)
        XFreePixmap(target->x, target->pixmap);
    if (target->image) {
        if (target->segment.shmaddr) {
            XShmDetach(target->x, &target->segment);
            XSync(target->x, False);
        }
        target->image->data = nullptr;
        XDestroyImage(target->image);
    }
    if (target->segment.shmaddr)
        shmdt(target->segment.shmaddr);
    if (target->gc)
        XFreeGC(target->x, target->gc);
    if (target->x)
        XCloseDisplay(target->x);
    delete target;
}

}  // namespace

ShmWindow* openShmWindow(unsigned long window, int width, int height) {
    auto* target = new ShmWindow;
    target->x = XOpenDisplay(nullptr);
    target->id = window;
    XWindowAttributes attributes{};
    if (!target->x || !XShmQueryExtension(target->x) || !XGetWindowAttributes(target->x, window, &attributes) ||
        attributes.depth < 24 || attributes.visual->red_mask != 0xFF0000 ||
        attributes.visual->green_mask != 0xFF00 || attributes.visual->blue_mask != 0xFF) {
        release(target);
        return nullptr;
    }
    target->image = XShmCreateImage(target->x, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                    &target->segment, width, height);
    if (!target->image || target->image->bits_per_pixel != 32) {
        release(target);
        return nullptr;
    }
    target->image->byte_order = LSBFirst;
    target->segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(target->image->bytes_per_line) * height,
                                   IPC_CREAT | 0600);
    if (target->segment.shmid < 0) {
        release(target);
        return nullptr;
    }
    void* address = shmat(target->segment.shmid, nullptr, 0);
    // Marked for removal at once: it goes when the last of us and the server detach.
    shmctl(target->segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        release(target);
        return nullptr;
    }
    target->segment.shmaddr = target->image->data = static_cast<char*>(address);
    // Writable by the server: a pixmap is made only of a segment it may write.
    target->segment.readOnly = False;
    if (!attach(*target)) {
        target->image->data = nullptr;
        XDestroyImage(target->image);
        target->image = nullptr;
        shmdt(target->segment.shmaddr);
        target->segment.shmaddr = nullptr;
        release(target);
        return nullptr;
    }
    target->gc = XCreateGC(target->x, window, 0, nullptr);
    usePresent(*target, attributes.depth, width, height);
    return target;
}

std::uint32_t* shmPixels(ShmWindow* target, int& stride) {
    waitUntilShown(*target);
    stride = target->image->bytes_per_line / 4;
    return reinterpret_cast<std::uint32_t*>(target->image->data);
}

void putShm(ShmWindow* target, const RECT& area) {
    if (target->pixmap) {
        waitUntilShown(*target);
        XRectangle rectangle{static_cast<short>(area.left), static_cast<short>(area.top),
                             static_cast<unsigned short>(area.right - area.left),
                             static_cast<unsigned short>(area.bottom - area.top)};
        XserverRegion update = XFixesCreateRegion(target->x, &rectangle, 1);
        // At the next blank (divisor 1: the first count after the present one).
        XPresentPixmap(target->x, target->id, target->pixmap, ++target->serial, None, update, 0, 0, None, None, None,
                       PresentOptionNone, 0, 1, 0, nullptr, 0);
        XFixesDestroyRegion(target->x, update);
        XFlush(target->x);
        target->pending = true;
        return;
    }
    XShmPutImage(target->x, target->id, target->gc, target->image, area.left, area.top, area.left, area.top,
                 area.right - area.left, area.bottom - area.top, False);
    // The next frame is written into the same memory only once the server has read this one.
    XSync(target->x, False);
}

bool presentsAtBlanks(ShmWindow* target) {
    return target && target->pixmap;
}

bool shmBlankTiming(ShmWindow* target, std::uint64_t& latestUs, std::uint64_t& periodUs) {
    if (!target || !target->pixmap)
        return false;
    takeNotices(*target);
    const std::uint64_t now = monotonicUs();
    // Asked again when the latest is more than a second old (nothing was
    // presented meanwhile), or while only one blank is known.
    if ((!target->blankSeen || target->latestMsc == target->firstMsc || now - target->latestUst > 1000000) &&
        now - target->askedAt > 100000) {
        XPresentNotifyMSC(target->x, target->id, 0, 0, 1, 0);
        XFlush(target->x);
        target->askedAt = now;
    }
    if (!target->blankSeen || target->latestMsc <= target->firstMsc)
        return false;
    latestUs = target->latestUst;
    periodUs = (target->latestUst - target->firstUst) / (target->latestMsc - target->firstMsc);
    return periodUs > 0;
}

void keepShownTimes(ShmWindow* target, std::vector<long long>* times) {
    if (target)
        target->shownTimes = times;
}

void closeShmWindow(ShmWindow* target) {
    if (target)
        release(target);
}

bool paintWindowBlack(unsigned long window) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    XSetWindowBackground(x, window, BlackPixel(x, DefaultScreen(x)));
    XClearWindow(x, window);
    XCloseDisplay(x);
    return true;
}

}  // namespace platform
