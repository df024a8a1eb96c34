#pragma once

#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Image.h"

#include <functional>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// What a draw function drew, kept as Cairo's drawing commands instead of pixels, to be turned
// into pixels later and only where they are asked for. Text is shaped while recording, on the
// thread that may shape it (the main one); what is kept are glyphs and paths, which any thread
// may draw, so the pixels can be made on a worker. Immutable once recorded.
class RecordedDrawing {
public:
    // A rectangle of whole pixels.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
        bool isEmpty() const { return width <= 0 || height <= 0; }
        bool operator==(const Area&) const = default;
    };

    // Records `draw` on a canvas of `width` x `height` pixels whose user space has `scale`
    // pixels per point: everything outside those pixels is clipped away, as on a bitmap of that
    // size. Null for an empty size or when Cairo cannot record.
    static std::shared_ptr<const RecordedDrawing> record(int width, int height, double scale, const std::function<void(Canvas&)>& draw);
    ~RecordedDrawing();
    RecordedDrawing(const RecordedDrawing&) = delete;
    RecordedDrawing& operator=(const RecordedDrawing&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // The whole pixels what was drawn may touch, within the recording's size (empty when
    // nothing was drawn). Worked out from the commands, without drawing a pixel.
    Area inkArea() const;

    // The pixels of `area` (within the recording's size), in a new bitmap of its size, clear
    // where nothing was drawn. For an area that holds the ink (inkArea), the same pixels a
    // bitmap of the whole size would hold there when drawn into directly; where an area's edge
    // cuts through a shape, its antialiasing may differ there by a few levels. Empty for an empty
    // area or one not within the recording.
    Bitmap render(Area area) const;

private:
    RecordedDrawing() = default;
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0, m_height = 0;
};

} // namespace kit
