#pragma once

// The material sections on the real store: a freeze clip (0) and a video clip (1, frames 0…300
// of a 30 fps medium, the playhead on frame 30), one material selected on the chosen clip, and
// the inspector column showing the material's rows.

#include "canvas/CanvasTestSupport.h"
#include "inspector/InspectorColumn.h"
#include "inspector/SectionControls.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace zb::test {

struct SectionPage {
    LanguageScope language;
    CanvasFixture f;
    EditorStore& s = *f.store;
    std::size_t clip;
    std::unique_ptr<InspectorColumn> page;

    explicit SectionPage(const Graphic& material, std::size_t onClip = 0,
                         DisplayLanguage shownIn = DisplayLanguage::en)
        : language(shownIn), clip(onClip) {
        s.choose(int(onClip));
        s.localTime = 1;
        f.clip(onClip).graphics.push_back(material);
        s.setSelectedGraphic(material.id);
        page = std::make_unique<InspectorColumn>(s, materialPanelRows());
        page->resize(300, 1400);
        page->show();
        settle();
    }
    void settle() {
        s.markChanged();
        QCoreApplication::processEvents();
    }
    // Selects the material again (undo and redo drop the selection).
    void reselect() {
        s.setSelectedGraphic(material().id);
        settle();
    }
    Graphic& material() { return f.clip(clip).graphics.at(0); }
    std::size_t undoSteps() const { return f.undoSteps(); }
    template <class T> T* child(const char* name) {
        auto* w = page->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    bool shown(const char* name) {
        auto* w = page->findChild<QWidget*>(name);
        return w && w->isVisibleTo(page.get());
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    SectionSlider* slider(const char* name) { return child<SectionSlider>(name); }
    double sliderValue(const char* name) { return slider(name)->shownValue(); }
    bool checked(const char* name) { return child<QAbstractButton>(name)->isChecked(); }
    // The user picks row `index` of a drop-down list.
    void pick(const char* name, int index) {
        auto* picker = child<QComboBox>(name);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
};

} // namespace zb::test
