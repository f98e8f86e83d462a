#pragma once

// Fakes for the playback, preview and sound tests: a clock the test moves by hand, a worker
// that keeps posted renders until the test runs them, an audio backend that records what it is
// told, and a store built with them over a small timeline of real (empty) files.

#include "store/EditorStore.h"
#include "store/PreviewRender.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb::test {

// Time stands still unless the test moves it; `advance` moves it and fires the tick.
class ManualClock : public Clock {
  public:
    double time = 1000;
    double interval = 0; // of the running schedule, 0 when stopped
    double tolerance = 0;
    int starts = 0;
    std::function<void()> tick;

    double now() const override { return time; }
    void start(double i, double t, std::function<void()> callback) override {
        interval = i;
        tolerance = t;
        tick = std::move(callback);
        ++starts;
    }
    void stop() override {
        interval = 0;
        tick = nullptr;
    }
    void advance(double seconds) {
        time += seconds;
        if (auto t = tick) t();
    }
};

// Keeps posted jobs until the test runs them.
class ManualWorker : public PreviewWorker {
  public:
    std::deque<std::function<void()>> jobs;
    void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    // Runs the oldest job and delivers its result to the store.
    void runOne() {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        QCoreApplication::sendPostedEvents();
    }
    // Runs jobs (and the renders their completions start) until none is left.
    int runAll() {
        int n = 0;
        for (; !jobs.empty() && n < 100; ++n)
            runOne();
        return n;
    }
};

// Records what the preview-audio player asks of it.
class RecordingAudio : public AudioBackend {
  public:
    std::vector<std::string> loads;
    bool isReady = false;
    double now = std::numeric_limits<double>::quiet_NaN();
    bool muted = true;
    float rate = 0;
    struct Seek {
        double seconds;
        std::function<void(bool)> done;
    };
    std::vector<Seek> seeks;

    void load(const std::string& path) override {
        loads.push_back(path);
        isReady = false;
        now = std::numeric_limits<double>::quiet_NaN();
    }
    bool ready() const override { return isReady; }
    double position() const override { return now; }
    void seek(double seconds, std::function<void(bool)> done) override {
        seeks.push_back({seconds, std::move(done)});
    }
    void setMuted(bool m) override { muted = m; }
    void setRate(float r) override { rate = r; }
    bool sounding() const { return !muted && rate > 0; }
    // Completes the last seek as the player would.
    void finishSeek(bool finished = true) {
        now = seeks.back().seconds;
        seeks.back().done(finished);
    }
};

// A store with the fakes above, showing the editor (not the start screen), over media that are
// empty files in a temporary folder (so the media check finds them).
class PlaybackStore {
  public:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualWorker> worker = std::make_shared<ManualWorker>();
    std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();
    QTemporaryDir folder;
    std::unique_ptr<EditorStore> store;

    // Renders seen by the fake renderer, in order.
    std::vector<EditorStore::PreviewRequest> renders;
    // The number of the render whose images are published; 0 for none.
    int publishedRender() const { return store->base ? store->base->text("render").toInt() : 0; }
    // Set to make the next renders throw.
    std::optional<std::string> failWith;

    PlaybackStore() {
        EditorStoreOptions options;
        options.resourceFolder = folder.path().toStdString();
        options.presetLibrary = std::filesystem::path(folder.path().toStdString()) / "presets.json";
        store = std::make_unique<EditorStore>(
            EditorServices{.dialogs = nullptr, .clock = clock, .audio = audio, .previewWorker = worker},
            options);
        store->previewRenderer = [this](const EditorStore::PreviewRequest& r,
                                        EditorStore::PreviewImages& out) {
            renders.push_back(r);
            if (failWith) throw std::runtime_error(*failWith);
            QImage image(16, 9, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::green);
            image.setText("render", QString::number(renders.size())); // which render made it
            out.base = image;
        };
    }

    // An existing (empty) file to stand for a movie.
    std::string file(const std::string& name) {
        const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path).put('\0');
        return path;
    }

    Media medium(double fps, const std::optional<std::string>& name = std::string("clip.mp4")) {
        Media m;
        m.id = Uuid::random();
        m.name = name.value_or("generated");
        if (name) m.path = file(*name);
        m.fps = fps;
        m.frameCount = 100000;
        return m;
    }

    static Segment video(const Media& m, std::int64_t start, std::int64_t end, double speed = 1) {
        Segment s;
        s.id = Uuid::random();
        s.mediaID = m.id;
        s.startFrame = start;
        s.endFrame = end;
        s.speed = speed;
        return s;
    }

    static Segment freeze(const Media& m, std::int64_t frame, double hold) {
        Segment s = video(m, frame, frame + 1);
        s.kind = Segment::Kind::freeze;
        s.hold = hold;
        return s;
    }

    // Opens a document in the editor with the playhead at the start of its first clip and no
    // render pending.
    void open(Project project) {
        store->project = std::move(project);
        store->setShowingProjectStart(false);
        store->setProjectBusy(false);
        store->setRate(0);
        store->setSelected(0);
        store->localTime = 0;
        store->renderedKey.clear();
        store->refresh();
        settle();
        renders.clear();
        store->base.reset(); // so that a published image always comes from a render of the test
    }

    // Runs every pending render and delivers every result.
    void settle() {
        QCoreApplication::sendPostedEvents();
        worker->runAll();
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace zb::test
