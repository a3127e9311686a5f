#pragma once
// The listener's head in the room: where "ahead" and "left" point for a head yaw.

namespace nuvarel
{
/** At yaw 0 the head faces -x (towards the wall at x = 0), with +z up; a positive yaw turns
    it to the left (counter-clockwise seen from above). Head coordinates are x ahead, y left,
    z up, so a source at smaller room y than the head is on its left at yaw 0. */
class HeadFrame
{
public:
    explicit HeadFrame (double yawDegrees);

    /** A room-frame vector (x along the length, y across, z up) in head coordinates. */
    void toHead (double dx, double dy, double dz, double& ahead, double& left, double& up) const;

private:
    double aheadX, aheadY, leftX, leftY;
};
} // namespace nuvarel
