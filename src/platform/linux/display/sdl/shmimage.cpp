// Presenting through MIT-SHM: a shared image of the window's size, put with
// XShmPutImage.
#include "platform/linux/display/sdl/shmimage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>


namespace platform {

// Opens a separate connection for one window, creates an image whose pixels lie in a System V
// shared segment, and hands those pixels to the caller to draw in. The order is openShmWindow,
// then shmPixels and putShm for each frame, then closeShmWindow. ShmWindow carries the state
// between these calls, and its null fields tell release how far opening got, so a failed open and
// a normal close share one cleanup.
struct ShmWindow {
    ::Display* x = nullptr;
    ::Window id = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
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
    // XShmAttach only queues the request, and a refusal comes back later as an X error. XSync
    // waits for it while noteAttachError is still installed; without the wait attachFailed could
    // be read too early.
    const bool sent = XShmAttach(target.x, &target.segment);
    XSync(target.x, False);
    XSetErrorHandler(previous);
    return sent && !attachFailed;
}

void release(ShmWindow* target) {
    if (target->image) {
        if (target->segment.shmaddr) {
            XShmDetach(target->x, &target->segment);
            XSync(target->x, False);
        }
        // The pixels belong to the segment, not to the image, so the image lets go of them first;
        // shmdt unmaps them below.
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
    // Our own attach comes before the removal mark, since a marked segment that nobody is attached
    // to is destroyed at once. Linux still lets the server attach it by id afterwards.
    void* address = shmat(target->segment.shmid, nullptr, 0);
    // Marked for removal at once: it goes when the last of us and the server detach.
    shmctl(target->segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        release(target);
        return nullptr;
    }
    target->segment.shmaddr = target->image->data = static_cast<char*>(address);
    target->segment.readOnly = True;
    if (!attach(*target)) {
        // release would ask the server to detach a segment it never attached, so image and mapping
        // are undone here and nulled, which makes release skip both.
        target->image->data = nullptr;
        XDestroyImage(target->image);
        target->image = nullptr;
        shmdt(target->segment.shmaddr);
        target->segment.shmaddr = nullptr;
        release(target);
        return nullptr;
    }
    target->gc = XCreateGC(target->x, window, 0, nullptr);
    return target;
}

std::uint32_t* shmPixels(ShmWindow* target, int& stride) {
    // openShmWindow accepted only 32 bits a pixel, so a row of 5464 bytes is 1366 pixels.
    stride = target->image->bytes_per_line / 4;
    return reinterpret_cast<std::uint32_t*>(target->image->data);
}

void putShm(ShmWindow* target, const RECT& area) {
    XShmPutImage(target->x, target->id, target->gc, target->image, area.left, area.top, area.left, area.top,
                 area.right - area.left, area.bottom - area.top, False);
    // The next frame is written into the same memory only once the server has read this one.
    XSync(target->x, False);
}

void closeShmWindow(ShmWindow* target) {
    if (target)
        release(target);
}

bool paintWindowBlack(unsigned long window) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    // The server keeps the background with the window, so it outlives this connection. Setting it
    // paints nothing yet, hence the clear.
    XSetWindowBackground(x, window, BlackPixel(x, DefaultScreen(x)));
    XClearWindow(x, window);
    XCloseDisplay(x);
    return true;
}

}  // namespace platform
