#pragma once

// The export save panel: the desktop file panel of this program for an MP4 destination, with the
// export options below it (size, frame rate, the IN/OUT-only switch with its range, audio and the
// hand-over to the upload window). It shows what ExportTask sets up and answers with the user's
// choice; it keeps nothing.

#include "export/ExportTask.h"

#include <QFileDialog>

class QCheckBox;
class QComboBox;

namespace zb {

class EditorView;

class ExportPanel : public QFileDialog {
    Q_OBJECT

  public:
    ExportPanel(const ExportPanelSetup& setup, QWidget* parent = nullptr);

    // The options as they stand and the chosen destination (empty before the panel is accepted).
    ExportPanelChoice choice() const;
    QWidget* accessory() const { return accessory_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* accessory_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QCheckBox* selectionOnly_ = nullptr;
    QCheckBox* audio_ = nullptr;
    QCheckBox* send_ = nullptr;
};

// Puts the export into an editor window: EXPORT opens the panel, the running export shows in the
// window's progress sheet, and a finished movie can go on to the upload window.
void installExportPanel(EditorView& view);

} // namespace zb
