#pragma once

// A store on small fixture projects for the timeline command tests, with a clipboard held in
// memory and the display language chosen per test.

#include "../store/StoreTestSupport.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb::test {

struct TimelineStoreTest : ::testing::Test {
    StoreFixture fixture;
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::unique_ptr<EditorStore> store;

    void SetUp() override {
        settings::setValue(L10n::languageSettingKey, "en");
        fixture.pasteboard = pasteboard;
        store = fixture.make();
    }
    void TearDown() override { settings::remove(L10n::languageSettingKey); }

    // Opens `p` with clip `current` selected and nothing to undo.
    void open(Project p, int current = 0) {
        store->project = withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(current);
        store->dirty = false;
        store->undoStack.clear();
        store->status.clear();
    }
    // The ids of the project's clips in order.
    std::vector<Uuid> clipOrder() const {
        std::vector<Uuid> ids;
        for (const Segment& s : store->project.segments)
            ids.push_back(s.id);
        return ids;
    }
};

} // namespace zb::test
