#include "BrevaloLookAndFeel.h"

namespace brevalo
{
BrevaloLookAndFeel::BrevaloLookAndFeel() = default;
BrevaloLookAndFeel::~BrevaloLookAndFeel() = default;
} // namespace brevalo
