// The editor opened and closed again and again while audio plays: what each open leaves behind
// in the framework's caches that outlive it stays the same, however many times it opens.

#include "support/alloc_counter.h"
#include "support/editor_fixture.h"
#include "support/signals.h"

#include <array>
#include <cmath>

namespace
{
// The four styles the editor's shared fonts cover: plain, italic, bold, bold-italic.
constexpr std::array<int, 4> styleFonts{font_role::plain, font_role::italic, font_role::bold,
                                        font_role::boldItalic};
using FACES = std::array<juce::Typeface::Ptr, styleFonts.size()>;

FACES facesOf(const KestrunAudioProcessorEditor& editor)
{
    FACES faces;
    for (size_t i = 0; i < styleFonts.size(); ++i)
        faces[i] = editor.font(styleFonts[i]).getTypefacePtr();
    return faces;
}

// Plays a few blocks of noise, louder at every step, so the peak readout shows a new value.
void playLouder(KestrunAudioProcessor& processor, PlayHeadStub& head, int step)
{
    constexpr int blockSize = 512;
    const float amplitude = 0.005f * std::pow(1.02f, (float)step); // 0.17 dB a step
    const auto input = signals::noise(4 * blockSize, (std::uint32_t)step, amplitude);
    renderBlocks(processor, input, blockSize, &head);
}
} // namespace

TEST(EditorReopening, FacesAndTextCachesStayBoundedWhileAudioPlays)
{
    constexpr int cycles = 80;
    PlayHeadStub head;
    EditorHarness h;
    h.processor->setPlayHead(&head);
    int step = 0;

    FACES first;
    int opensWithOtherFaces = 0;
    juce::StringArray readouts;
    std::size_t heapAfterFirst = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        // Audio plays while no editor is open, and on while one is.
        playLouder(*h.processor, head, ++step);
        auto& editor = h.open();
        editor.setSize(800, 600);
        for (int frame = 0; frame < 2; ++frame)
        {
            playLouder(*h.processor, head, ++step);
            editor.refreshFromEngine();
            // Drawn as a window is: the framework's text layout caches keep what it draws.
            editor.createComponentSnapshot(editor.getLocalBounds());
        }
        readouts.addIfNotAlreadyThere(editor.right.getPeakReadoutText());
        const auto faces = facesOf(editor);
        if (cycle == 1)
            first = faces;
        else if (faces != first)
            ++opensWithOtherFaces;
        h.close();
        if (cycle == 1)
            heapAfterFirst = alloc_counter::heapInUse();
    }
    const auto growth = (long long)alloc_counter::heapInUse() - (long long)heapAfterFirst;

    // Most opens drew text no earlier open had drawn, as a readout moving with the audio does.
    EXPECT_GT(readouts.size(), cycles / 2);
    for (const auto& face : first)
    {
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->getName(), "Liberation Sans");
    }
    // One set of faces for every open: a set made for each would stay alive in the text caches,
    // held by the lines drawn with it, each face with its own copy of a font file (~400 KB).
    EXPECT_EQ(opensWithOtherFaces, 0);
    // The opens after the first keep what the caches hold, a few hundred laid-out lines of
    // about 8 KB each (about 0.5 MB here), not a face for each open.
    EXPECT_LT(growth, 2 * 1024 * 1024) << "kept by " << cycles - 1 << " more opens";
}
