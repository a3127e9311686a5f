// The plug-in's room builder tells which HRTF set the head hears with, so the window can say
// when a chosen file is not the one playing.
#include "SpatialRoomBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace nuvarel
{
namespace
{
// A well-formed SOFA file of one measured direction: readable, never usable as a head.
const std::string kUnusable = std::string (NUVAREL_LISTENER_TEST_DATA) + "/one-direction.sofa";

/** Points the packaged set's lookup elsewhere for one scope. */
class PackagedSetAt
{
public:
    explicit PackagedSetAt (const std::string& path)
    {
        if (const char* before = std::getenv ("NUVAREL_DEFAULT_SOFA"))
            saved = before;
        ::setenv ("NUVAREL_DEFAULT_SOFA", path.c_str(), 1);
    }
    ~PackagedSetAt()
    {
        if (saved.empty())
            ::unsetenv ("NUVAREL_DEFAULT_SOFA");
        else
            ::setenv ("NUVAREL_DEFAULT_SOFA", saved.c_str(), 1);
    }

private:
    std::string saved;
};
} // namespace

TEST (SpatialRoomBuilder, TellsWhetherTheHeadHearsWithTheSetAskedFor)
{
    using Use = SpatialRoomBuilder::HrtfUse;
    const struct
    {
        const char* what;
        std::string chosen, packaged; // packaged empty: the installed one
        Use use;
    } cases[] = {
        { "the packaged set, asked for", "", "", Use::asChosen },
        { "a file it cannot use", kUnusable, "", Use::packagedInstead },
        { "no usable packaged set either", kUnusable, kUnusable, Use::none },
        { "no usable packaged set, none chosen", "", kUnusable, Use::none },
    };
    RoomSettings studio; // Studio A: small, built fast
    studio.listener = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::optional<PackagedSetAt> packaged;
        if (! c.packaged.empty())
            packaged.emplace (c.packaged);
        SpatialRoomBuilder builder;
        EXPECT_EQ (builder.hrtfUse(), Use::asChosen) << "nothing to tell before a binaural build";
        builder.setHrtfFile (c.chosen);
        builder.build (studio, 48000.0);
        EXPECT_EQ (builder.hrtfUse(), c.use) << builder.hrtfStatus();
        // The microphone hears no HRTF: what the head last heard with stays told.
        auto microphone = studio;
        microphone.listener = 0;
        builder.build (microphone, 48000.0);
        EXPECT_EQ (builder.hrtfUse(), c.use);
    }
}
} // namespace nuvarel
