#include "export/ExportAudioStream.h"
#include "export/ExportAudioTimeline.h"
#include "export/Exporter.h"

#include "ExportTestSupport.h"
#include "support/LanguageScope.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb {
namespace export_audio_test {

using test::exportClip;
using test::exportFreeze;
using test::generatedMedia;
using test::movieMedia;

// Only video clips at exactly normal speed with a file are heard, each where it sits in the
// range; the position advances by every clip's full length.
TEST(ExportAudioEdits, PlaceTheNormalSpeedClipsOfTheRange) {
    Project project = Project::makeNew();
    const Media a = movieMedia("/footage/a.mp4", 25, 1000);
    const Media none = generatedMedia(25, 1000);
    project.media = {a, none};
    project.segments = {
        exportClip(a, 50, 100),          // 0 … 2 s, heard
        exportClip(a, 100, 150, 0.5),    // 2 … 6 s, slowed: silent
        exportFreeze(a, 10, 1),          // 6 … 7 s: silent
        exportClip(a, 200, 250),         // 7 … 9 s, heard
        exportClip(a, 0, 25, 1.0000001), // 9 … 10 s: silent
        exportClip(none, 0, 25),         // 10 … 11 s, no file: silent
        exportClip(a, 500, 525),         // 11 … 12 s, heard
    };
    struct Case {
        const char* name;
        std::optional<TimelineExportRange> range;
        std::vector<ExportAudioEdit> edits;
    };
    const std::vector<Case> cases{
        {"whole timeline",
         std::nullopt,
         {{"/footage/a.mp4", 2, 2, 0}, {"/footage/a.mp4", 8, 2, 7}, {"/footage/a.mp4", 20, 1, 11}}},
        {"range inside a clip, reversed", TimelineExportRange{8.5, 7.5}, {{"/footage/a.mp4", 8.5, 1, 0}}},
        {"range over silence only", TimelineExportRange{2.5, 6.5}, {}},
        {"range starting mid-clip",
         TimelineExportRange{1, 7.5},
         {{"/footage/a.mp4", 3, 1, 0}, {"/footage/a.mp4", 8, 0.5, 6}}},
        {"empty range", TimelineExportRange{3, 3}, {}},
    };
    for (const Case& c : cases) {
        const auto edits = ExportAudioTimeline::edits(project, c.range);
        ASSERT_EQ(edits.size(), c.edits.size()) << c.name;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            EXPECT_EQ(edits[i].path, c.edits[i].path) << c.name;
            EXPECT_NEAR(edits[i].sourceStart, c.edits[i].sourceStart, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(edits[i].sourceDuration, c.edits[i].sourceDuration, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(edits[i].timelineStart, c.edits[i].timelineStart, 1e-6) << c.name << " " << i;
        }
    }
}

class ExportAudio : public ::testing::Test {
  protected:
    Media movie(const QString& name, int frames, double toneHz) {
        test::TestMovieOptions o;
        o.frames = frames;
        o.toneHz = toneHz;
        const std::string path = dir.filePath(name).toStdString();
        test::writeIndexMovie(path, o);
        return movieMedia(path, 25, frames);
    }
    QTemporaryDir dir;
};

// Files are probed once; silent files are skipped; a file's sound that ends early leaves the
// rest silent; the track is as long as the range.
TEST_F(ExportAudio, CompositionChecksEachFileOnceAndCoversTheRange) {
    const test::LanguageScope english(DisplayLanguage::en);
    const Media tone = movie("tone.mp4", 50, 440);
    const Media mute = movie("mute.mp4", 50, 0);
    Project project = Project::makeNew();
    project.media = {tone, mute};
    project.segments = {exportClip(tone, 0, 25), exportClip(mute, 0, 25), exportClip(tone, 25, 50),
                        exportClip(mute, 25, 50), exportFreeze(tone, 0, 1)};
    std::vector<std::string> stages;
    const auto composition = ExportAudioTimeline::composition(
        project, std::nullopt, [&](const std::string& s) { stages.push_back(s); });
    ASSERT_TRUE(composition);
    EXPECT_DOUBLE_EQ(composition->length, 5);
    ASSERT_EQ(composition->pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(composition->pieces[0].at, 0);
    EXPECT_DOUBLE_EQ(composition->pieces[1].at, 2);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "Checking source audio"), 2);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "Applying audio cuts and silent intervals"), 2);

    // The reader gives exactly the range's samples.
    ExportAudioReader reader(*composition);
    std::vector<float> buffer;
    std::int64_t frames = 0;
    while (reader.next(buffer))
        frames += std::int64_t(buffer.size()) / 2;
    EXPECT_EQ(frames, 5 * 48000);

    // Freezes and silent files only: no composition, no sound track.
    project.segments = {exportClip(mute, 0, 25), exportFreeze(tone, 0, 1), exportClip(tone, 0, 25, 2)};
    EXPECT_FALSE(ExportAudioTimeline::composition(project, std::nullopt, {}));
}

// The tone is heard on normal-speed clips and silent over a freeze and a retimed clip; the movie
// carries AAC 48 kHz stereo only when sound was asked for and something is heard.
TEST_F(ExportAudio, MovieCarriesTheToneOnlyWhereClipsPlayAtNormalSpeed) {
    const test::LanguageScope english(DisplayLanguage::en);
    const Media tone = movie("tone.mp4", 100, 440);
    Project project = Project::makeNew();
    project.media = {tone};
    // 0…1 s heard, 1…2 s freeze, 2…3 s doubled, 3…4 s heard.
    project.segments = {exportClip(tone, 0, 25), exportFreeze(tone, 25, 1), exportClip(tone, 25, 75, 2),
                        exportClip(tone, 75, 100)};
    ExportRequest r;
    r.destination = dir.filePath("sound.mp4").toStdString();
    r.includeAudio = true;
    std::vector<std::string> stages;
    r.stage = [&](const std::string& s) { stages.push_back(s); };
    const ExportReport report = Exporter::exportMovie(project, r);
    EXPECT_TRUE(report.audio);

    const test::ProbedMovie probed = test::probeMovie(r.destination.string());
    ASSERT_TRUE(probed.hasAudio);
    EXPECT_EQ(probed.audioCodec, "aac");
    EXPECT_EQ(probed.sampleRate, 48000);
    EXPECT_EQ(probed.channels, 2);
    EXPECT_EQ(probed.frames, 120);
    EXPECT_TRUE(test::decodesCleanly(r.destination.string()));

    const std::vector<float> sound = test::decodedSound(r.destination.string());
    EXPECT_NEAR(double(sound.size()) / 48000, 4.0, 0.05);
    EXPECT_GT(test::rms(sound, 0.1, 0.9), 0.2);
    EXPECT_LT(test::rms(sound, 1.1, 1.9), 0.01);
    EXPECT_LT(test::rms(sound, 2.1, 2.9), 0.01);
    EXPECT_GT(test::rms(sound, 3.1, 3.9), 0.2);

    const std::vector<std::string> expected{"Preparing audio export",
                                            "Checking source audio",
                                            "Applying audio cuts and silent intervals",
                                            "Applying audio cuts and silent intervals",
                                            "Preparing audio playback",
                                            "Starting the encoder",
                                            "Starting audio playback",
                                            "Rendering and encoding video",
                                            "Reading the first audio frame",
                                            "Rendering and encoding video",
                                            "Finishing audio and video",
                                            "Saving the MP4"};
    EXPECT_EQ(stages, expected);

    // Without the option, or with nothing heard, there is no sound track and no error.
    r.includeAudio = false;
    Exporter::exportMovie(project, r);
    EXPECT_FALSE(test::probeMovie(r.destination.string()).hasAudio);
    r.includeAudio = true;
    project.segments = {exportFreeze(tone, 25, 1), exportClip(tone, 25, 75, 2)};
    EXPECT_FALSE(Exporter::exportMovie(project, r).audio);
    EXPECT_FALSE(test::probeMovie(r.destination.string()).hasAudio);
}

} // namespace export_audio_test
} // namespace zb
