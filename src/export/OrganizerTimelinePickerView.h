#pragma once

// The strip of clip cards of a project made from a multi-clip organizer request, shown in the
// editor window's organizer slot: one card per requested clip (first frame, name, length of its
// timeline), the active clip's card highlighted. Clicking a card switches the edited timeline;
// the store saves the project on every switch.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <vector>

#include "model/Uuid.h"

class QFutureWatcherBase;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace zb {

class EditorStore;
class EditorView;

// One clip card: a plain button drawing its own fill and outline.
class OrganizerClipCard : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr QSize thumbnailSize{72, 42};
    static constexpr int textWidth = 130;

    OrganizerClipCard(const Uuid& itemID, QWidget* parent = nullptr);

    const Uuid& itemID() const { return itemID_; }
    void setName(const QString& name);
    void setDuration(double seconds);
    void setCardSelected(bool selected);
    bool cardSelected() const { return selected_; }
    // Starts loading the first frame of the movie at `path` unless it is the one shown or
    // loading; an empty path shows the film symbol.
    void setMoviePath(const std::string& path);
    // Whether a picture (not the film symbol) is shown.
    bool hasThumbnail() const;
    QLabel* nameLabel() const { return name_; }
    QLabel* durationLabel() const { return duration_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void showImage(const QImage& image);

    Uuid itemID_;
    bool selected_ = false;
    QString fullName_;
    QLabel* thumbnail_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* duration_ = nullptr;
    std::string moviePath_;
    bool pathSet_ = false;
    bool hasImage_ = false;
    QPointer<QFutureWatcherBase> loading_;
};

class OrganizerTimelinePicker : public QWidget {
    Q_OBJECT

  public:
    explicit OrganizerTimelinePicker(EditorStore& store, QWidget* parent = nullptr);

    // The cards in request order.
    const std::vector<OrganizerClipCard*>& cards() const { return cards_; }
    QLabel* header() const { return header_; }

  private:
    void update();
    void rebuildCards();

    EditorStore& store_;
    QLabel* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripLayout_ = nullptr;
    std::vector<OrganizerClipCard*> cards_;
};

// Puts the picker into the window's organizer slot and gives the header bar its return command.
void installOrganizerHandoff(EditorView& view);

} // namespace zb
