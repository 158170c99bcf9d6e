// A window's image and how its pixels reach the server: through a shared
// memory segment (MIT-SHM) where the server can attach it, with PutImage
// in strips where it cannot (no extension, or a server on another machine).
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "x11.h"

namespace vcl::backend::x11 {

void TX11Backend::CreateImage(TNativeWindow* w, int width, int height) {
    TImage& image = w->image;
    FreeImage(image);
    image.width = width;
    image.height = height;
    const size_t bytes = size_t(width) * height * 4;
    TakeShmAnswer();
    if (shmAvailable_) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* address = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (address != reinterpret_cast<void*>(-1)) {
            // Gone with the last detach, also when the program is killed;
            // the server may still attach it until then.
            shmctl(id, IPC_RMID, nullptr);
            image.shmAddress = address;
            image.pixels = static_cast<uint32_t*>(address);
            image.segment = xcb_generate_id(c_);
            if (!shmAvailableKnown_) {
                // Whether the server can attach is known only from the
                // first attach; its answer is taken when the first frame
                // goes out, by when it has long arrived.
                shmAttachCookie_ = xcb_shm_attach_checked(c_, image.segment, id, 0);
                shmAttachSync_ = xcb_get_input_focus(c_);
                shmCheckPending_ = true;
            } else {
                xcb_shm_attach(c_, image.segment, id, 0);
            }
        } else if (id >= 0) {
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    if (!image.pixels) {
        image.memory.assign(bytes / 4, 0);
        image.pixels = image.memory.data();
    }
}

void TX11Backend::FreeImage(TImage& image) {
    if (image.segment) {
        if (c_) xcb_shm_detach(c_, image.segment);
        shmdt(image.shmAddress);
    }
    image = TImage();
}

// The first attach's answer; where it failed every image moves to plain
// memory and PutImage.
void TX11Backend::TakeShmAnswer() {
    if (!shmCheckPending_) return;
    shmCheckPending_ = false;
    shmAvailableKnown_ = true;
    std::free(xcb_get_input_focus_reply(c_, shmAttachSync_, nullptr));
    xcb_generic_error_t* error = xcb_request_check(c_, shmAttachCookie_);
    if (!error) return;
    std::free(error);
    shmAvailable_ = false;
    for (auto& [id, w] : windows_) {
        TImage& image = w->image;
        if (!image.segment) continue;
        std::vector<uint32_t> copy(image.pixels, image.pixels + size_t(image.width) * image.height);
        shmdt(image.shmAddress);
        image.segment = 0;
        image.shmAddress = nullptr;
        image.memory = std::move(copy);
        image.pixels = image.memory.data();
    }
}

// The server reads a shared image when it handles the request, so the
// next painting waits until it has (the answer to a request sent after it).
void TX11Backend::AwaitImageRead() {
    if (!imageReadPending_) return;
    imageReadPending_ = false;
    std::free(xcb_get_input_focus_reply(c_, imageReadCookie_, nullptr));
}

TSurface TX11Backend::Surface(TNativeWindow* w) {
    if (w->gone || !w->image.pixels) return {};
    AwaitImageRead();
    const TImage& i = w->image;
    return {i.pixels, i.width, i.height, i.width, 0};
}

void TX11Backend::Present(TNativeWindow* w, const std::vector<TRect>& rects) {
    w->painted = true;
    // Before the server shows the window there is nothing to draw on: its
    // first exposure pushes the image.
    if (w->gone || !w->viewable) return;
    for (const TRect& r : rects) Push(w, r);
    FinishPush();
}

void TX11Backend::FinishPush() {
    firstFramePushed_ = true;
    if (shmAvailable_) {
        if (imageReadPending_) xcb_discard_reply(c_, imageReadCookie_.sequence);
        imageReadCookie_ = xcb_get_input_focus(c_);
        imageReadPending_ = true;
    }
    xcb_flush(c_);
}

void TX11Backend::Push(TNativeWindow* w, const TRect& rect) {
    const TImage& image = w->image;
    const TRect area = rect.Intersect(TRect::Bounds(0, 0, image.width, image.height));
    if (area.Empty()) return;
    TakeShmAnswer();
    if (!image.segment) return PushPlain(w, area);
    xcb_shm_put_image(c_, w->id, gc_, image.width, image.height, area.Left, area.Top, area.Width(), area.Height(),
                      area.Left, area.Top, screen_->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, image.segment, 0);
}

// In strips of whole rows that each fit one request.
void TX11Backend::PushPlain(TNativeWindow* w, const TRect& area) {
    const TImage& image = w->image;
    const size_t rowBytes = size_t(area.Width()) * 4;
    if (!maxRequestBytes_) maxRequestBytes_ = xcb_get_maximum_request_length(c_) * 4;
    const size_t limit = maxRequestBytes_ > 1024 ? maxRequestBytes_ - 64 : 262144 - 64;
    const int rowsPerStrip = std::max<int>(1, static_cast<int>(limit / rowBytes));
    std::vector<uint32_t> strip;
    for (int top = area.Top; top < area.Bottom; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, area.Bottom - top);
        strip.resize(size_t(area.Width()) * rows);
        for (int y = 0; y < rows; ++y)
            std::memcpy(&strip[size_t(y) * area.Width()], image.pixels + size_t(top + y) * image.width + area.Left,
                        rowBytes);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w->id, gc_, area.Width(), rows, area.Left, top, 0,
                      screen_->root_depth, static_cast<uint32_t>(rowBytes * rows),
                      reinterpret_cast<const uint8_t*>(strip.data()));
    }
}

}  // namespace vcl::backend::x11
