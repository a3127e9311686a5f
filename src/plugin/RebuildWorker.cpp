#include "PluginProcessor.h"

void BrevaloRoomProcessor::requestRebuild()
{
    {
        std::lock_guard<std::mutex> lock (workerMutex);
        rebuildRequested = true;
    }
    workerCv.notify_all();
}

void BrevaloRoomProcessor::parameterChanged (const juce::String&, float)
{
    requestRebuild();
}

void BrevaloRoomProcessor::workerLoop()
{
    while (! quitRequested)
    {
        {
            std::unique_lock<std::mutex> lock (workerMutex);
            workerCv.wait (lock, [this] { return quitRequested || rebuildRequested; });
            if (quitRequested)
                break;
            // Cleared before the build starts, so requests arriving during it fold into
            // exactly one further build.
            rebuildRequested = false;
        }

        try
        {
            if (buildStartHook)
                buildStartHook();
            buildIRJob();
        }
        catch (...)
        {
            // Out of memory for this room: keep playing the previous response and let
            // the next request try again.
        }
        ++completedBuilds;
    }
}

void BrevaloRoomProcessor::stopWorker()
{
    {
        std::lock_guard<std::mutex> lock (workerMutex);
        quitRequested = true;
    }
    workerCv.notify_all();
    if (workerThread.joinable())
        workerThread.join();
}
