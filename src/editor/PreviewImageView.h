#pragma once

// Shows the frame of the playhead composed from the store's published preview images, fitted at
// 16:9 on black. It stands in the viewer area and the video output window until the viewer
// canvas takes its place.

#include <QWidget>

namespace zb {

class EditorStore;

class PreviewImageView : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewImageView(EditorStore& store, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    EditorStore& store_;
};

} // namespace zb
