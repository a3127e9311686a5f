#pragma once
// The room to scale: its floor plan (length across, width down) with a side elevation below
// it (length across, height up) on the same scale, the source and the microphone drawn
// where they stand in both; a microphone pair as its two microphones, a binaural head as a
// head with its nose turned by its yaw. In expert geometry
// both can be dragged: in the plan along length and width, in the elevation along length
// and height (a pair moves by its centre).
//
// Threads: message thread only. It repaints only when show() brings something new.

#include "PluginParameters.h"
#include "RoomGeometry.h"

#include "brevalo/Room.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace nuvarel
{
class RoomPlanView : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** `parameters` receive the drags; they must outlive the view. */
    explicit RoomPlanView (PluginParameters& parameters);
    ~RoomPlanView() override;

    /** Shows this room; `draggable` lets the user move the source and the microphone. With a
        `pairSpacing` above 0 the microphone is a pair that far apart, placed by pairPlacementsFor.
        With a `headYawDegrees` a binaural head stands in the microphone's place instead, facing
        as HeadFrame says (at 0 towards x = 0, a positive yaw turning it to the left), and the
        pair takes no part. */
    void show (const brevalo::Room& room, bool draggable, double pairSpacing = 0.0,
               std::optional<double> headYawDegrees = std::nullopt);

    /** Where the microphones are drawn, in metres: one, or the two of a pair. */
    struct Microphone
    {
        double x, y, z;
    };
    const std::vector<Microphone>& microphones() const noexcept { return mics; }

    /** The floor plan and the elevation in the view's coordinates: a metre is the same number
        of pixels along every axis, and both start at x = 0 on the same column. */
    juce::Rectangle<float> planArea() const noexcept { return plan; }
    juce::Rectangle<float> elevationArea() const noexcept { return elevation; }

    /** Where a pair's two markers are drawn in the plan: where they stand, or, where the room
        is so large that they would touch, pushed apart along the line between them (or
        across, where they fall on one pixel) to `minimumPixels` between their centres. */
    static std::array<juce::Point<float>, 2> pairMarkers (juce::Point<float> first, juce::Point<float> second,
                                                          float minimumPixels);
    /** The head in the plan, in the view's coordinates: its centre and the tip of its nose;
        none without a head. */
    struct HeadMarker
    {
        juce::Point<float> centre, nose;
    };
    std::optional<HeadMarker> headInPlan() const;

    /** The least distance between a pair's markers: they never touch. */
    static constexpr float kPairMarkerGap = 12.0f;

    /** Times paint() ran: tests check that an idle window does not redraw. */
    int paintCount() const noexcept { return paints; }

    /** Times show() brought something new, and whether the last paint drew the newest: tests
        check that a change is drawn, whether its repaint ran alone or merged with one the
        window system asked for. */
    int changeCount() const noexcept { return changes; }
    bool paintedNewest() const noexcept { return paintedChange == changes; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    double& metresOf (Param p) { return placement.*placementField (p); }
    double metresOf (Param p) const { return placement.*placementField (p); }

    /** One draggable marker: the field that moves across and the one that moves up or down. */
    struct Handle
    {
        Param across, vertical;
    };

    void layOut();
    juce::Point<float> planPoint (double x, double y) const;
    juce::Point<float> elevationPoint (double x, double z) const;
    const Handle* handleAt (juce::Point<float> where) const;
    void moveTo (const Handle& handle, juce::Point<float> where);
    void endDrag();

    void placeMicrophones();

    PluginParameters& parameters;
    RoomPlacement placement;
    double spacing = 0.0;
    std::optional<double> headYaw;
    std::vector<Microphone> mics;
    bool draggable = false;
    bool hasRoom = false;
    juce::String caption;

    float metresToPixels = 0.0f;
    juce::Rectangle<float> plan, elevation;

    const Handle* dragging = nullptr;
    int paints = 0;
    int changes = 0, paintedChange = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomPlanView)
};
} // namespace nuvarel
