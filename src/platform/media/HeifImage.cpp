/*
 * Recognises HEIF data by its leading bytes and decodes the primary picture into a QImage that
 * owns its pixels. Decoding goes from context to handle to decoded image, each held by a
 * unique_ptr with the matching libheif release, so an early return frees what was already
 * acquired.
 */
#include "platform/media/HeifImage.h"

#include <libheif/heif.h>

#include <memory>
#include <mutex>

namespace zb::media {

namespace {

struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// A thread arriving during the first call waits until heif_init has finished.
void initialiseHeifOnce() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

} // namespace

bool looksLikeHeif(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return false;
    // Capping the length keeps the cast to int in range: a 3 GB buffer is checked as 65536 bytes.
    const auto result = heif_check_filetype(data, static_cast<int>(std::min<std::size_t>(size, 1 << 16)));
    return result == heif_filetype_yes_supported;
}

std::optional<QImage> decodeHeif(const std::uint8_t* data, std::size_t size,
                                 const std::function<bool(QSize)>& acceptSize) {
    initialiseHeifOnce();
    const std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context) return std::nullopt;
    // The context refers to the caller's bytes in place, so `data` must stay valid and unchanged
    // until this function returns.
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HeifHandleRelease> handle(rawHandle);
    const QSize declared(heif_image_handle_get_width(handle.get()),
                         heif_image_handle_get_height(handle.get()));
    // Called unconditionally, so an empty std::function would throw std::bad_function_call here.
    if (!acceptSize(declared)) return std::nullopt;

    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image, HeifImageRelease> image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The decoded size can differ from the declared one (a rotation swaps the sides), so it is
    // checked again before the pixels are copied.
    if (!pixels || width < 1 || height < 1 || !acceptSize(QSize(width, height))) return std::nullopt;
    // The inner QImage only wraps memory owned by `image`, which is released on return; copy()
    // detaches the result. The stride is passed because rows may be padded beyond width * 4 bytes.
    return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

} // namespace zb::media
