// Preset files under a temporary home folder: root creation, scanning, write and load, stepping,
// and files or folders that are broken.

#include "core/data_manager.h"
#include "core/preset_files.h"
#include "core/state_xml.h"
#include "support/temp_home.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <memory>

namespace
{
// Joins names with "|" so two lists compare as one string and a failure prints the whole list.
juce::String joined(const juce::StringArray& names)
{
    return names.joinIntoString("|");
}

// Each test gets a temporary home folder and a fresh engine; pgm refers into that engine, so d
// must outlive every use of pgm.
struct PresetFiles : ::testing::Test
{
    // Declared before d, so it is constructed before the engine and destroyed after it.
    TEMP_HOME temp;
    std::unique_ptr<DATA_MANAGER> d = std::make_unique<DATA_MANAGER>();
    PGM_MANAGER& pgm = d->pgm;

    // The folder the tests expect presetRoot to resolve to under the temporary home.
    juce::File root() const { return temp.presetRoot(); }
    // Reads the master volume that tells the test files apart after a load.
    float volume() const { return d->masterGain.volume.load(); }

    // A minimal program whose master volume tells the files apart.
    static juce::String programWithVolume(float v)
    {
        // Builds the program text with juce::String(v), so loading the file should give back the
        // volume passed in.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pgm_node "
               "VERSION=\"1104\"><main><master VOL=\"" +
               juce::String(v) + "\"/></main></pgm_node>\n";
    }
    // The folder is created first, so a test can write into a folder that does not exist yet; a
    // failed write fails the test but still returns the file.
    juce::File writeFile(const juce::File& folder, const juce::String& name,
                         const juce::String& text)
    {
        folder.createDirectory();
        auto f = folder.getChildFile(name);
        EXPECT_TRUE(f.replaceWithText(text));
        return f;
    }
};
} // namespace

TEST_F(PresetFiles, RootIsCreatedUnderTheDocumentsFolder)
{
    // The root must be missing at the start, so the test proves presetRoot(true) creates it.
    ASSERT_FALSE(root().exists());
    const auto r = pgm.presetRoot(true);
    EXPECT_EQ(r, root());
    EXPECT_TRUE(root().isDirectory());
    // presetFolder is set to the full path of the created root.
    EXPECT_EQ(pgm.presetFolder, root().getFullPathName());
}

TEST_F(PresetFiles, RootFallsBackToDocumentsWhenItCannotBeCreated)
{
    // A plain file where the folder should be blocks creation, even for a privileged user.
    writeFile(temp.home.getChildFile("Documents"), "Kestrun", "not a folder");
    // With a plain file in the root's place, presetRoot falls back to Documents itself, and a scan
    // then reports failure.
    EXPECT_EQ(pgm.presetRoot(true), temp.home.getChildFile("Documents"));
    EXPECT_FALSE(pgm.scanPresetFolder());
}

TEST_F(PresetFiles, MissingDocumentsFolderThatCannotBeCreatedFailsClearly)
{
    // HOME names a file: neither Documents nor the preset root can exist.
    const auto fileHome = temp.home.getChildFile("home_is_a_file");
    fileHome.replaceWithText("x");
    ::setenv("HOME", fileHome.getFullPathName().toRawUTF8(), 1);

    d->masterGain.volume = 0.5f;
    EXPECT_FALSE(pgm.scanPresetFolder());
    // With no list to step through, loadNextPreset still succeeds and loads nothing, which the
    // unchanged volume confirms below.
    EXPECT_TRUE(pgm.loadNextPreset().wasOk()); // nothing to step to
    const auto result = pgm.writePresetFile("Lost");
    // The write fails, and its error message names the intended file.
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("Lost.pgm"));
    EXPECT_FLOAT_EQ(volume(), 0.5f);
    // presetName stays "reloaded", the same unknown name the stepping rows below start from.
    EXPECT_EQ(pgm.presetName, "reloaded");
}

TEST_F(PresetFiles, WriteThenLoadRestoresTheProgramAndItsSlots)
{
    d->masterGain.volume = 0.5f;
    // Slot 2 captures volume 0.5 along with its name; the program itself is then left at 0.8.
    d->pgm.setSlotNameAndColour(2, "Chorus", 0xff00ff00u);
    d->pgm.storeSlot(2);
    d->masterGain.volume = 0.8f;
    d->switcher.useMidiIn = true;

    // Writing also refreshes the list: it holds only the new file, and the shown name becomes the
    // file's own.
    ASSERT_TRUE(pgm.writePresetFile("Bright").wasOk());
    const auto file = root().getChildFile("Bright.pgm");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().startsWith("<?xml"));
    EXPECT_EQ(pgm.presetName, "Bright");
    EXPECT_EQ(joined(pgm.presetFiles), joined({"Bright"}));

    auto fresh = std::make_unique<DATA_MANAGER>();
    // A second engine loads the file and gets the program's volume, the MIDI switch, the selected
    // slot and slot 2's name.
    ASSERT_TRUE(fresh->pgm.loadPresetFile(file).wasOk());
    EXPECT_FLOAT_EQ(fresh->masterGain.volume.load(), 0.8f);
    EXPECT_EQ(fresh->pgm.presetName, "Bright");
    EXPECT_TRUE(fresh->switcher.useMidiIn.load());
    EXPECT_EQ(fresh->switcher.selectedId, 2);
    ASSERT_TRUE(fresh->switcher.isSlotFilled(2));
    EXPECT_EQ(fresh->switcher.getSlotName(2), "Chorus");

    // Written again by the instance that loaded it, the file is the same, slots included.
    ASSERT_TRUE(fresh->pgm.writePresetFile("Bright again").wasOk());
    // The instance that loaded the file writes it out again byte for byte, so reading and writing
    // lose nothing.
    EXPECT_EQ(root().getChildFile("Bright again.pgm").loadFileAsString(), file.loadFileAsString());

    // Loading slot 2 brings back the 0.5 captured in it before the write.
    fresh->pgm.loadSlot(2);
    EXPECT_FLOAT_EQ(fresh->masterGain.volume.load(), 0.5f);
}

TEST_F(PresetFiles, WriteChoosesAFreeDefaultNameAndReplacesANamedFileSafely)
{
    // An empty or blank name takes the first free default name, so the two writes give Program 1
    // and Program 2.
    ASSERT_TRUE(pgm.writePresetFile("").wasOk());
    ASSERT_TRUE(pgm.writePresetFile("  ").wasOk());
    EXPECT_EQ(joined(pgm.presetFiles), joined({"Program 1", "Program 2"}));

    d->masterGain.volume = 0.3f;
    // The slash and the colon are dropped and the suffix is not doubled, so the file lands in the
    // root as abc.pgm.
    ASSERT_TRUE(pgm.writePresetFile("a/b:c.pgm").wasOk()); // separators cannot leave the folder
    EXPECT_TRUE(root().getChildFile("abc.pgm").existsAsFile());
    d->masterGain.volume = 0.6f;
    // Writing the same name again replaces the file, as loading 0.6 back shows.
    ASSERT_TRUE(pgm.writePresetFile("abc").wasOk());
    ASSERT_TRUE(pgm.loadPresetFile(root().getChildFile("abc.pgm")).wasOk());
    EXPECT_FLOAT_EQ(volume(), 0.6f);

    // No temporary file is left behind.
    EXPECT_EQ(root().getNumberOfChildFiles(juce::File::findFilesAndDirectories |
                                           juce::File::ignoreHiddenFiles),
              3);
    // Counting again with hidden files included catches a hidden temporary; the three entries are
    // Program 1, Program 2 and abc.
    EXPECT_EQ(root().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
}

TEST_F(PresetFiles, FailedWriteLeavesTheExistingFileAndSaysWhy)
{
    // The file is written before presetRoot(true) runs, so the root already exists with one file
    // in it.
    const auto old = writeFile(root(), "Keep.pgm", programWithVolume(0.25f));
    const auto before = old.loadFileAsString();
    pgm.presetRoot(true);

    // A folder where the file should go cannot be replaced.
    root().getChildFile("Blocked.pgm").createDirectory();
    // The write fails, its error names Blocked.pgm, and the directory in its place stays a
    // directory.
    auto result = pgm.writePresetFile("Blocked");
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("Blocked.pgm"));
    EXPECT_TRUE(root().getChildFile("Blocked.pgm").isDirectory());

    // A disk that fills up half-way: a file-size limit fails the write even for a privileged user.
    {
        // SIGXFSZ is ignored so that going over the size limit makes the write fail with an error
        // instead of ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
        rlimit small = oldLimit;
        small.rlim_cur = 256; // far below any whole program
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // Rewriting Keep under the 256-byte limit must fail partway through.
        result = pgm.writePresetFile("Keep");
        // The old limit and handler are put back before any assertion, so a failing assertion
        // cannot leave them in force.
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    }
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("Keep.pgm"));
    // The old file is unchanged, so the failed write never touched it.
    EXPECT_EQ(old.loadFileAsString(), before);
    EXPECT_EQ(root().getNumberOfChildFiles(juce::File::findFiles), 1); // no temporary left
}

TEST_F(PresetFiles, ReadOnlyFolderRefusesTheWriteAndKeepsTheFile)
{
    const auto old = writeFile(root(), "Keep.pgm", programWithVolume(0.25f));
    const auto before = old.loadFileAsString();
    pgm.presetRoot(true);
    // A privileged user ignores folder permissions, so the test is skipped instead of failing for
    // that reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "a privileged user writes into read-only folders";
    // The folder is made writable again before any assertion can end the test.
    root().setReadOnly(true, false);
    const auto result = pgm.writePresetFile("Keep");
    root().setReadOnly(false, false);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("Keep.pgm"));
    EXPECT_EQ(old.loadFileAsString(), before);
}

TEST_F(PresetFiles, ScanListsPresetsAndWholeFolderNamesSorted)
{
    writeFile(root(), "beta.pgm", programWithVolume(0.1f));
    writeFile(root(), "Alpha.pgm", programWithVolume(0.2f));
    writeFile(root(), "gamma.pgm", programWithVolume(0.3f));
    // A file without the .pgm suffix is not listed.
    writeFile(root(), "notes.txt", "x");
    writeFile(root(), "shout.PGM",
              programWithVolume(0.4f)); // cannot be rebuilt as "shout.pgm" here
    root().getChildFile("v1.2 drums").createDirectory();
    root().getChildFile("Bass").createDirectory();
    root().getChildFile("ambient").createDirectory();

    // Files are listed without their suffix and both lists sort ignoring case: Alpha, beta, gamma
    // and ambient, Bass, v1.2 drums; the upper-case .PGM file is left out and the dot stays in the
    // folder name.
    EXPECT_TRUE(pgm.scanPresetFolder());
    EXPECT_EQ(joined(pgm.presetFiles), joined({"Alpha", "beta", "gamma"}));
    EXPECT_EQ(joined(pgm.presetFolders), joined({"ambient", "Bass", "v1.2 drums"}));

    // Loading from a folder of another case is another folder.
    const auto upper = writeFile(root().getChildFile("Pads"), "one.pgm", programWithVolume(0.5f));
    writeFile(root().getChildFile("pads"), "two.pgm", programWithVolume(0.6f));
    writeFile(root().getChildFile("pads"), "three.pgm", programWithVolume(0.7f));
    // Loading from Pads lists only that folder's one file, not the files of pads.
    ASSERT_TRUE(pgm.loadPresetFile(upper).wasOk());
    EXPECT_EQ(joined(pgm.presetFiles), joined({"one"}));
    ASSERT_TRUE(pgm.loadPresetFile(root().getChildFile("pads/two.pgm")).wasOk());
    // Loading from pads lists its two files in sorted order, so two has presetIndex 1.
    EXPECT_EQ(joined(pgm.presetFiles), joined({"three", "two"}));
    EXPECT_EQ(pgm.presetIndex, 1);
    EXPECT_FLOAT_EQ(volume(), 0.6f);
}

TEST_F(PresetFiles, PreviousAndNextWrapAroundTheList)
{
    struct Row
    {
        const char* name;
        int fileCount;
        const char* start; // the shown name before stepping
        int direction;
        const char* expected;
    };
    // Each row sets a shown name and a file count, steps once in one direction, and names the file
    // it expects to reach.
    const Row rows[] = {
        {"unknown name, next -> first", 5, "reloaded", 1, "p0"},
        {"unknown name, previous -> fourth", 5, "reloaded", -1, "p3"},
        {"first, previous -> last", 5, "p0", -1, "p4"},
        {"last, next -> first", 5, "p4", 1, "p0"},
        {"middle, next", 5, "p2", 1, "p3"},
        {"one file, next", 1, "p0", 1, "p0"},
        {"one file, previous", 1, "p0", -1, "p0"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty root holding p0 to p(n-1), where file k holds volume 0.1 *
        // (k + 1).
        root().deleteRecursively();
        for (int k = 0; k < row.fileCount; ++k)
            writeFile(root(), "p" + juce::String(k) + ".pgm",
                      programWithVolume(0.1f * (float)(k + 1)));
        pgm.presetRoot(true);
        // The list is emptied, so the step has to find the files in the folder itself.
        pgm.presetFiles.clear();
        // An unknown name such as reloaded steps to p0 going next and to p3 going back with five
        // files.
        pgm.presetName = row.start;

        const auto result = row.direction < 0 ? pgm.loadPreviousPreset() : pgm.loadNextPreset();
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(pgm.presetName, row.expected);
        // The expected index is read from the name's trailing digits: p3 gives index 3 and volume
        // 0.1 * 4 = 0.4.
        const int k = juce::String(row.expected).getTrailingIntValue();
        EXPECT_EQ(pgm.presetIndex, k);
        EXPECT_FLOAT_EQ(volume(), 0.1f * (float)(k + 1));
    }
}

TEST_F(PresetFiles, BrokenFilesLeaveProgramAndNameAndAreReported)
{
    struct Row
    {
        const char* name;
        juce::String content;
    };
    // Each row is unusable as a program: empty, not XML, cut short, or with a root element other
    // than pgm_node.
    const Row rows[] = {
        {"empty", ""},
        {"not xml", "this is not a program"},
        {"truncated xml", "<pgm_node VERSION=\"1104\"><main><master VOL=\"0.1\""},
        {"another root", "<settings><main><master VOL=\"0.1\"/></main></settings>"},
    };
    // Set once before all rows, so every failed load must leave the volume, the name and the
    // tree's type as they were.
    d->masterGain.volume = 0.45f;
    pgm.presetName = "Before";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto file = writeFile(root(), juce::String(row.name) + ".pgm", row.content);
        const auto result = pgm.loadPresetFile(file);
        ASSERT_TRUE(result.failed());
        // The error message contains the file's full path.
        EXPECT_TRUE(result.getErrorMessage().contains(file.getFullPathName()));
        EXPECT_FLOAT_EQ(volume(), 0.45f);
        EXPECT_EQ(pgm.presetName, "Before");
        EXPECT_EQ(pgm.pgmTree.getType(), KEYS::pgm_node);
    }

    // Missing, a folder, and far too large.
    EXPECT_TRUE(pgm.loadPresetFile(root().getChildFile("gone.pgm")).failed());
    // A folder with a .pgm name must fail to load as a file.
    root().getChildFile("folder.pgm").createDirectory();
    EXPECT_TRUE(pgm.loadPresetFile(root().getChildFile("folder.pgm")).failed());
    {
        const auto huge = root().getChildFile("huge.pgm");
        // The stream closes at the end of this block, so the file is complete before the load
        // below.
        juce::FileOutputStream out(huge);
        ASSERT_TRUE(out.openedOk());
        // A zeroed 1 MiB block is written until the total passes presets::maxFileBytes, since the
        // loop keeps going while written is still at or below it.
        juce::HeapBlock<char> chunk(1 << 20, true);
        for (juce::int64 written = 0; written <= presets::maxFileBytes; written += 1 << 20)
            out.write(chunk, 1 << 20);
    }
    const auto result = pgm.loadPresetFile(root().getChildFile("huge.pgm"));
    ASSERT_TRUE(result.failed());
    // The size refusal mentions "larger", and the volume and name stay unchanged.
    EXPECT_TRUE(result.getErrorMessage().contains("larger"));
    EXPECT_FLOAT_EQ(volume(), 0.45f);
    EXPECT_EQ(pgm.presetName, "Before");
}

TEST_F(PresetFiles, DeeplyNestedXmlIsRefusedBeforeParsing)
{
    // Nested far past what a stack can recurse through, well under the size limit.
    const auto nested = juce::String::repeatedString("<a>", 200000);
    d->masterGain.volume = 0.45f;
    // With pgm_node in front, the file is refused by its depth, with an error that mentions
    // nesting and the volume untouched.
    const auto result = pgm.loadPresetFile(writeFile(root(), "deep.pgm", "<pgm_node>" + nested));
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("nest"));
    EXPECT_FLOAT_EQ(volume(), 0.45f);

    struct Row
    {
        const char* name;
        const char* xml;
        int maxDepth;
        bool within;
    };
    // nestingWithin counts open elements only: self-closing elements and closed siblings add no
    // depth, and markup inside quotes, comments, CDATA and processing instructions is not counted,
    // so the written program reaches depth 4.
    const Row rows[] = {
        {"siblings and self-closing", "<a><b/><c x=\"1\"/><d></d></a>", 2, true},
        {"three levels", "<a><b><c/></b></a>", 2, true},
        {"three open levels", "<a><b><c></c></b></a>", 2, false},
        {"markup inside quotes, comments and CDATA",
         "<a v=\"<b><c>\" w='/>'><!-- <x><y> --><![CDATA[<p><q>]]><?pi <z>?></a>", 1, true},
        {"a written program",
         "<?xml "
         "version=\"1.0\"?>\n<pgm_node><main><curves><cv_phase><pt_0/></cv_phase></curves></main></"
         "pgm_node>",
         4, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(statexml::nestingWithin(row.xml, row.maxDepth), row.within);
    }

    // Every program this system writes passes the real limit.
    d->pgm.storeSlot(0);
    ASSERT_TRUE(pgm.writePresetFile("Full").wasOk());
    EXPECT_TRUE(statexml::nestingWithin(root().getChildFile("Full.pgm").loadFileAsString(),
                                        statexml::maxNesting));
}

TEST_F(PresetFiles, UnusableValuesAreRefusedOrClamped)
{
    struct Row
    {
        const char* stored;
        float expected;
    };
    // Texts that are not numbers keep the volume held before the load (0.45); 1e9 clamps to 2.0,
    // -3 clamps to 0.0, and 0.75 is taken as written.
    const Row rows[] = {{"nan", 0.45f}, {"inf", 0.45f}, {"loud", 0.45f},
                        {"1e9", 2.0f},  {"-3", 0.0f},   {"0.75", 0.75f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.stored);
        d->masterGain.volume = 0.45f;
        // Each row replaces the same values.pgm.
        const auto file = writeFile(root(), "values.pgm",
                                    "<pgm_node><main><master VOL=\"" + juce::String(row.stored) +
                                        "\"/></main></pgm_node>");
        ASSERT_TRUE(pgm.loadPresetFile(file).wasOk());
        EXPECT_FLOAT_EQ(volume(), row.expected);
    }
}

TEST_F(PresetFiles, StepsGetPastABrokenFile)
{
    writeFile(root(), "a.pgm", programWithVolume(0.2f));
    writeFile(root(), "b.pgm", "broken");
    writeFile(root(), "c.pgm", programWithVolume(0.6f));
    ASSERT_TRUE(pgm.loadPresetFile(root().getChildFile("a.pgm")).wasOk());

    // Stepping onto the broken b fails and keeps a's name and volume, yet the next step goes past
    // b to c.
    EXPECT_TRUE(pgm.loadNextPreset().failed());
    EXPECT_EQ(pgm.presetName, "a");
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    ASSERT_TRUE(pgm.loadNextPreset().wasOk());
    EXPECT_EQ(pgm.presetName, "c");
    EXPECT_FLOAT_EQ(volume(), 0.6f);

    // Going back likewise fails once on b and then reaches a.
    EXPECT_TRUE(pgm.loadPreviousPreset().failed());
    ASSERT_TRUE(pgm.loadPreviousPreset().wasOk());
    EXPECT_EQ(pgm.presetName, "a");
}

TEST_F(PresetFiles, SlotsAreTakenOnlyFromAPresetThatCarriesThem)
{
    d->masterGain.volume = 0.3f;
    // Slots 7 and 1 both capture volume 0.3 before any load.
    d->pgm.storeSlot(7);
    d->pgm.storeSlot(1);

    // No "switcher" node: every slot stays.
    ASSERT_TRUE(
        pgm.loadPresetFile(writeFile(root(), "plain.pgm", programWithVolume(0.9f))).wasOk());
    // A preset with no switcher node leaves every slot as it was.
    EXPECT_TRUE(d->switcher.isSlotFilled(7));
    EXPECT_TRUE(d->switcher.isSlotFilled(1));

    // A "switcher" node without "sub_pgm_7" keeps slot 7 and replaces the others.
    const auto withSlots = writeFile(
        root(), "slots.pgm",
        "<pgm_node><main/><switcher USE_MIDI_IN=\"1\" selected_id=\"4\">"
        "<sub_pgm_1/><sub_pgm_4 SLOT_NAME=\"Drop\"><curves/></sub_pgm_4></switcher></pgm_node>");
    // The switcher node replaces the slots it names: slot 1's bare node leaves it empty, slot 4
    // takes its name, and slot 7, absent from the file, keeps its content.
    ASSERT_TRUE(pgm.loadPresetFile(withSlots).wasOk());
    EXPECT_TRUE(d->switcher.isSlotFilled(7));
    EXPECT_FALSE(d->switcher.isSlotFilled(1));
    EXPECT_TRUE(d->switcher.isSlotFilled(4));
    EXPECT_EQ(d->switcher.getSlotName(4), "Drop");
    // selected_id and USE_MIDI_IN are also read from the switcher node.
    EXPECT_EQ(d->switcher.selectedId, 4);
    EXPECT_TRUE(d->switcher.useMidiIn.load());
}
