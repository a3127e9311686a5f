#include "RoomPlanView.h"
#include "Palette.h"
#include "ViewFrame.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
constexpr float kMarkerRadius = 4.5f;
// The head is larger than a microphone, its nose reaching this far from its centre.
constexpr float kHeadRadius = 6.0f;
constexpr float kNoseLength = 12.0f;
// How far from a marker a press still picks it up.
constexpr float kGrabRadius = 10.0f;
// Dragged markers stay this far inside the walls, floor and ceiling (the parameters' own
// lower limit).
constexpr double kWallMargin = 0.1;

/** A head seen from above, its nose towards `facing` (a unit vector in the view). */
void drawHead (juce::Graphics& g, juce::Point<float> at, juce::Point<float> facing)
{
    g.setColour (palette::offWhite);
    g.drawEllipse (juce::Rectangle<float> (2.0f * kHeadRadius, 2.0f * kHeadRadius).withCentre (at), 1.5f);
    g.drawLine ({ at + facing * (kHeadRadius - 1.0f), at + facing * kNoseLength }, 2.5f);
}

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
juce::String metres (double value, int decimals = 2) { return juce::String (value, decimals); }

void drawSource (juce::Graphics& g, juce::Point<float> at)
{
    g.setColour (palette::accent);
    g.fillEllipse (juce::Rectangle<float> (2.0f * kMarkerRadius, 2.0f * kMarkerRadius).withCentre (at));
}

void drawMic (juce::Graphics& g, juce::Point<float> at)
{
    g.setColour (palette::offWhite);
    g.drawEllipse (juce::Rectangle<float> (2.0f * kMarkerRadius, 2.0f * kMarkerRadius).withCentre (at), 1.5f);
    g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (at));
}
} // namespace

RoomPlanView::RoomPlanView (PluginParameters& p)
    : parameters (p)
{
}

RoomPlanView::~RoomPlanView()
{
    // A window closed in mid-drag still ends the host's gestures.
    endDrag();
}

void RoomPlanView::show (const brevalo::Room& room, bool canDrag, double pairSpacing,
                         std::optional<double> headYawDegrees)
{
    const auto next = placementOf (room);
    // A head stands alone where the microphone stands; a yaw that is not a number faces ahead.
    if (headYawDegrees && ! std::isfinite (*headYawDegrees))
        headYawDegrees = 0.0;
    const auto nextSpacing = headYawDegrees ? 0.0 : std::max (0.0, pairSpacing);
    const auto sameSpacing = ! (nextSpacing < spacing) && ! (nextSpacing > spacing);
    if (hasRoom && next == placement && canDrag == draggable && sameSpacing && headYawDegrees == headYaw)
        return;

    hasRoom = true;
    ++changes;
    placement = next;
    draggable = canDrag;
    spacing = nextSpacing;
    headYaw = headYawDegrees;
    placeMicrophones();
    static const auto times = utf8 (" \xc3\x97 ");
    caption =
        "Ruimte " + metres (room.length, 1) + times + metres (room.width, 1) + times + metres (room.height, 1) + " m";
    setTooltip (utf8 (draggable
                          ? "Sleep bron of mic om ze te verplaatsen: boven in de plattegrond, onder in het zijaanzicht."
                          : "De ruimte van preset, Size en Afstand, op schaal. Geometrie\xe2\x80\xa6 maakt bron en mic "
                            "versleepbaar."));
    layOut();
    repaint();
}

void RoomPlanView::placeMicrophones()
{
    mics.clear();
    if (spacing <= 0.0)
    {
        mics.push_back ({ metresOf (Param::micX), metresOf (Param::micY), metresOf (Param::micZ) });
        return;
    }
    // The pair as the room layer places it, so the picture is what is heard.
    for (const auto& side : pairPlacementsFor (placement, spacing))
        mics.push_back ({ side.micX, side.micY, side.micZ });
}

void RoomPlanView::resized() { layOut(); }

void RoomPlanView::layOut()
{
    plan = elevation = {};
    metresToPixels = 0.0f;
    if (! hasRoom)
        return;

    // Between the caption line and the legend line, 10 pixels in from the sides.
    auto area = getLocalBounds().toFloat().reduced (10.0f, 0.0f);
    area.removeFromTop (24.0f);
    area.removeFromBottom (24.0f);
    constexpr float gap = 8.0f;
    const auto l = static_cast<float> (metresOf (Param::length));
    const auto w = static_cast<float> (metresOf (Param::width));
    const auto h = static_cast<float> (metresOf (Param::height));
    if (area.getWidth() <= 0.0f || area.getHeight() <= gap || ! (l > 0.0f && w > 0.0f && h > 0.0f))
        return;

    metresToPixels = std::min (area.getWidth() / l, (area.getHeight() - gap) / (w + h));
    const auto drawnWidth = l * metresToPixels;
    const auto drawnHeight = (w + h) * metresToPixels + gap;
    const auto left = area.getX() + 0.5f * (area.getWidth() - drawnWidth);
    const auto top = area.getY() + 0.5f * (area.getHeight() - drawnHeight);
    plan = { left, top, drawnWidth, w * metresToPixels };
    elevation = { left, plan.getBottom() + gap, drawnWidth, h * metresToPixels };
}

std::array<juce::Point<float>, 2> RoomPlanView::pairMarkers (juce::Point<float> first, juce::Point<float> second,
                                                             float minimumPixels)
{
    const auto apart = first.getDistanceFrom (second);
    if (apart >= minimumPixels)
        return { first, second };
    const auto centre = (first + second) * 0.5f;
    // Along the pair; a pair that falls on one pixel is drawn across the plan.
    const auto along = apart > 0.01f ? (second - first) / apart : juce::Point<float> (0.0f, 1.0f);
    const auto half = along * (0.5f * minimumPixels);
    return { centre - half, centre + half };
}

std::optional<RoomPlanView::HeadMarker> RoomPlanView::headInPlan() const
{
    if (! headYaw || metresToPixels <= 0.0f)
        return std::nullopt;
    // The plan has y downwards, so the head's frame (ahead -x at yaw 0, turning towards -y as
    // the yaw grows) turns clockwise on screen.
    const auto yaw = juce::degreesToRadians (static_cast<float> (*headYaw));
    const juce::Point<float> facing (-std::cos (yaw), -std::sin (yaw));
    const auto centre = planPoint (metresOf (Param::micX), metresOf (Param::micY));
    return HeadMarker { centre, centre + facing * kNoseLength };
}

juce::Point<float> RoomPlanView::planPoint (double x, double y) const
{
    return { plan.getX() + static_cast<float> (x) * metresToPixels,
             plan.getY() + static_cast<float> (y) * metresToPixels };
}

juce::Point<float> RoomPlanView::elevationPoint (double x, double z) const
{
    return { elevation.getX() + static_cast<float> (x) * metresToPixels,
             elevation.getBottom() - static_cast<float> (z) * metresToPixels };
}

void RoomPlanView::paint (juce::Graphics& g)
{
    ++paints;
    paintedChange = changes;

    const auto bounds = getLocalBounds().toFloat();
    paintViewFrame (g, bounds, caption);

    if (metresToPixels <= 0.0f)
        return;

    for (const auto& area : { plan, elevation })
    {
        g.setColour (palette::raised);
        g.fillRect (area);
        g.setColour (palette::grey);
        g.drawRect (area, 1.0f);
    }
    // The floor line of the elevation.
    g.setColour (palette::offWhite);
    g.drawLine (elevation.getX(), elevation.getBottom(), elevation.getRight(), elevation.getBottom(), 1.5f);

    const auto sourceInPlan = planPoint (metresOf (Param::sourceX), metresOf (Param::sourceY));
    const auto micInPlan = planPoint (metresOf (Param::micX), metresOf (Param::micY));
    // Outside expert geometry the distance is what the user sets: the line shows it.
    if (! draggable)
    {
        g.setColour (palette::grey);
        g.drawLine ({ sourceInPlan, micInPlan }, 1.0f);
    }
    drawSource (g, sourceInPlan);
    drawSource (g, elevationPoint (metresOf (Param::sourceX), metresOf (Param::sourceZ)));
    if (mics.size() == 2)
    {
        // A pair reads as one: a hairline joins its two microphones in the plan, drawn apart
        // even where the room is so large that their spacing is a pixel or two.
        const auto [first, second] =
            pairMarkers (planPoint (mics[0].x, mics[0].y), planPoint (mics[1].x, mics[1].y), kPairMarkerGap);
        g.setColour (palette::grey);
        g.drawLine ({ first, second }, 1.0f);
        drawMic (g, first);
        drawMic (g, second);
    }
    else if (const auto head = headInPlan())
    {
        drawHead (g, head->centre, (head->nose - head->centre) / kNoseLength);
        // Seen from the side the head is a head, its yaw being in the plan alone.
        g.drawEllipse (juce::Rectangle<float> (2.0f * kHeadRadius, 2.0f * kHeadRadius)
                           .withCentre (elevationPoint (metresOf (Param::micX), metresOf (Param::micZ))),
                       1.5f);
    }
    else
        for (const auto& mic : mics)
            drawMic (g, planPoint (mic.x, mic.y));
    if (! headYaw)
        for (const auto& mic : mics)
            drawMic (g, elevationPoint (mic.x, mic.z));

    // The legend gives the heights in numbers too.
    g.setFont (juce::FontOptions (11.0f));
    auto legend = bounds.reduced (10.0f, 0.0f).removeFromBottom (24.0f);
    auto half = legend.removeFromLeft (0.5f * legend.getWidth());
    drawSource (g, { half.getX() + kMarkerRadius, half.getCentreY() });
    g.setColour (palette::offWhite);
    g.drawText ("bron " + metres (metresOf (Param::sourceZ)) + " m hoog", half.withTrimmedLeft (14.0f),
                juce::Justification::centredLeft, false);
    if (headYaw)
        g.drawEllipse (juce::Rectangle<float> (2.0f * kMarkerRadius, 2.0f * kMarkerRadius)
                           .withCentre ({ legend.getX() + kMarkerRadius, legend.getCentreY() }),
                       1.5f);
    else
        drawMic (g, { legend.getX() + kMarkerRadius, legend.getCentreY() });
    g.setColour (palette::offWhite);
    const auto listener = headYaw ? "hoofd " : mics.size() == 2 ? "mics " : "mic ";
    g.drawText (listener + metres (metresOf (Param::micZ)) + " m hoog", legend.withTrimmedLeft (14.0f),
                juce::Justification::centredLeft, false);
}

const RoomPlanView::Handle* RoomPlanView::handleAt (juce::Point<float> where) const
{
    static const Handle handles[] = { { Param::sourceX, Param::sourceY },
                                      { Param::micX, Param::micY },
                                      { Param::sourceX, Param::sourceZ },
                                      { Param::micX, Param::micZ } };
    const Handle* nearest = nullptr;
    auto nearestDistance = kGrabRadius;
    for (const auto& handle : handles)
    {
        const auto inPlan = handle.vertical == Param::sourceY || handle.vertical == Param::micY;
        const auto at = inPlan ? planPoint (metresOf (handle.across), metresOf (handle.vertical))
                               : elevationPoint (metresOf (handle.across), metresOf (handle.vertical));
        const auto distance = at.getDistanceFrom (where);
        if (distance <= nearestDistance)
        {
            nearest = &handle;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void RoomPlanView::mouseMove (const juce::MouseEvent& e)
{
    const auto grabbable = draggable && metresToPixels > 0.0f && handleAt (e.position) != nullptr;
    setMouseCursor (grabbable ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void RoomPlanView::mouseDown (const juce::MouseEvent& e)
{
    if (! draggable || metresToPixels <= 0.0f)
        return;
    dragging = handleAt (e.position);
    if (dragging == nullptr)
        return;
    // One gesture per parameter, so a host records the drag as one touch of each.
    parameters[dragging->across].beginChangeGesture();
    parameters[dragging->vertical].beginChangeGesture();
}

void RoomPlanView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging != nullptr)
        moveTo (*dragging, e.position);
}

void RoomPlanView::mouseUp (const juce::MouseEvent&) { endDrag(); }

void RoomPlanView::endDrag()
{
    if (dragging == nullptr)
        return;
    parameters[dragging->across].endChangeGesture();
    parameters[dragging->vertical].endChangeGesture();
    dragging = nullptr;
}

void RoomPlanView::moveTo (const Handle& handle, juce::Point<float> where)
{
    const auto inPlan = handle.vertical == Param::sourceY || handle.vertical == Param::micY;
    const auto inside = [] (double value, double extent)
    { return std::clamp (value, kWallMargin, std::max (kWallMargin, extent - kWallMargin)); };
    const auto across = inside ((where.x - plan.getX()) / metresToPixels, metresOf (Param::length));
    const auto vertical = inPlan
                              ? inside ((where.y - plan.getY()) / metresToPixels, metresOf (Param::width))
                              : inside ((elevation.getBottom() - where.y) / metresToPixels, metresOf (Param::height));

    for (const auto& [field, value] : { std::pair { handle.across, across }, std::pair { handle.vertical, vertical } })
    {
        auto& parameter = parameters[field];
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (value)));
        // Shown at once; the editor's next look at the parameters finds the same place.
        metresOf (field) = value;
    }
    placeMicrophones();
    repaint();
}
} // namespace nuvarel
