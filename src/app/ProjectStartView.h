#pragma once

// The start screen: an introduction panel (language menu, brand mark, product name, headline,
// open and demo buttons) beside a creation panel where the user names a new project, chooses
// whether its media are copied into the package or linked in place, and creates it. The screen
// keeps only the two entries of the form; opening, the demo and creation are the store's
// commands, and the store decides when the screen gives way to the editor.

#include "model/Model.h"

#include <QAbstractButton>
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace zb {

class BrandMark;
class EditorStore;
class LanguageMenu;

// One media-storage choice of the creation panel: a check symbol, a title and a description on
// a rounded card that turns accent-tinted when chosen.
class StorageOptionRow : public QAbstractButton {
    Q_OBJECT

  public:
    StorageOptionRow(MediaStorage storage, QWidget* parent = nullptr);

    MediaStorage storage() const { return storage_; }
    bool chosen() const { return chosen_; }
    void setChosen(bool chosen);
    void showLanguage();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    MediaStorage storage_;
    bool chosen_ = false;
    QLabel* title_;
    QLabel* description_;
};

// Whether the create button may be pressed for a name as typed: not when only white space and
// line breaks remain after trimming.
bool canCreateProject(const std::string& name);

class ProjectStartView : public QWidget {
    Q_OBJECT

  public:
    explicit ProjectStartView(EditorStore& store, QWidget* parent = nullptr);

    std::string name() const;
    MediaStorage storage() const { return storage_; }

    QLineEdit* nameField() const { return nameField_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* demoButton() const { return demo_; }
    StorageOptionRow* optionRow(MediaStorage storage) const;
    QScrollArea* scrollArea() const { return scroll_; }

  private:
    void showLanguage();
    void choose(MediaStorage storage);
    void updateCreate();

    EditorStore& store_;
    MediaStorage storage_ = MediaStorage::copy;
    QScrollArea* scroll_;
    LanguageMenu* languageMenu_;
    BrandMark* mark_;
    QLabel* headline_;
    QLabel* lead_;
    QPushButton* open_;
    QPushButton* demo_;
    QLabel* title_;
    QLabel* nameLabel_;
    QLineEdit* nameField_;
    QLabel* storageLabel_;
    StorageOptionRow* copyRow_;
    StorageOptionRow* linkRow_;
    QLabel* note_;
    QPushButton* create_;
};

} // namespace zb
