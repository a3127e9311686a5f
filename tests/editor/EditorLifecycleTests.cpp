// Windows come and go while the audio thread plays and the worker builds.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <atomic>

TEST (EditorLifecycle, OpenAndCloseRepeatedlyWhileAudioRunsAndRoomsRebuild)
{
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    // Prepared before the audio thread starts, with the same 256-sample block size the thread then
    // uses.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // A fixed seed makes each run feed the same noise, between -0.5 and 0.5, into both
            // channels.
            juce::Random random (3);
            while (running)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, random.nextFloat() - 0.5f);
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });
    // Host automation that keeps the worker busy.
    std::thread automation (
        [&]
        {
            juce::Random random (5);
            while (running)
            {
                setParamNormalised (processor.apvts, "roomSize", random.nextFloat());
                setParamNormalised (processor.apvts, "dryWet", random.nextFloat());
                std::this_thread::sleep_for (std::chrono::milliseconds (15));
            }
        });

    // Each round's editor is a unique_ptr, so it is deleted at the end of the round, before the
    // next one opens.
    for (int round = 0; round < 60; ++round)
    {
        auto editor = editortest::openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EditorInspector ui (*editor);
        // Some windows live past a status tick, some open the panel, some ask for a build.
        if (round % 3 == 0)
            ui.geometry().triggerClick();
        if (round % 4 == 0)
            ui.rebuild().triggerClick();
        editortest::pump (round % 5 == 0 ? 250 : 20);
        // The processor must report the window just opened as its active editor.
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
    }

    // Both threads check this flag on every pass, so the joins below return.
    running = false;
    automation.join();
    audio.join();

    // Every editor has been deleted by now, so none may remain active.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (processor.getCompletedBuildCount(), 1);
    // Opening the panel in every third round must leave the expertMode parameter at 0.
    EXPECT_EQ (getParamPlain (processor.apvts, "expertMode"), 0.0f);
    // Released only after the audio thread has joined, so no processBlock call can overlap it.
    processor.releaseResources();
}
