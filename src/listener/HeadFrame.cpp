#include "HeadFrame.h"

#include <cmath>

namespace nuvarel
{
HeadFrame::HeadFrame (double yawDegrees)
{
    const double yaw = (std::isfinite (yawDegrees) ? yawDegrees : 0.0) * 3.14159265358979323846 / 180.0;
    // Ahead is -x turned by the yaw about +z; left is ahead turned a further 90 degrees.
    aheadX = -std::cos (yaw);
    aheadY = -std::sin (yaw);
    leftX = std::sin (yaw);
    leftY = -std::cos (yaw);
}

void HeadFrame::toHead (double dx, double dy, double dz, double& ahead, double& left, double& up) const
{
    ahead = dx * aheadX + dy * aheadY;
    left = dx * leftX + dy * leftY;
    up = dz;
}
} // namespace nuvarel
