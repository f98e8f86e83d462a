#pragma once

// "Save as preset": the inspector's button and the sheet it opens, where the selected
// material's current look gets a name and, if wanted, an Alt+digit shortcut, and is saved as the
// first of MY PRESETS. The sheet keeps its inputs only while it is open; a refused save leaves
// them as they were, with the reason in its error line.

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zb {

class EditorStore;

class MaterialPresetSaveSheet : public QDialog {
    Q_OBJECT

  public:
    // Starts with the default name for the selected material (when one is selected) and the
    // focus in the name field.
    MaterialPresetSaveSheet(EditorStore& store, QWidget* parent);

    static constexpr int sheetWidth = 360;

  private:
    void showTexts();
    void showState();
    void limitName();
    void save();

    EditorStore& store_;
    QLabel* title_;
    QLabel* description_;
    QLabel* nameCaption_;
    QLineEdit* name_;
    QLabel* shortcutCaption_;
    QComboBox* shortcut_;
    QLabel* note_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
};

// The inspector's "Save as preset" button. Hidden for a material whose kind keeps no presets;
// disabled while no material is selected or the store is busy.
class MaterialPresetSaveControl : public QWidget {
    Q_OBJECT

  public:
    explicit MaterialPresetSaveControl(EditorStore& store, QWidget* parent = nullptr);

    // The open sheet, if any.
    MaterialPresetSaveSheet* sheet() const { return sheet_; }

  private:
    void showTexts();
    void showState();
    void openSheet();

    EditorStore& store_;
    QPushButton* button_;
    QLabel* caption_;
    QPointer<MaterialPresetSaveSheet> sheet_;
};

} // namespace zb
