#include "PluginProcessor.h"
#include "PluginEditor.h"

namespace
{
// The parameters whose change alters the room, in registration order. "dryWet" and
// "outputGain" act in the audio path only; "expertMode" alone keeps the current room
// until the next rebuild request.
const char* const kRoomShapingParameterIds[] = {
    "length", "width", "height", "sourceX", "sourceY", "sourceZ", "micX", "micY", "micZ",
    "roomSize", "distance", "damping", "imageOrder", "presetIndex", "filterMode",
};

constexpr double kSmoothingSeconds = 0.05;
} // namespace

BrevaloRoomProcessor::BrevaloRoomProcessor (OscListening osc)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "state", createLayout())
{
    dryWetValue = apvts.getRawParameterValue ("dryWet");
    outputGainValue = apvts.getRawParameterValue ("outputGain");

    for (auto* id : kRoomShapingParameterIds)
        apvts.addParameterListener (id, this);

    workerThread = std::thread ([this] { workerLoop(); });
    if (osc == OscListening::on)
        connectOsc();
}

BrevaloRoomProcessor::~BrevaloRoomProcessor()
{
    disconnectOsc();
    stopWorker();
    for (auto* id : kRoomShapingParameterIds)
        apvts.removeParameterListener (id, this);
}

const juce::String BrevaloRoomProcessor::getName() const { return "Nuvarel"; }

void BrevaloRoomProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto maxBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);
    spec = { sampleRate, static_cast<juce::uint32> (maxBlock), 2 };
    preparedSampleRate.store (sampleRate);

    // A response finished before this call is prepared together with the new setup.
    loadPublishedImpulseResponse();
    convolution.prepare (spec);
    convolution.reset();
    convolutionPrepared = true;

    dryBuffer.setSize (2, maxBlock, false, false, false);

    const auto rampSamples = static_cast<int> (std::floor (kSmoothingSeconds * sampleRate));
    dryWetSmoothed.reset (rampSamples);
    gainSmoothed.reset (rampSamples);

    requestRebuild();
}

void BrevaloRoomProcessor::releaseResources()
{
    convolution.reset();
}

void BrevaloRoomProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto dryWet = dryWetValue->load();
    const auto gain = juce::Decibels::decibelsToGain (outputGainValue->load());
    dryWetSmoothed.setTargetValue (dryWet);
    gainSmoothed.setTargetValue (gain);

    const auto numSamples = buffer.getNumSamples();
    if (! convolutionPrepared)
    {
        // No response is running yet, so wet equals dry: the mix leaves the input as it
        // is and only the gain applies.
        for (int i = 0; i < numSamples; ++i)
        {
            dryWetSmoothed.getNextValue();
            const auto g = gainSmoothed.getNextValue();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.getWritePointer (c)[i] *= g;
        }
        return;
    }

    loadPublishedImpulseResponse();

    // A host may send more samples than it announced; work through them in pieces the
    // convolution and the dry buffer were prepared for.
    const auto chunk = juce::jmin (dryBuffer.getNumSamples(), static_cast<int> (spec.maximumBlockSize));
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (buffer, start, juce::jmin (chunk, numSamples - start));
}

void BrevaloRoomProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The convolution was prepared for two channels; the accepted layouts never have more.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, startSample, numSamples);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(),
                                        static_cast<size_t> (numChannels),
                                        static_cast<size_t> (startSample),
                                        static_cast<size_t> (numSamples));
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto w = dryWetSmoothed.getNextValue();
        const auto g = gainSmoothed.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            const auto dry = dryBuffer.getReadPointer (c)[i];
            auto* out = buffer.getWritePointer (c, startSample);
            out[i] = (dry + (out[i] - dry) * w) * g;
        }
    }
}

double BrevaloRoomProcessor::getTailLengthSeconds() const { return 8.0; }
bool BrevaloRoomProcessor::acceptsMidi() const { return false; }
bool BrevaloRoomProcessor::producesMidi() const { return false; }
bool BrevaloRoomProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BrevaloRoomProcessor::createEditor() { return new BrevaloRoomEditor (*this); }
bool BrevaloRoomProcessor::hasEditor() const { return true; }

int BrevaloRoomProcessor::getNumPrograms() { return 1; }
int BrevaloRoomProcessor::getCurrentProgram() { return 0; }
void BrevaloRoomProcessor::setCurrentProgram (int) {}

// Hosts and validators expect every published program to carry a name.
const juce::String BrevaloRoomProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void BrevaloRoomProcessor::changeProgramName (int, const juce::String&) {}

bool BrevaloRoomProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in.size() < 1 || out.size() < 1)
        return false;
    if (in != out)
        return false;
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrevaloRoomProcessor();
}
