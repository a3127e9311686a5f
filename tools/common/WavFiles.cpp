/*
 * Writes float WAV files through JUCE. canWriteTo checks the target before any work is done.
 * writeFloatWav runs that check, writes the whole buffer to a TemporaryFile beside the target and
 * only then moves it over the target. Each early return therefore leaves the target as it was.
 */
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace nuvarel::wav
{
bool canWriteTo (const juce::File& target, juce::String& error)
{
    if (target.isDirectory())
    {
        error = "the output path is a folder: " + target.getFullPathName();
        return false;
    }
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || ! folder.hasWriteAccess())
    {
        error = "cannot write to " + target.getFullPathName();
        return false;
    }
    return true;
}

bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
                    juce::String& error)
{
    if (! canWriteTo (target, error))
        return false;

    juce::TemporaryFile temporary (target);
    {
        // The inner scope destroys the writer, and with it the stream it owns, which finishes the
        // file before the temporary is moved over the target below.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write to " + target.getFullPathName();
            return false;
        }
        // 32 bits per sample makes JUCE's WAV writer store IEEE floats.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "could not start a WAV file at " + target.getFullPathName();
            return false;
        }
        // Ownership passes only once a writer exists; if createWriterFor fails, `stream` still
        // owns the stream and frees it on return.
        stream.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        {
            error = "could not write the WAV data to " + target.getFullPathName();
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "could not move the finished file to " + target.getFullPathName();
        return false;
    }
    return true;
}
} // namespace nuvarel::wav
