// The demo folder: a dry phrase synthesised here, rendered through all ten rooms with the
// late tail off and on, each room's impulse responses, their energy decays plotted, an
// overview, and a table with the rooms' computed and measured reverberation times.

#include "MeasuredReverberation.h"
#include "RoomAcoustics.h"
#include "RenderTool.h"
#include "WavFiles.h"

#include <cmath>
#include <iostream>

namespace nuvarel::render
{
namespace
{
// kKeys and kNames are parallel arrays: entry i is presetIndex i, with the key used as its file
// stem and the name as its label.
const char* const kKeys[] = { "studio_a",    "control_room",   "concert_hall", "cathedral", "bathroom",
                              "living_room", "parking_garage", "theater",      "church",    "warehouse" };
const char* const kNames[] = { "Studio A",    "Control Room",   "Concert Hall", "Cathedral", "Bathroom",
                               "Living Room", "Parking Garage", "Theater",      "Church",    "Warehouse" };
constexpr double kRate = 48000.0;

/** About four seconds: a few drum-like hits and a plucked string melody, stereo. */
juce::AudioBuffer<float> dryPhrase()
{
    // The phrase is 4 s at 48 kHz, which is 192000 frames. The fixed seed makes the noise bursts
    // and pluck excitations identical on every run.
    const int length = static_cast<int> (4.0 * kRate);
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    juce::Random random (2024);

    // Percussive hits: a pitched thump plus a short noise burst.
    for (double t : { 0.0, 0.5, 1.0, 1.25, 1.5, 2.5, 3.0 })
    {
        const auto start = static_cast<int> (t * kRate);
        // Each hit lasts 0.25 s (12000 samples) and is cut off where it would run past the end of
        // the buffer.
        for (int i = 0; i < static_cast<int> (0.25 * kRate) && start + i < length; ++i)
        {
            const auto s = i / kRate;
            // The thump's frequency term falls from 60 + 90 = 150 Hz at s = 0 towards 60 Hz, and
            // its envelope exp(-18s) is down to about 0.011 by 0.25 s.
            const auto thump =
                std::sin (2.0 * juce::MathConstants<double>::pi * (60.0 + 90.0 * std::exp (-s * 30.0)) * s)
                * std::exp (-s * 18.0);
            // The noise is scaled to 0.4 and decays with exp(-60s), much faster than the thump, so
            // it only adds the attack.
            const auto noise = (random.nextDouble() * 2.0 - 1.0) * std::exp (-s * 60.0) * 0.4;
            const auto v = static_cast<float> (0.6 * thump + noise);
            out.addSample (0, start + i, v);
            out.addSample (1, start + i, v);
        }
    }

    // Plucked notes (a delay line with a gentle low-pass), panned a little right.
    const double notes[][2] = { { 0.25, 220.0 }, { 0.75, 277.18 }, { 1.75, 329.63 },
                                { 2.0, 440.0 },  { 2.75, 329.63 }, { 3.25, 220.0 } };
    for (const auto& note : notes)
    {
        const auto start = static_cast<int> (note[0] * kRate);
        // The pitch comes from the line's length: at 220 Hz the period is int(48000 / 220) = 218
        // samples, which sounds at about 220.2 Hz.
        const auto period = static_cast<int> (kRate / note[1]);
        std::vector<double> line (static_cast<size_t> (period));
        for (auto& v : line)
            v = random.nextDouble() * 2.0 - 1.0;
        size_t pos = 0;
        for (int i = 0; i < static_cast<int> (1.2 * kRate) && start + i < length; ++i)
        {
            const auto next = (pos + 1) % line.size();
            const auto v = line[pos];
            // Averaging each sample with its neighbour acts as a low-pass filter, and the 0.996
            // factor removes a little energy on every pass, so the note decays.
            line[pos] = 0.996 * 0.5 * (line[pos] + line[next]);
            pos = next;
            // The right channel gets 0.35 against the left's 0.25, so the notes sit a little to
            // the right.
            out.addSample (0, start + i, static_cast<float> (0.25 * v));
            out.addSample (1, start + i, static_cast<float> (0.35 * v));
        }
    }
    return out;
}

/** Schroeder backward integration: the energy still to come at each sample, in dB. */
std::vector<float> energyDecayDb (const std::vector<float>& ir)
{
    std::vector<double> energy (ir.size());
    double sum = 0.0;
    // The loop runs backwards, so energy[i] is the energy from sample i to the end, and sum
    // finishes as the total energy.
    for (size_t i = ir.size(); i-- > 0;)
        energy[i] = (sum += static_cast<double> (ir[i]) * ir[i]);
    std::vector<float> db (ir.size());
    for (size_t i = 0; i < ir.size(); ++i)
        db[i] = static_cast<float> (10.0 * std::log10 (std::max (energy[i] / std::max (sum, 1e-30), 1e-12)));
    return db;
}

const juce::Colour kBackground (0xff0a0a0a), kText (0xffedeae2), kGrey (0xff5a5f66), kSlate (0xff2c3e4e),
    kAccent (0xff7fa3c0);
// The response with the late tail: the window's text colour, so the two curves read apart.
const juce::Colour kTailCurve = kText.withAlpha (0.85f);

void drawAxes (juce::Graphics& g, juce::Rectangle<float> plot, double seconds, float floorDb)
{
    g.setColour (kGrey);
    g.drawRect (plot, 1.0f);
    g.setFont (juce::FontOptions (12.0f));
    // With floorDb at -80, grid lines are drawn at 0, -20, -40, -60 and -80 dB; the top edge is 0
    // dB and the bottom edge is the floor.
    for (float db = 0.0f; db >= floorDb; db -= 20.0f)
    {
        const auto y = plot.getY() + plot.getHeight() * (db / floorDb);
        g.setColour (kGrey.withAlpha (0.4f));
        g.drawHorizontalLine (static_cast<int> (y), plot.getX(), plot.getRight());
        g.setColour (kText);
        g.drawText (juce::String (static_cast<int> (db)) + " dB",
                    juce::Rectangle<float> (plot.getX() - 58, y - 8, 52, 16), juce::Justification::centredRight);
    }
    // Over 10 s the ticks are 5 s apart, over 4 s they are 1 s apart, otherwise 0.5 s with one
    // decimal; a 3 s axis is labelled 0.0, 0.5 … 3.0.
    const auto step = seconds > 10.0 ? 5.0 : seconds > 4.0 ? 1.0 : 0.5;
    // The 1e-9 slack keeps the last tick when adding step repeatedly lands just above seconds.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const auto x = plot.getX() + plot.getWidth() * static_cast<float> (t / seconds);
        g.setColour (kText);
        g.drawText (juce::String (t, step < 1.0 ? 1 : 0) + " s",
                    juce::Rectangle<float> (x - 30, plot.getBottom() + 4, 60, 16), juce::Justification::centred);
    }
}

juce::Path decayPath (const std::vector<float>& db, juce::Rectangle<float> plot, double seconds, float floorDb)
{
    juce::Path path;
    const auto n = db.size();
    // At most 2000 points are plotted, spread evenly from the first sample to the last. For a
    // response of 96000 samples, point k reads index k·95999/1999. An empty curve gives no points
    // and an empty path.
    const auto points = std::min<size_t> (n, 2000);
    for (size_t k = 0; k < points; ++k)
    {
        const auto i = k * (n - 1) / std::max<size_t> (points - 1, 1);
        const auto x = plot.getX() + plot.getWidth() * static_cast<float> ((i / kRate) / seconds);
        // The clamp keeps any value below the floor on the plot's bottom edge.
        const auto y = plot.getY() + plot.getHeight() * juce::jlimit (0.0f, 1.0f, db[i] / floorDb);
        if (k == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The old file is deleted first because JUCE's FileOutputStream writes at the end of an
    // existing file instead of replacing it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

/** The energy decays without and with the late tail on one time axis, and the eight band
    reverberation times. */
juce::Image roomPlot (const char* name, const RoomResponse& room, const RoomResponse& withTail)
{
    juce::Image image (juce::Image::RGB, 900, 420, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);
    // Both curves share one time axis, long enough for the longer of the two responses.
    const auto seconds = std::max (room.ir.size(), withTail.ir.size()) / kRate;
    const float floorDb = -80.0f;
    const juce::Rectangle<float> plot (80, 50, 560, 320);
    g.setColour (kText);
    g.setFont (juce::FontOptions (20.0f));
    g.drawText (juce::String (name) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 energy decay")), 80, 12, 700,
                26, juce::Justification::left);
    drawAxes (g, plot, seconds, floorDb);
    g.setColour (kTailCurve);
    // The tail curve is stroked first so the no-tail curve in the accent colour is drawn over it.
    g.strokePath (decayPath (energyDecayDb (withTail.ir), plot, seconds, floorDb), juce::PathStrokeType (1.6f));
    g.setColour (kAccent);
    g.strokePath (decayPath (energyDecayDb (room.ir), plot, seconds, floorDb), juce::PathStrokeType (2.0f));

    // Which curve is which, in the plot's top right corner where both curves have fallen.
    g.setFont (juce::FontOptions (13.0f));
    const juce::Colour legendColours[] = { kAccent, kTailCurve };
    const char* const legendTexts[] = { "late tail off", "late tail on" };
    for (int k = 0; k < 2; ++k)
    {
        const auto y = plot.getY() + 12.0f + 20.0f * static_cast<float> (k);
        g.setColour (legendColours[k]);
        g.fillRect (plot.getRight() - 130.0f, y - 1.5f, 22.0f, 3.0f);
        g.setColour (kText);
        g.drawText (legendTexts[k], juce::Rectangle<float> (plot.getRight() - 102.0f, y - 8.0f, 96.0f, 16.0f),
                    juce::Justification::centredLeft);
    }

    // The eight band reverberation times, as bars.
    const auto& rt60 = room.figures.bandRt60;
    const juce::Rectangle<float> bars (680, 50, 200, 320);
    g.setColour (kText);
    g.setFont (juce::FontOptions (13.0f));
    g.drawText ("T60 per band (Eyring)", bars.withHeight (18), juce::Justification::centred);
    {
        // The scale starts at 0.1 s so that tiny times do not stretch the bars. The longest band
        // gets 110 px; with a longest band of 2.2 s, a 1.1 s band gets 55 px.
        double longest = 0.1;
        for (const auto v : rt60)
            longest = std::max (longest, v);
        const char* const bands[] = { "63", "125", "250", "500", "1k", "2k", "4k", "8k" };
        for (int b = 0; b < 8; ++b)
        {
            const auto t = rt60[static_cast<size_t> (b)];
            const auto y = bars.getY() + 26 + b * 36.0f;
            const auto width = static_cast<float> (110.0 * t / longest);
            g.setColour (kSlate);
            g.fillRect (bars.getX() + 36, y, width, 22.0f);
            g.setColour (kText);
            g.drawText (bands[b], juce::Rectangle<float> (bars.getX(), y, 34, 22), juce::Justification::centredRight);
            g.drawText (juce::String (t, 2) + " s", juce::Rectangle<float> (bars.getX() + 40 + width, y, 60, 22),
                        juce::Justification::centredLeft);
        }
    }
    return image;
}

juce::Image overviewPlot (const std::vector<RoomResponse>& rooms)
{
    juce::Image image (juce::Image::RGB, 1000, 520, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);
    // The time axis is never shorter than 1 s, even if every response is shorter.
    double seconds = 1.0;
    for (const auto& r : rooms)
        seconds = std::max (seconds, r.ir.size() / kRate);
    const float floorDb = -80.0f;
    const juce::Rectangle<float> plot (80, 50, 640, 420);
    g.setColour (kText);
    g.setFont (juce::FontOptions (20.0f));
    g.drawText ("Ten rooms: energy decay", 80, 12, 600, 26, juce::Justification::left);
    drawAxes (g, plot, seconds, floorDb);
    for (size_t i = 0; i < rooms.size(); ++i)
    {
        // The hue steps by a tenth per room, so each of the ten rooms gets its own colour; legend
        // rows are 30 px apart.
        const auto colour = juce::Colour::fromHSV (static_cast<float> (i) / 10.0f, 0.55f, 0.9f, 1.0f);
        g.setColour (colour);
        g.strokePath (decayPath (energyDecayDb (rooms[i].ir), plot, seconds, floorDb), juce::PathStrokeType (1.6f));
        g.fillRect (750.0f, 60.0f + i * 30.0f, 18.0f, 4.0f);
        g.setColour (kText);
        g.setFont (juce::FontOptions (14.0f));
        g.drawText (juce::String (kNames[i]) + "  " + juce::String (rooms[i].figures.t60Seconds, 2) + " s",
                    juce::Rectangle<float> (776.0f, 52.0f + i * 30.0f, 220.0f, 20.0f),
                    juce::Justification::centredLeft);
    }
    return image;
}
const char* const kTableNote =
    "T60 is the rooms' Eyring reverberation time, the mean of the eight octave bands. T30 is measured on each "
    "impulse response: the octave band filtered out (sixth-order Butterworth band-pass), its energy decay by "
    "Schroeder backward integration, a straight line fitted from -5 to -35 dB. A dash: the band never fell 35 dB.";

// Integer division gives 1000 → "1k" and 8000 → "8k", while 500 stays "500".
juce::String bandName (int band) { return band >= 1000 ? juce::String (band / 1000) + "k" : juce::String (band); }

juce::String tableHeader()
{
    juce::String header ("| Preset | Late tail | Room (m) | IR length (s) | T60 Eyring (s) |");
    for (const auto band : brevalo::kOctaveBands)
        header << " T30 " << bandName (band) << " (s) |";
    return header;
}

juce::String tableRule()
{
    // Five fixed columns, then one column per octave band, matching tableHeader.
    juce::String rule ("|---|---|---|---|---|");
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
        rule << "---|";
    return rule;
}

juce::String tableRow (const char* name, const char* tail, const RoomResponse& room)
{
    const auto& r = room.room;
    auto row = "| " + juce::String (name) + " | " + tail + " | " + juce::String (r.length, 1) + " × "
               + juce::String (r.width, 1) + " × " + juce::String (r.height, 1) + " | "
               + juce::String (room.figures.lengthSeconds, 2) + " | " + juce::String (room.figures.t60Seconds, 2)
               + " |";
    // Each value returned adds one cell, and a value that is not finite shows as a dash.
    for (const auto t30 : nuvarel::MeasuredReverberation::t30 (room.ir, kRate))
        row << " " << (std::isfinite (t30) ? juce::String (t30, 2) : juce::String ("-")) << " |";
    return row;
}

const char* const kAcousticsNote =
    "Measured on each impulse response as ISO 3382-1 defines them, per octave band: sixth-order Butterworth "
    "band-pass run forward, time zero at the first sample within 20 dB of the peak, Schroeder backward "
    "integration; EDT over 0 to -10 dB, T20 over -5 to -25 dB, T30 over -5 to -35 dB; C50 and C80 early to "
    "late energy, D50 early to total, Ts the centre of gravity. A dash: no value (the band never fell far "
    "enough by itself).";

/** One room's ISO 3382-1 figures, a row per figure and a column per band. */
juce::String acousticsTable (const char* name, const char* tail, const RoomResponse& room)
{
    // Passing an empty second channel measures a single channel, so the figures carry no IACC.
    const auto f = RoomAcoustics::measure (room.ir, {}, kRate);
    juce::String text ("### " + juce::String (name) + ", late tail " + tail + "\n\n| |");
    for (const auto band : brevalo::kOctaveBands)
        text << " " << bandName (band) << " |";
    text << "\n|---|";
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
        text << "---|";
    // Each row refers to an array inside f, which lives until the function returns.
    const struct
    {
        const char* label;
        const RoomAcoustics::Bands& values;
        int decimals;
    } rows[] = { { "EDT (s)", f.edt, 2 },  { "T20 (s)", f.t20, 2 }, { "T30 (s)", f.t30, 2 }, { "C50 (dB)", f.c50, 1 },
                 { "C80 (dB)", f.c80, 1 }, { "D50", f.d50, 2 },     { "Ts (ms)", f.ts, 0 } };
    for (const auto& row : rows)
    {
        text << "\n| " << row.label << " |";
        for (const auto v : row.values)
        {
            // Ts is recognised by its label and shown in milliseconds with no decimals, so 0.0853
            // s is shown as "85".
            const auto shown = juce::String (row.label) == "Ts (ms)" ? v * 1000.0 : v;
            text << " " << (std::isfinite (shown) ? juce::String (shown, row.decimals) : juce::String ("-")) << " |";
        }
    }
    return text + "\n";
}

/** The response for `settings` as `<stem>-ir.wav` and the dry phrase through the hosted
    plug-in as `<stem>.wav`. */
bool renderRoom (const juce::File& folder, const juce::String& stem, const std::vector<ParamSetting>& settings,
                 const juce::File& bundle, const juce::AudioBuffer<float>& dry, RoomResponse& room, juce::String& error)
{
    // The impulse response is computed and written as a mono file first, then the dry phrase goes
    // through the hosted bundle with the same settings. Because of the && chain, a failed render
    // leaves no wet file, and error says why.
    if (! roomResponseFor (settings, kRate, room, error))
        return false;
    juce::AudioBuffer<float> response (1, static_cast<int> (room.ir.size()));
    std::copy (room.ir.begin(), room.ir.end(), response.getWritePointer (0));
    if (! nuvarel::wav::writeFloatWav (folder.getChildFile (stem + "-ir.wav"), response, kRate, error))
        return false;

    RenderJob job;
    job.bundle = bundle;
    job.settings = settings;
    juce::AudioBuffer<float> wet;
    return renderAudio (job, dry, kRate, wet, error)
           && nuvarel::wav::writeFloatWav (folder.getChildFile (stem + ".wav"), wet, kRate, error);
}
} // namespace

// Exit code 2 means the folder or dry.wav could not be written. Exit code 1 means a room failed;
// that stops the run and leaves the files already written.
int runDemo (const juce::File& folder, const juce::File& bundle)
{
    if (! folder.createDirectory())
    {
        std::cerr << "nuvarel-render: cannot create " << folder.getFullPathName() << std::endl;
        return 2;
    }
    juce::String error;
    const auto dry = dryPhrase();
    if (! nuvarel::wav::writeFloatWav (folder.getChildFile ("dry.wav"), dry, kRate, error))
    {
        std::cerr << "nuvarel-render: " << error << std::endl;
        return 2;
    }

    std::vector<RoomResponse> rooms;
    juce::StringArray table { tableHeader(), tableRule() };
    juce::StringArray acoustics;
    for (int i = 0; i < 10; ++i)
    {
        std::cerr << "rendering " << kNames[i] << "..." << std::endl;
        RoomResponse room, withTail;
        // Room i is preset i with the late tail off; the second render adds lateTail = 1 to the
        // same settings.
        const std::vector<ParamSetting> settings { { "presetIndex", static_cast<float> (i) } };
        auto tailSettings = settings;
        tailSettings.push_back ({ "lateTail", 1.0f });
        if (! renderRoom (folder, kKeys[i], settings, bundle, dry, room, error)
            || ! renderRoom (folder, juce::String (kKeys[i]) + "-tail", tailSettings, bundle, dry, withTail, error))
        {
            std::cerr << "nuvarel-render: " << error << std::endl;
            return 1;
        }
        writePng (roomPlot (kNames[i], room, withTail), folder.getChildFile (juce::String (kKeys[i]) + "-decay.png"));
        table.add (tableRow (kNames[i], "off", room));
        table.add (tableRow (kNames[i], "on", withTail));
        acoustics.add (acousticsTable (kNames[i], "off", room));
        acoustics.add (acousticsTable (kNames[i], "on", withTail));
        // Only the response with the late tail off joins the overview. It is moved only after its
        // table rows and plot have used it.
        rooms.push_back (std::move (room));
    }
    writePng (overviewPlot (rooms), folder.getChildFile ("overview.png"));
    // rooms.md is replaced as a whole: the T30 note and table first, then the acoustics note and
    // one section per room and tail setting.
    folder.getChildFile ("rooms.md")
        .replaceWithText ("# Nuvarel demo rooms\n\n" + juce::String (kTableNote) + "\n\n" + table.joinIntoString ("\n")
                          + "\n\n## Room acoustics\n\n" + kAcousticsNote + "\n\n" + acoustics.joinIntoString ("\n"));
    std::cout << "demo written to " << folder.getFullPathName()
              << ": dry.wav, ten rooms rendered with the late tail off and on, their impulse responses, decay plots, "
                 "overview.png, rooms.md"
              << std::endl;
    return 0;
}
} // namespace nuvarel::render
