#pragma once
// A prepared processor on the heap and its editor, opened and closed the way a host does it:
// the processor creates the editor, and the editor is deleted only after the processor has been
// told (editorBeingDeleted).

#include "editor/editor.h"
#include "gui_events.h"
#include "processor_fixture.h"

#include <gtest/gtest.h>

struct EditorHarness
{
    EditorHarness() : processor(makeProcessor()) {}
    ~EditorHarness() { close(); }

    KestrunAudioProcessorEditor& open()
    {
        close();
        editor.reset(dynamic_cast<KestrunAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        EXPECT_NE(editor, nullptr);
        listener = std::make_unique<gui_events::ScopedNestedListener>(&editor->mouseFeed);
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        listener.reset();
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    DATA_MANAGER& data() { return processor->data; }

    std::unique_ptr<KestrunAudioProcessor> processor;
    std::unique_ptr<KestrunAudioProcessorEditor> editor;
    std::unique_ptr<gui_events::ScopedNestedListener> listener;
};

// A test with one processor whose editor is open.
class EditorTest : public testing::Test
{
  protected:
    void SetUp() override { harness.open(); }

    KestrunAudioProcessorEditor& editor() { return *harness.editor; }
    DATA_MANAGER& data() { return harness.data(); }

    EditorHarness harness;
};
