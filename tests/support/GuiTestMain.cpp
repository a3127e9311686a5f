// Runner for tests that open windows or host the plug-in: the main thread is JUCE's
// message thread.
#include <dlfcn.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// JUCE installs its X error handlers only for an application object; the windows these
// tests build need them, so pretend to be one.
class DummyApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "nuvarel-tests"; }
    const juce::String getApplicationVersion() override { return "0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

juce::JUCEApplicationBase* createDummyApplication() { return new DummyApplication(); }
} // namespace

#if defined(__SANITIZE_THREAD__)
// The one report that is not ours: a MessageManagerLock taken on the message thread
// itself locks the lock's entry mutex but never marks itself acquired, so its destructor
// skips the unlock and destroys the mutex held (JUCE 8.0.6, MessageManager::Lock::exit).
// Both ends run on the same thread; nothing races.
extern "C" const char* __tsan_default_suppressions() { return "mutex:juce::MessageManager::Lock::~Lock\n"; }
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The plug-in's own settings (the window's size) go to a folder of the test run's, never
    // the user's: every window opens at its design size unless a test says otherwise.
    const auto settings = juce::File::createTempFile ("nuvarel-test-settings");
    settings.createDirectory();
    setenv ("NUVAREL_SETTINGS_DIR", settings.getFullPathName().toRawUTF8(), 1);
    // JUCE opens Xlib at run time and closes it on shutdown, while Xlib still holds its
    // input-method and locale data: a leak checker then reports those blocks as lost from
    // an unknown module. Keeping Xlib mapped for the life of the process keeps them
    // reachable, as they are in a plug-in host.
    dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    juce::JUCEApplicationBase::createInstance = &createDummyApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    settings.deleteRecursively();
    return result;
}
