// A busy session, compressed: several instances of the bundle, host automation of every
// parameter every 32 samples, random block sizes (empty ones included), sample-rate
// changes, state saved and restored from another thread, editors opened and closed.
// Every sample must stay finite, sane and free of denormals, and nothing may deadlock.
#include "ParameterTable.h"
#include "PluginHost.h"
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct Instance
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

double soakSeconds()
{
    if (auto* text = std::getenv ("NUVAREL_SOAK_SECONDS"))
        return std::max (1.0, std::atof (text));
    return 20.0;
}
} // namespace

TEST (Soak, BusySessionStaysFiniteAndResponsive)
{
    const juce::File bundle (NUVAREL_BUILT_VST3);
    constexpr int kInstances = 3;
    const double rates[] = { 44100.0, 48000.0, 96000.0 };

    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i)
    {
        juce::String error;
        auto instance = std::make_unique<Instance>();
        instance->plugin = nuvarel::host::loadPlugin (bundle, 48000.0, 2048, error);
        ASSERT_NE (instance->plugin, nullptr) << error;
        instance->plugin->prepareToPlay (48000.0, 2048);
        instances.push_back (std::move (instance));
    }

    std::atomic<bool> running { true };
    std::atomic<long> restores { 0 };
    std::atomic<bool> stateDone { false };
    // Host threads save and restore state while audio runs.
    std::thread stateThread (
        [&]
        {
            juce::Random random (11);
            while (running)
            {
                auto& instance = *instances[static_cast<size_t> (random.nextInt (kInstances))];
                juce::MemoryBlock block;
                instance.plugin->getStateInformation (block);
                instance.plugin->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
                ++restores;
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            stateDone = true;
        });

    juce::Random random (7);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 2048);
    double worstFraction = 0.0;
    long blocks = 0, samples = 0, editorsOpened = 0;
    float loudest = 0.0f;
    const bool withEditors = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    const auto end = juce::Time::getMillisecondCounterHiRes() + soakSeconds() * 1000.0;
    double currentRate = 48000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Now and then the host changes the sample rate (no processing meanwhile).
        if (random.nextInt (400) == 0)
        {
            currentRate = rates[random.nextInt (3)];
            for (auto& instance : instances)
            {
                instance->plugin->releaseResources();
                instance->plugin->prepareToPlay (currentRate, 2048);
            }
        }
        if (withEditors && random.nextInt (20) == 0)
        {
            auto& plugin = *instances[static_cast<size_t> (random.nextInt (kInstances))]->plugin;
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
            for (int k = 0; k < 5; ++k)
                juce::detail::dispatchNextMessageOnSystemQueue (true);
            if (editor != nullptr)
                ++editorsOpened;
        }

        const auto blockSize = random.nextInt (8) == 0 ? 0 : 1 + random.nextInt (2048);
        for (auto& instance : instances)
        {
            auto& plugin = *instance->plugin;
            buffer.setSize (2, blockSize, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);

            // Automation every 32 samples: a sub-block per step, as strict validators drive it.
            const auto start = juce::Time::getHighResolutionTicks();
            for (int offset = 0; offset < std::max (blockSize, 1); offset += 32)
            {
                const auto n = std::min (32, blockSize - offset);
                auto& params = plugin.getParameters();
                params[random.nextInt (18)]->setValue (random.nextFloat());
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, offset, std::max (n, 0));
                plugin.processBlock (part, midi);
            }
            const auto elapsed =
                juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
            if (blockSize > 0)
                worstFraction = std::max (worstFraction, elapsed / (blockSize / currentRate));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto v = buffer.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (v)) << "block " << blocks;
                    ASSERT_FALSE (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min()) << "denormal output";
                    loudest = std::max (loudest, std::abs (v));
                }
            ++blocks;
            samples += blockSize;
        }
        juce::detail::dispatchNextMessageOnSystemQueue (true);
    }

    // A restore through the host takes the message-manager lock: keep the message loop going
    // until the state thread is out, or joining it would wait on a thread that waits on us.
    running = false;
    while (! stateDone)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stateThread.join();
    for (auto& instance : instances)
        instance->plugin->releaseResources();
    instances.clear();

    EXPECT_LT (loudest, 1000.0f);
    EXPECT_GT (restores.load(), 0);
    RecordProperty ("worst_block_fraction", juce::String (worstFraction, 3).toStdString());
    std::printf ("soak: %.0f s, %ld blocks, %ld samples, %ld state restores, %ld editors, loudest %.2f, "
                 "worst processBlock %.2f x the block's duration\n",
                 soakSeconds(), blocks, samples, restores.load(), editorsOpened, loudest, worstFraction);
}
