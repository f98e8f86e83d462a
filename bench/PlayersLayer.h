#pragma once

// The players layer of a synthetic frame as the renderer takes it: the frame's pixels
// (premultiplied) scaled by the players' mask (Format_Grayscale8).

#include <QImage>

namespace zb::bench {

inline QImage playersLayer(const QImage& frame, const QImage& mask) {
    QImage players = frame.copy();
    for (int y = 0; y < players.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(players.scanLine(y));
        for (int x = 0; x < players.width(); ++x) {
            const int a = mask.constScanLine(y)[x];
            row[x] = qRgba(qRed(row[x]) * a / 255, qGreen(row[x]) * a / 255, qBlue(row[x]) * a / 255, a);
        }
    }
    return players;
}

} // namespace zb::bench
