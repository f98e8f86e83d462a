#pragma once

// The inspector page of a selected overlay: an image material or a timeline text. It edits the
// look (transparency, blend mode, crop, text and its background), the transform shown at the
// playhead (size, rotation, centre), tracking mode and the keys, and the title's duration. It
// keeps no state of its own: every control shows the store and edits through a store command.

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace zb {

class EditorStore;
class TypedField;
class WrappingToggle;

class ImageMaterialInspector : public QWidget {
    Q_OBJECT

  public:
    explicit ImageMaterialInspector(EditorStore& store, QWidget* parent = nullptr);

    // Whether the page is the one to show: the selected material is an overlay.
    static bool shows(const EditorStore& store);
    void showStore();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* field(const char* name, QWidget* parent);
    QSlider* slider(const char* name, int low, int high);
    // The field's typed value goes to the overlay it was typed for (inspector/TypedField.h).
    TypedField* typed(QLineEdit* field, std::function<void(const QString&)> commit);
    TypedField* typedNumber(QLineEdit* field, std::function<void(double)> apply);
    void setCrop(int edge, double value);
    void clearKeys();

    EditorStore& store_;
    QLineEdit* text_ = nullptr;
    QCheckBox* textBackground_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* transparencyLabel_ = nullptr;
    QSlider* transparency_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QSlider* size_ = nullptr;
    QWidget* rotationRow_ = nullptr;
    QLabel* rotationLabel_ = nullptr;
    QLineEdit* rotation_ = nullptr;
    QSlider* rotationSlider_ = nullptr;
    QPushButton* resetRotation_ = nullptr;
    QLabel* xLabel_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLabel* yLabel_ = nullptr;
    QLineEdit* y_ = nullptr;
    QWidget* blendRow_ = nullptr;
    QLabel* blendLabel_ = nullptr;
    QComboBox* blend_ = nullptr;
    QWidget* cropGroup_ = nullptr;
    QToolButton* cropToggle_ = nullptr;
    QWidget* cropRows_ = nullptr;
    QLabel* cropLabels_[4] = {};
    QSlider* crops_[4] = {};
    WrappingToggle* trackingToggle_ = nullptr;
    QCheckBox* tracking_ = nullptr;
    QLabel* trackingNote_ = nullptr;
    QLabel* keyCount_ = nullptr;
    QPushButton* clearKeys_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLineEdit* duration_ = nullptr;
    TypedField* typedText_ = nullptr;
    TypedField* typedRotation_ = nullptr;
    TypedField* typedX_ = nullptr;
    TypedField* typedY_ = nullptr;
    TypedField* typedDuration_ = nullptr;
};

} // namespace zb
