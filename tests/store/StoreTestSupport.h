#pragma once

// Fakes of the store's outside world and a store built with them, for tests that run the store
// without widgets, sound or a real clock.

#include "store/EditorStore.h"
#include "store/Pasteboard.h"
#include "support/TimelineFixtures.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zb::test {

// Answers panels and alerts from queued answers; records what was asked.
class FakeDialogs : public Dialogs {
  public:
    std::deque<std::vector<std::filesystem::path>> openAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::deque<bool> confirmAnswers;
    std::vector<OpenOptions> opened;
    std::vector<SaveOptions> saved;
    std::vector<Confirmation> confirmations;
    std::vector<std::filesystem::path> revealed;
    // Runs while a question is open, as the events a modal dialog's own loop delivers do.
    std::function<void()> whileAsking;

    std::vector<std::filesystem::path> openFiles(const OpenOptions& options) override {
        opened.push_back(options);
        if (openAnswers.empty()) return {};
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> saveFile(const SaveOptions& options) override {
        saved.push_back(options);
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    bool confirmSecond(const Confirmation& confirmation) override {
        confirmations.push_back(confirmation);
        if (whileAsking) std::exchange(whileAsking, nullptr)();
        if (confirmAnswers.empty()) return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
};

// Time stands still unless a test moves it; ticks never fire by themselves.
class FakeClock : public Clock {
  public:
    double time = 1000;
    std::function<void()> tick;
    double now() const override { return time; }
    void start(double, double, std::function<void()> callback) override { tick = std::move(callback); }
    void stop() override { tick = nullptr; }
};

class FakeAudio : public AudioBackend {
  public:
    void load(const std::string&) override {}
    bool ready() const override { return false; }
    double position() const override { return 0; }
    void seek(double, std::function<void(bool)>) override {}
    void setMuted(bool) override {}
    void setRate(float) override {}
};

// The clipboard, held in memory; it refuses writes when asked to.
class FakePasteboard : public Pasteboard {
  public:
    std::map<std::string, std::string, std::less<>> entries;
    bool refusesWrites = false;

    bool offers(std::string_view type) const override { return entries.contains(type); }
    std::optional<std::string> data(std::string_view type) const override {
        const auto it = entries.find(type);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    void clearContents() override { entries.clear(); }
    bool setData(std::string bytes, std::string_view type) override {
        if (refusesWrites) return false;
        entries[std::string(type)] = std::move(bytes);
        return true;
    }
};

// Keeps posted renders without running them, so store tests do not decode frames.
class HeldWorker : public PreviewWorker {
  public:
    std::vector<std::function<void()>> jobs;
    void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
};

struct StoreFixture {
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<HeldWorker> worker = std::make_shared<HeldWorker>();
    std::shared_ptr<Pasteboard> pasteboard; // none unless a test installs one
    QTemporaryDir resources;                // an empty resource folder: no starter ring movies

    std::unique_ptr<EditorStore> make(EditorStoreOptions options = {}) {
        if (options.resourceFolder.empty()) options.resourceFolder = resources.path().toStdString();
        if (options.presetLibrary.empty())
            options.presetLibrary = std::filesystem::path(resources.path().toStdString()) / "presets.json";
        return std::make_unique<EditorStore>(EditorServices{.dialogs = dialogs,
                                                            .clock = clock,
                                                            .audio = std::make_shared<FakeAudio>(),
                                                            .previewWorker = worker,
                                                            .pasteboard = pasteboard},
                                             options);
    }

    // A store past its project start, on a 300-frame video clip and a freeze after it: the timeline
    // the inspector's window tests select their materials on.
    std::unique_ptr<EditorStore> makeOnAVideoAndAFreeze() {
        auto store = make();
        const Media m = medium(30, 1000);
        store->project = timeline({m}, {videoClip(m, 0, 300), freezeClip(m, 10, 5)});
        store->setShowingProjectStart(false);
        return store;
    }
};

// The timeline fixtures leave a video clip's hold at 0, which a saved document may not have.
inline Project withHolds(Project p) {
    for (std::size_t i = 0; i < p.segments.size(); ++i)
        if (std::as_const(p.segments)[i].hold == 0) p.segments[i].hold = 5;
    return p;
}

} // namespace zb::test
